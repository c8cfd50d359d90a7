// Software block transfers between bitmaps of 24-bit pixels.
#include "platform/core/GdiObjects.h"
#include "platform/core/WinGdi.h"

#include <algorithm>
#include <cstring>

namespace {

// Null for a handle that is not live; both transfers below test for it before touching pixels.
GdiBitmap* TargetOf(HDC hdc)
{
    return IsLiveDC(hdc) ? hdc->bitmap : nullptr;
}

}  // namespace

int SetStretchBltMode(HDC hdc, int mode)
{
    // A refused mode returns 0 and leaves the stored one as it was.
    if (!IsLiveDC(hdc) || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    const int old = hdc->stretchMode;
    hdc->stretchMode = mode;
    return old;
}

int GetStretchBltMode(HDC hdc)
{
    return IsLiveDC(hdc) ? hdc->stretchMode : 0;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    GdiBitmap* dst = TargetOf(hdc);
    GdiBitmap* src = TargetOf(hdcSrc);
    if (!dst || !src || rop != SRCCOPY || cx <= 0 || cy <= 0)
        return FALSE;
    // Clip against both bitmaps, moving both origins together.
    long long left = std::max({0LL, -static_cast<long long>(x), -static_cast<long long>(x1)});
    long long top = std::max({0LL, -static_cast<long long>(y), -static_cast<long long>(y1)});
    // Offsets from the requested corner, right and bottom exclusive: x = 90 and cx = 20 on a
    // target 100 wide give a right of at most 10.
    long long right = std::min(
        {static_cast<long long>(cx), static_cast<long long>(dst->width) - x, static_cast<long long>(src->width) - x1});
    long long bottom = std::min({static_cast<long long>(cy), static_cast<long long>(dst->height) - y,
                                 static_cast<long long>(src->height) - y1});
    // Nothing left after clipping still counts as success.
    if (left >= right || top >= bottom)
        return TRUE;
    const size_t bytes = 3 * static_cast<size_t>(right - left);
    for (long long i = top; i < bottom; ++i)
        std::memmove(dst->Row(static_cast<int>(y + i)) + 3 * (x + left),
                     src->Row(static_cast<int>(y1 + i)) + 3 * (x1 + left), bytes);
    return TRUE;
}

// Walks the target's pixels and copies one source pixel to each, without blending. Target pixels
// whose source falls outside its bitmap keep their old value.
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop)
{
    GdiBitmap* dst = TargetOf(hdcDest);
    GdiBitmap* src = TargetOf(hdcSrc);
    if (!dst || !src || rop != SRCCOPY || wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0)
        return FALSE;
    // Opposite signs on the two sides mirror; normalise both rectangles.
    bool mirrorX = false, mirrorY = false;
    long long xd = xDest, yd = yDest, wd = wDest, hd = hDest, xs = xSrc, ys = ySrc, ws = wSrc, hs = hSrc;
    if (wd < 0) {
        // A negative extent runs back from the starting pixel, which it includes: xd = 10 and wd =
        // -4 cover 7 to 10, so xd becomes 7 and wd 4.
        xd += wd + 1;
        wd = -wd;
        mirrorX = !mirrorX;
    }
    if (ws < 0) {
        xs += ws + 1;
        ws = -ws;
        // A second flip cancels the first: two negative widths copy unmirrored.
        mirrorX = !mirrorX;
    }
    if (hd < 0) {
        yd += hd + 1;
        hd = -hd;
        mirrorY = !mirrorY;
    }
    if (hs < 0) {
        ys += hs + 1;
        hs = -hs;
        mirrorY = !mirrorY;
    }
    // Only the loop bounds are clipped to the target; hd and wd stay whole, so clipping does not
    // shift or rescale what is drawn.
    const long long i0 = std::max(0LL, -yd), i1 = std::min(hd, static_cast<long long>(dst->height) - yd);
    const long long j0 = std::max(0LL, -xd), j1 = std::min(wd, static_cast<long long>(dst->width) - xd);
    for (long long i = i0; i < i1; ++i) {
        // Rounds down, and i < hd keeps k below hs: 2 source rows over 4 target rows give 0, 0, 1,
        // 1, and 8 over 4 give 0, 2, 4, 6.
        long long k = i * hs / hd;
        // Mirrored, the rows count back from the last: with hs = 2, k = 0 reads ys + 1 and k = 1
        // reads ys.
        const long long sy = ys + (mirrorY ? hs - 1 - k : k);
        if (sy < 0 || sy >= src->height)
            continue;
        const BYTE* srow = src->Row(static_cast<int>(sy));
        BYTE* drow = dst->Row(static_cast<int>(yd + i));
        for (long long j = j0; j < j1; ++j) {
            // k is reused for the column, by the same scaling as the rows.
            k = j * ws / wd;
            const long long sx = xs + (mirrorX ? ws - 1 - k : k);
            if (sx < 0 || sx >= src->width)
                continue;
            std::memcpy(drow + 3 * (xd + j), srow + 3 * sx, 3);
        }
    }
    return TRUE;
}
