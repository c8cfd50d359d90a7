// Private to the picture class: the 16.16 nearest-neighbour stepping that
// every scaled copy shares. Steps and accumulators are 64-bit: identical to
// 32-bit results where those fit, and right for sources over 32767 pixels.
#pragma once

#include "image/CImage.h"

// Calls op(sourcePixel, destPixel) for every pixel of the clipped
// destination rectangle D, with the source pixel that S maps onto it.
template <class PixelOp>
void ForEachMappedPixel(const CImage& src, CImage& dest, const RECT& S, const RECT& D, PixelOp op)
{
    const int wD = D.right - D.left, hD = D.bottom - D.top;
    const long long stepX = (static_cast<long long>(S.right - S.left) << 16) / wD;
    const long long stepY = (static_cast<long long>(S.bottom - S.top) << 16) / hD;
    long long accY = 0;
    for (int i = 0; i < hD; ++i, accY += stepY) {
        const BYTE* srcRow = src.GetPixelPtr(S.left, S.top + static_cast<int>(accY >> 16));
        BYTE* dst = dest.GetPixelPtr(D.left, D.top + i);
        long long accX = 0;
        for (int j = 0; j < wD; ++j, accX += stepX, dst += 3)
            op(srcRow + 3 * (accX >> 16), dst);
    }
}

// Whether a source pixel has the colour of the key (low 8 bits of each part).
struct ColourKey {
    BYTE blue, green, red;
    bool Matches(const BYTE* p) const { return p[0] == blue && p[1] == green && p[2] == red; }
};
