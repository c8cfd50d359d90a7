/*
 * Makes a raw PBM file in memory and judges whether an existing file is a complete one. Both sides
 * take the row length from RowLength, so the size the judge expects is the size the writer
 * produces. The judge reads only the header and compares the file's length; it does not look at
 * the pixels.
 */
#include "imagefile/MonoFile.h"

#include <cstdint>
#include <string>

namespace {

// Rows top first, unpadded but for the last byte's spare bits.
size_t RowLength(int width)
{
    // Rounds up to whole bytes: a width of 8 gives 1, a width of 9 gives 2.
    return (static_cast<size_t>(width) + 7) / 8;
}

}  // namespace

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
    const size_t rowLength = RowLength(size.cx);
    std::vector<BYTE> out(header.begin(), header.end());
    out.reserve(header.size() + rowLength * static_cast<size_t>(size.cy));
    // A set bit is black.
    for (int y = 0; y < size.cy; ++y) {
        const size_t start = out.size();
        // The new row starts as zeros, all white, so only black pixels need a write and the spare
        // bits stay zero.
        out.resize(start + rowLength, 0);
        BYTE* bits = out.data() + start;
        const BYTE* pixel = image.Line(y);
        // The leftmost pixel is the highest bit: column 10 sets 0x20 in bits[1].
        for (int x = 0; x < size.cx; ++x, pixel += image.pixelStep)
            if (pixel[0] == 0)
                bits[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
    }
    return out;
}

bool IsWholeMonoPbm(const WrittenFile& file, const OutputSettings& settings)
{
    unsigned char h[512];
    // A header that does not end within these 512 bytes, for example after long comments, is
    // judged not whole.
    const size_t n = file.ReadAt(0, h, sizeof h);
    const SIZE size = settings.size;
    if (n < 2 || h[0] != 'P' || h[1] != '4')
        return false;
    size_t i = 2;
    auto space = [&](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    auto number = [&](long* pValue) {
        // Repeats because several comments, with white space between them, may stand before a
        // number.
        for (;;) {
            while (i < n && space(h[i]))
                ++i;
            if (i >= n || h[i] != '#')
                break;
            while (i < n && h[i] != '\n' && h[i] != '\r')
                ++i;
        }
        long value = 0;
        const size_t first = i;
        // The bound keeps value from overflowing: it can reach 100000 * 10 + 9 at most.
        for (; i < n && h[i] >= '0' && h[i] <= '9' && value <= 100000; ++i)
            value = value * 10 + (h[i] - '0');
        *pValue = value;
        return i > first;
    };
    long width = 0, height = 0;
    // A single white-space byte ends the height and the rows begin right after it, hence i + 1
    // below. For 256 by 256 with the writer's header, i is 10 and the length must be 11 + 32 * 256
    // = 8203.
    if (!number(&width) || !number(&height) || i >= n || !space(h[i]))
        return false;
    return width == size.cx && height == size.cy &&
           i + 1 + static_cast<std::uint64_t>(RowLength(size.cx)) * static_cast<std::uint64_t>(size.cy) == file.length;
}
