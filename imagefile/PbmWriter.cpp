/*
 * Builds a raw PBM file in memory: a text header with the sides, then each row packed eight pixels
 * to a byte, leftmost in the highest bit. An empty or null picture gives no bytes at all, not even
 * a header.
 */
#include "imagefile/MonoFile.h"

#include <string>

std::vector<BYTE> MonoPbmFileBytes(const CImage* pImage)
{
    return pImage ? MonoPbmFileBytes(GrayViewOf(*pImage)) : std::vector<BYTE>{};
}

std::vector<BYTE> MonoPbmFileBytes(const GrayView& image)
{
    if (image.IsEmpty())
        return {};
    const SIZE size = image.size;
    const std::string header = "P4\n" + std::to_string(size.cx) + " " + std::to_string(size.cy) + "\n";
    // Rounded up to whole bytes: 10 pixels give 17 / 8 = 2, and pixel 9 is bit 0x80 >> 1 = 0x40 of
    // byte 1.
    const size_t rowLength = (static_cast<size_t>(size.cx) + 7) / 8;
    std::vector<BYTE> out(header.begin(), header.end());
    out.reserve(header.size() + rowLength * static_cast<size_t>(size.cy));
    // Rows top first, unpadded but for the last byte's spare bits; a set bit
    // is black.
    for (int y = 0; y < size.cy; ++y) {
        const size_t start = out.size();
        // The new bytes start at zero, so white pixels and the spare bits need no writing.
        out.resize(start + rowLength, 0);
        BYTE* bits = out.data() + start;
        const BYTE* pixel = image.Line(y);
        for (int x = 0; x < size.cx; ++x, pixel += image.pixelStep)
            if (pixel[0] == 0)
                bits[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
    }
    return out;
}
