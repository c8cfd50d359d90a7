// Private to the picture class: rectangle sizes and the truncating,
// saturating arithmetic of fitting and clipping. Sizes are doubles, so an
// inverted or far-off rectangle never overflows.
#pragma once

#include "platform/core/WinTypes.h"

inline double Width(const RECT& r)
{
    return static_cast<double>(r.right) - r.left;
}

inline double Height(const RECT& r)
{
    return static_cast<double>(r.bottom) - r.top;
}

inline bool HasNoArea(const RECT& r)
{
    return Width(r) <= 0 || Height(r) <= 0;
}

// Truncation toward zero, saturated to the LONG range, so that a far-off
// rectangle never turns into an undefined float-to-integer conversion.
inline LONG TruncToLong(double v)
{
    if (!(v > -2147483648.0))
        return v != v ? 0 : LONG(-2147483647 - 1);
    if (v >= 2147483647.0)
        return 2147483647;
    return static_cast<LONG>(v);
}

// nValue moved by the truncated change, saturated: the sum is taken exactly
// (two LONGs fit a double) before it is brought back into range. Moving
// back by x is moving by -x, since truncation is symmetric.
inline LONG MoveBy(LONG nValue, double change)
{
    return TruncToLong(static_cast<double>(nValue) + TruncToLong(change));
}
