// Fitting, clipping and nearest-neighbour copies between pictures.
#include "image/CImage.h"
#include "image/RectMath.h"
#include "image/ScaledCopy.h"

#include <cmath>
#include <cstring>
#include <utility>

RECT CImage::FitRect(RECT rcSrc, RECT rcBox)
{
    RECT r = rcBox;
    const double wA = Width(rcSrc), hA = Height(rcSrc);
    const double wB = Width(rcBox), hB = Height(rcBox);
    // An inverted rectangle is no error: the steps below mirror the result.
    if (wA == 0 || hA == 0 || wB == 0 || hB == 0)
        return RECT{rcBox.left, rcBox.top, rcBox.left, rcBox.top};

    // Equal sizes skip the division, so the result keeps the exact size and DrawFitted can copy
    // without scaling.
    if (wA == wB && hA == hB) {
        r.bottom = TruncToLong(r.top + hA);
        r.right = TruncToLong(r.left + wA);
    } else {
        // The larger ratio decides, so that both sides fit and the proportions stay. A 200 x 100
        // picture in a 100 x 100 box has ratios 2 and 1, becomes 100 x 50, and is then moved down
        // by 25. A smaller picture is enlarged in the same way.
        const double sx = wA / wB;
        const double sy = hA / hB;
        const double s = sx > sy ? sx : sy;
        r.bottom = TruncToLong(r.top + hA / s);
        r.right = TruncToLong(r.left + wA / s);
    }
    // Both edges are computed from the old r before it is assigned, so they shift by the same
    // amount and the width stays.
    if (Width(r) < wB)
        r = RECT{r.left + TruncToLong((wB - Width(r)) / 2), r.top, r.right + TruncToLong((wB - Width(r)) / 2),
                 r.bottom};
    if (Height(r) < hB)
        r = RECT{r.left, r.top + TruncToLong((hB - Height(r)) / 2), r.right,
                 r.bottom + TruncToLong((hB - Height(r)) / 2)};
    return r;
}

BOOL ClipBltRects(int nSrcWidth, int nSrcHeight, int nDestWidth, int nDestHeight, RECT& S, RECT& D)
{
    if (Width(S) == 0 || Height(S) == 0 || Width(D) == 0 || Height(D) == 0)
        return FALSE;

    // Destination pixels per source pixel, used to turn a source overhang into a destination
    // shift.
    float kx = static_cast<float>(Width(D) / Width(S));
    float ky = static_cast<float>(Height(D) / Height(S));

    // The overhang tests below need top above bottom and left before right.
    if (S.top > S.bottom)
        std::swap(S.top, S.bottom);
    if (D.top > D.bottom)
        std::swap(D.top, D.bottom);
    if (S.left > S.right)
        std::swap(S.left, S.right);
    if (D.left > D.right)
        std::swap(D.left, D.right);

    // What the source lacks is cut from both sides. With S.left = -10 and a scale of 2, D.left
    // moves right by 20 and S.left becomes 0.
    if (S.top < 0) {
        D.top = MoveBy(D.top, -static_cast<double>(S.top) * ky);
        S.top = 0;
    }
    if (S.left < 0) {
        D.left = MoveBy(D.left, -static_cast<double>(S.left) * kx);
        S.left = 0;
    }
    if (S.bottom > nSrcHeight) {
        D.bottom = MoveBy(D.bottom, -(static_cast<double>(S.bottom) - nSrcHeight) * ky);
        S.bottom = nSrcHeight;
    }
    if (S.right > nSrcWidth) {
        D.right = MoveBy(D.right, -(static_cast<double>(S.right) - nSrcWidth) * kx);
        S.right = nSrcWidth;
    }
    // Clipping may have used up a rectangle, and the next ratios divide by the size of D.
    if (HasNoArea(S) || HasNoArea(D))
        return FALSE;

    // Now the other way round, source pixels per destination pixel, measured on the rectangles as
    // already clipped. With a ratio of 0.5, D.left = -20 moves S.left right by 10.
    kx = static_cast<float>(Width(S) / Width(D));
    ky = static_cast<float>(Height(S) / Height(D));

    if (D.top < 0) {
        S.top = MoveBy(S.top, -static_cast<double>(D.top) * ky);
        D.top = 0;
    }
    if (D.left < 0) {
        S.left = MoveBy(S.left, -static_cast<double>(D.left) * kx);
        D.left = 0;
    }
    if (D.bottom > nDestHeight) {
        S.bottom = MoveBy(S.bottom, -(static_cast<double>(D.bottom) - nDestHeight) * ky);
        D.bottom = nDestHeight;
    }
    if (D.right > nDestWidth) {
        S.right = MoveBy(S.right, -(static_cast<double>(D.right) - nDestWidth) * kx);
        D.right = nDestWidth;
    }
    return !(HasNoArea(S) || HasNoArea(D));
}

void CImage::Blt(CImage* pDest, RECT rcSrc, RECT rcDest) const
{
    if (!pDest || !m_bCreated || !pDest->m_bCreated)
        return;
    // The rectangles are by-value copies, so clipping them leaves the caller's own untouched.
    if (!ClipBltRects(m_size.cx, m_size.cy, pDest->m_size.cx, pDest->m_size.cy, rcSrc, rcDest))
        return;
    if (m_bTransparent)
        BltTransparent(pDest, rcSrc, rcDest);
    else
        BltPlain(pDest, rcSrc, rcDest);
}

void CImage::BltPlain(CImage* pDest, const RECT& S, const RECT& D) const
{
    const int w = S.right - S.left, h = S.bottom - S.top;
    const int wD = D.right - D.left, hD = D.bottom - D.top;

    // At equal size no pixel needs mapping, so whole rows are moved, without their padding.
    if (w == wD && h == hD) {
        // memmove: the same picture may be both source and destination.
        for (int i = 0; i < h; ++i)
            std::memmove(pDest->GetPixelPtr(D.left, D.top + i), GetPixelPtr(S.left, S.top + i), 3 * size_t(w));
        return;
    }

    ForEachMappedPixel(*this, *pDest, S, D, [](const BYTE* src, BYTE* dst) {
        std::memcpy(dst, src, 2);
        dst[2] = src[2];
    });
}

void CImage::BltTransparent(CImage* pDest, const RECT& S, const RECT& D) const
{
    // The key is fetched once for the whole pass. There is no row shortcut here even at equal
    // size, because each source pixel must be tested against the key.
    const ColourKey key = Key();
    ForEachMappedPixel(*this, *pDest, S, D, [key](const BYTE* src, BYTE* dst) {
        if (key.Matches(src))
            return;
        std::memcpy(dst, src, 2);
        dst[2] = src[2];
    });
}
