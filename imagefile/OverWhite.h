// Transparency becomes the white of the working picture's margins, rounded
// as libpng composites a pixel over its background (png_composite): a
// picture with transparency reads as the PNG its library's own tool writes
// of it does.
#pragma once

#include "platform/core/WinTypes.h"

inline BYTE OverWhite(unsigned value, unsigned alpha)
{
    const unsigned sum = value * alpha + 255 * (255 - alpha) + 128;
    return static_cast<BYTE>((sum + (sum >> 8)) >> 8);
}

// A row of nPixels four-sample pixels (red, green, blue, alpha when
// bRedFirst, else blue first) as the sink's blue, green, red; pFrom of
// three samples without alpha when !bAlpha.
inline void RowOverWhite(const BYTE* pFrom, BYTE* pTo, int nPixels, bool bAlpha, bool bRedFirst)
{
    const int step = bAlpha ? 4 : 3, red = bRedFirst ? 0 : 2, blue = 2 - red;
    for (int x = 0; x < nPixels; ++x, pFrom += step, pTo += 3) {
        const unsigned alpha = bAlpha ? pFrom[3] : 255;
        pTo[0] = OverWhite(pFrom[blue], alpha);
        pTo[1] = OverWhite(pFrom[1], alpha);
        pTo[2] = OverWhite(pFrom[red], alpha);
    }
}
