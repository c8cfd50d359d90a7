// A whole picture's pixels for comparing what two readers hand over, and
// the samples of the pictures the libraries' encoders are given.
#pragma once

#include "image/CImage.h"

#include <vector>

// The picture's rows, top first, three bytes a pixel.
inline std::vector<BYTE> PicturePixels(const CImage& image)
{
    std::vector<BYTE> bytes;
    for (int y = 0; y < image.GetSize().cy; ++y)
        bytes.insert(bytes.end(), image.GetPixelPtr(0, y), image.GetPixelPtr(0, y) + 3 * image.GetSize().cx);
    return bytes;
}

// Sample c (red, green, blue, alpha) of pixel (x, y): smooth enough for a
// lossy coder to keep the picture, with edges a wrong pixel would show and
// alpha through every level.
inline unsigned EncoderSample(int x, int y, int c)
{
    if (c == 3)
        return unsigned((x * 7 + y * 11) % 256);
    return unsigned((x * 6 + y * (c + 3) * 4 + c * 60) % 256) / (x < 9 && y < 9 ? 4 : 1);
}
