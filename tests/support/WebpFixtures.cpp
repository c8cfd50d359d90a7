/*
 * Fills a tightly packed RGB or RGBA buffer from the caller's sample function and passes it to one
 * of libwebp's four one-call encoders, chosen by alpha and lossless; quality matters only to the
 * lossy ones.
 */
#include "support/WebpFixtures.h"

#include <webp/encode.h>

std::vector<uint8_t> EncodeWebp(const WebpShape& shape, const std::function<unsigned(int x, int y, int c)>& sample)
{
    const int channels = shape.alpha ? 4 : 3;
    std::vector<uint8_t> pixels(static_cast<size_t>(shape.width) * shape.height * channels);
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(static_cast<size_t>(y) * shape.width + x) * channels + c] =
                    static_cast<uint8_t>(sample(x, y, c));
    uint8_t* out = nullptr;
    const int stride = shape.width * channels;
    size_t size = 0;
    // The lossless calls may change the colour of fully transparent pixels, since they run with
    // libwebp's default settings.
    if (shape.lossless)
        size = shape.alpha ? WebPEncodeLosslessRGBA(pixels.data(), shape.width, shape.height, stride, &out)
                           : WebPEncodeLosslessRGB(pixels.data(), shape.width, shape.height, stride, &out);
    else
        size = shape.alpha ? WebPEncodeRGBA(pixels.data(), shape.width, shape.height, stride, shape.quality, &out)
                           : WebPEncodeRGB(pixels.data(), shape.width, shape.height, stride, shape.quality, &out);
    // On failure the size is 0 and out is null, which makes this an empty vector.
    std::vector<uint8_t> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}
