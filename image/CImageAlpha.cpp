// Blended copies: at one level, or at the level of a mask picture's red byte.
#include "image/CImage.h"
#include "image/RectMath.h"
#include "image/ScaledCopy.h"

#include <cmath>

namespace {

// Moves d toward s by a/256. Blue and green share one 64-bit product, so a
// borrow or carry of green's difference can move blue by one.
inline void Blend(const BYTE* s, BYTE* d, unsigned a)
{
    // Blue sits 16 bits above green, so one multiplication scales both differences. The product
    // holds a times blue's difference from bit 32 up and a times green's from bit 0 up; shifting
    // by 40 and by 8 therefore divides each by 256.
    const std::uint32_t sbg = (static_cast<std::uint32_t>(s[0]) << 16) | s[1];
    const std::uint32_t dbg = (static_cast<std::uint32_t>(d[0]) << 16) | d[1];
    const std::uint64_t q = static_cast<std::uint64_t>(sbg - dbg) * ((a << 16) | a);
    // Only the low byte of each sum is kept, so a negative difference works by wrapping round.
    d[0] = static_cast<BYTE>(d[0] + (q >> 40));
    d[1] = static_cast<BYTE>(d[1] + (q >> 8));
    // Red from 200 toward 100 at a = 128: -100 * 128 wraps to 52736, the high byte is 206, and 200
    // + 206 wraps to 150. The shift rounds down, so at a = 1 a pixel one above its source still
    // drops by one, while one below it stays.
    const std::uint16_t red = static_cast<std::uint16_t>(static_cast<std::uint16_t>(s[2] - d[2]) * a);
    d[2] = static_cast<BYTE>(d[2] + (red >> 8));
}

// Calls op(sourcePixel, destPixel, maskPixel) over D: the source is walked
// by ForEachMappedPixel, the mask alongside it with its own 16.16 steps
// (the destination pixels come row by row, left to right).
template <class PixelOp>
void ForEachMaskedPixel(const CImage& src, CImage& dest, const CImage& mask, const RECT& S, const RECT& D,
                        const RECT& M, PixelOp op)
{
    const int wD = D.right - D.left, hD = D.bottom - D.top;
    // A mask 10 wide over 20 destination pixels gives a step of 32768, half a pixel, so each mask
    // column serves two of them. The divisions need D to have an area, which MaskAlphaBlt checks
    // first.
    const long long maskStepX = (static_cast<long long>(M.right - M.left) << 16) / wD;
    const long long maskStepY = (static_cast<long long>(M.bottom - M.top) << 16) / hD;
    long long maskAccX = 0, maskAccY = 0;
    int column = 0, row = 0;
    const BYTE* maskRow = mask.GetPixelPtr(M.left, M.top);
    ForEachMappedPixel(src, dest, S, D, [&](const BYTE* s, BYTE* d) {
        op(s, d, maskRow + 3 * (maskAccX >> 16));
        maskAccX += maskStepX;
        // The end of a row is known only by counting calls, so op must be reached for every pixel
        // of D, in order; key tests belong inside op.
        if (++column == wD) {
            column = 0;
            maskAccX = 0;
            maskAccY += maskStepY;
            // After the last row the position may lie below the mask, so no further row address is
            // fetched.
            if (++row < hD)
                maskRow = mask.GetPixelPtr(M.left, M.top + static_cast<int>(maskAccY >> 16));
        }
    });
}

}  // namespace

void TransferRectChange(const RECT& X, const RECT& Y, RECT& Z)
{
    // Both ratios are taken before any edge of Z moves. X must have a width and a height;
    // MaskAlphaBlt passes a rectangle that has already survived clipping.
    const double kx = Width(Z) / Width(X);
    const double ky = Height(Z) / Height(X);
    Z.top = MoveBy(Z.top, (static_cast<double>(Y.top) - X.top) * ky);
    Z.bottom = MoveBy(Z.bottom, (static_cast<double>(Y.bottom) - X.bottom) * ky);
    // If X spans 0 to 100 and Z 0 to 50, a left edge going from 0 to 10 in Y moves Z's left edge
    // by 5.
    Z.left = MoveBy(Z.left, (static_cast<double>(Y.left) - X.left) * kx);
    Z.right = MoveBy(Z.right, (static_cast<double>(Y.right) - X.right) * kx);
}

