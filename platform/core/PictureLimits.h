// The one limit on the size of a picture: a 24-bit picture whose rows,
// each rounded up to 4 bytes, take at most INT_MAX bytes, so that every
// size and offset the callers keep in 32 bits stays exact.
#pragma once

#include <climits>

constexpr long long kMaxPictureBytes = INT_MAX;

constexpr long long PictureRowBytes(long long nWidth)
{
    return (3 * nWidth + 3) / 4 * 4;
}

constexpr bool PictureFits(long long nWidth, long long nHeight)
{
    return nWidth >= 1 && nHeight >= 1 && nWidth <= INT_MAX && nHeight <= INT_MAX &&
           PictureRowBytes(nWidth) <= kMaxPictureBytes / nHeight;
}

// The widest picture of one row, and so the largest width of all.
constexpr long long kMaxPictureWidth = 715'827'881;
static_assert(PictureFits(kMaxPictureWidth, 1) && !PictureFits(kMaxPictureWidth + 1, 1));
