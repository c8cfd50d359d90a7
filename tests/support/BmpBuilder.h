// Builds BMP files byte by byte, so a test shows exactly which header field
// or row it is about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct BmpBuilder {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bitCount = 24;
    uint32_t infoSize = 40;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    std::vector<uint8_t> palette;            // written right after the info header
    uint32_t gap = 0;                        // bytes between the palette and the rows
    std::vector<std::vector<uint8_t>> rows;  // as stored, padding included
    int32_t offBitsOverride = -1;

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out;
        auto u16 = [&](uint32_t v) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        };
        uint32_t offBits = 14 + infoSize + uint32_t(palette.size()) + gap;
        if (offBitsOverride >= 0)
            offBits = uint32_t(offBitsOverride);
        size_t rowBytes = 0;
        for (const auto& r : rows)
            rowBytes += r.size();
        out.push_back('B');
        out.push_back('M');
        u32(uint32_t(offBits + rowBytes));
        u32(0);
        u32(offBits);
        u32(infoSize);
        u32(uint32_t(width));
        u32(uint32_t(height));
        u16(1);
        u16(bitCount);
        u32(compression);
        u32(uint32_t(rowBytes));
        u32(2835);
        u32(2835);
        u32(clrUsed);
        u32(0);
        out.resize(14 + infoSize, 0);
        out.insert(out.end(), palette.begin(), palette.end());
        out.resize(out.size() + gap, 0xCC);
        for (const auto& r : rows)
            out.insert(out.end(), r.begin(), r.end());
        return out;
    }
};

// Palette of n entries where entry i is (blue i, green 255 - i, red i / 2).
inline std::vector<uint8_t> RampPalette(int n)
{
    std::vector<uint8_t> p;
    for (int i = 0; i < n; ++i) {
        p.push_back(uint8_t(i));
        p.push_back(uint8_t(255 - i));
        p.push_back(uint8_t(i / 2));
        p.push_back(0xEE);
    }
    return p;
}