void CImage::AlphaBlt(CImage* pDest, RECT rcSrc, RECT rcDest, int nLevel) const
{
    if (nLevel <= 0)
        return;
    // Blend takes levels below 256 only. Even 255 falls short of a full copy: from 0 toward 255 it
    // reaches 254. Blt does its own null checks, clipping and key test.
    if (nLevel >= 256) {
        Blt(pDest, rcSrc, rcDest);
        return;
    }
    if (!pDest || !m_bCreated || !pDest->m_bCreated)
        return;
    if (!ClipBltRects(m_size.cx, m_size.cy, pDest->m_size.cx, pDest->m_size.cy, rcSrc, rcDest))
        return;
    if (m_bTransparent)
        AlphaBltTransparent(pDest, rcSrc, rcDest, nLevel);
    else
        AlphaBltPlain(pDest, rcSrc, rcDest, nLevel);
}

void CImage::AlphaBltPlain(CImage* pDest, const RECT& S, const RECT& D, int nLevel) const
{
    const unsigned a = static_cast<unsigned>(nLevel);
    ForEachMappedPixel(*this, *pDest, S, D, [a](const BYTE* src, BYTE* dst) { Blend(src, dst, a); });
}

// A pixel in the key colour leaves the destination as it was, whatever the level.
void CImage::AlphaBltTransparent(CImage* pDest, const RECT& S, const RECT& D, int nLevel) const
{
    const unsigned a = static_cast<unsigned>(nLevel);
    const ColourKey key = Key();
    ForEachMappedPixel(*this, *pDest, S, D, [a, key](const BYTE* src, BYTE* dst) {
        if (!key.Matches(src))
            Blend(src, dst, a);
    });
}

void CImage::MaskAlphaBlt(CImage* pDest, RECT S, RECT D, const CImage* pMask, RECT M) const
{
    if (!pDest || !pMask || !m_bCreated || !pDest->m_bCreated || !pMask->m_bCreated)
        return;
    if (!ClipBltRects(m_size.cx, m_size.cy, pDest->m_size.cx, pDest->m_size.cy, S, D))
        return;
    // The second clipping may shrink D again to fit the mask, but it knows nothing of S. D1 keeps
    // the rectangle S still matches, so that the same change can be carried over to S. With S 50
    // wide, D 100 wide and a mask that ends after 80, D loses 20 columns and S loses 10.
    const RECT D1 = D;
    if (!ClipBltRects(pMask->m_size.cx, pMask->m_size.cy, pDest->m_size.cx, pDest->m_size.cy, M, D))
        return;
    TransferRectChange(D1, D, S);
    if (HasNoArea(S) || HasNoArea(D) || HasNoArea(M))
        return;
    // The carried-over change may not reach past the source: keep every read inside it.
    if (S.left < 0 || S.top < 0 || S.right > m_size.cx || S.bottom > m_size.cy)
        return;
    if (m_bTransparent)
        MaskAlphaBltTransparent(pDest, S, D, *pMask, M);
    else
        MaskAlphaBltPlain(pDest, S, D, *pMask, M);
}

void CImage::MaskAlphaBltPlain(CImage* pDest, const RECT& S, const RECT& D, const CImage& mask, const RECT& M) const
{
    // The mask's red byte (index 2) serves as the level, so 0 leaves the destination pixel alone.
    ForEachMaskedPixel(*this, *pDest, mask, S, D, M,
                       [](const BYTE* src, BYTE* dst, const BYTE* level) { Blend(src, dst, level[2]); });
}

void CImage::MaskAlphaBltTransparent(CImage* pDest, const RECT& S, const RECT& D, const CImage& mask,
                                     const RECT& M) const
{
    const ColourKey key = Key();
    ForEachMaskedPixel(*this, *pDest, mask, S, D, M, [key](const BYTE* src, BYTE* dst, const BYTE* level) {
        if (!key.Matches(src))
            Blend(src, dst, level[2]);
    });
}
