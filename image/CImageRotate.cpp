// Copies turned by whole degrees, mapped back into the source in 16.16 fixed point.
#include "image/CImage.h"
#include "image/ScaledCopy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

void ClampPoint(POINT& pt, int nWidth, int nHeight)
{
    if (pt.x < 0)
        pt.x = 0;
    else if (pt.x >= nWidth)
        pt.x = nWidth;
    if (pt.y < 0)
        pt.y = 0;
    else if (pt.y >= nHeight)
        pt.y = nHeight;
}

namespace {

// The fixed-point steps of one turn: (C, S) along a destination row, (Cy, Sy)
// from one destination row to the next, and the source position of the
// destination's top-left pixel. 64-bit, so that giant pictures cannot wrap;
// where 32 bits suffice the values are the same.
struct RotationSteps {
    long long C, S, Cy, Sy, U0, V0;
};

RotationSteps StepsFor(POINT src, POINT dst, int nAngle)
{
    const double theta = nAngle / 180.0 * 3.141592654;
    RotationSteps r{};
    r.S = static_cast<long long>(std::sin(theta) * 65536.0);
    r.C = static_cast<long long>(std::cos(theta) * 65536.0);
    r.Cy = static_cast<long long>(std::cos(theta + 1.570796327) * 65536.0);
    r.Sy = static_cast<long long>(std::sin(theta + 1.570796327) * 65536.0);
    r.U0 = static_cast<long long>(src.x) * 65536 - r.C * dst.x + r.S * dst.y;
    r.V0 = static_cast<long long>(src.y) * 65536 - r.S * dst.x - r.C * dst.y;
    return r;
}

// Calls op(sourcePixel, destPixel) for every destination pixel whose mapped
// position lies inside the source. Rows are found through a table of row
// addresses; if it cannot be had, nothing is drawn.
template <class PixelOp>
void ForEachTurnedPixel(const CImage& src, CImage& dest, int nSrcX, int nSrcY, int nDestX, int nDestY, int nAngle,
                        PixelOp op)
{
    const SIZE size = src.GetSize();
    const SIZE destSize = dest.GetSize();
    POINT ps{nSrcX, nSrcY}, pd{nDestX, nDestY};
    ClampPoint(ps, size.cx, size.cy);
    ClampPoint(pd, destSize.cx, destSize.cy);
    const RotationSteps r = StepsFor(ps, pd, nAngle);

    std::unique_ptr<const BYTE*[]> rows(new (std::nothrow) const BYTE*[static_cast<size_t>(size.cy)]);
    if (!rows)
        return;
    for (int y = 0; y < size.cy; ++y)
        rows[y] = src.GetLinePtr(y);

    // One unsigned comparison per axis covers both 0 <= u and u < W × 65536.
    // The destination is walked in tiles, so that a turned walk through the
    // source stays within a few cache lines; each pixel's mapping is the same.
    const std::uint64_t limitU = static_cast<std::uint64_t>(size.cx) << 16;
    const std::uint64_t limitV = static_cast<std::uint64_t>(size.cy) << 16;
    constexpr int kTileRows = 32, kTileColumns = 128;
    for (int i0 = 0; i0 < destSize.cy; i0 += kTileRows)
        for (int j0 = 0; j0 < destSize.cx; j0 += kTileColumns) {
            const int i1 = std::min(i0 + kTileRows, static_cast<int>(destSize.cy));
            const int j1 = std::min(j0 + kTileColumns, static_cast<int>(destSize.cx));
            for (int i = i0; i < i1; ++i) {
                long long u = r.U0 + i * r.Cy + j0 * r.C;
                long long v = r.V0 + i * r.Sy + j0 * r.S;
                BYTE* dst = dest.GetLinePtr(i) + 3 * j0;
                for (int j = j0; j < j1; ++j, u += r.C, v += r.S, dst += 3)
                    if (static_cast<std::uint64_t>(u) < limitU && static_cast<std::uint64_t>(v) < limitV)
                        op(rows[v >> 16] + 3 * (u >> 16), dst);
            }
        }
}

}  // namespace

namespace {

inline void CopyPixel(const BYTE* src, BYTE* dst)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

}  // namespace

void CImage::RotateBlt(CImage* pDest, int nSrcX, int nSrcY, int nDestX, int nDestY, int nAngle) const
{
    if (!pDest || !m_bCreated || !pDest->m_bCreated)
        return;
    if (m_bTransparent)
        RotateBltTransparent(pDest, nSrcX, nSrcY, nDestX, nDestY, nAngle);
    else
        RotateBltPlain(pDest, nSrcX, nSrcY, nDestX, nDestY, nAngle);
}

void CImage::RotateBltPlain(CImage* pDest, int nSrcX, int nSrcY, int nDestX, int nDestY, int nAngle) const
{
    ForEachTurnedPixel(*this, *pDest, nSrcX, nSrcY, nDestX, nDestY, nAngle, CopyPixel);
}

void CImage::RotateBltTransparent(CImage* pDest, int nSrcX, int nSrcY, int nDestX, int nDestY, int nAngle) const
{
    const ColourKey key = Key();
    ForEachTurnedPixel(*this, *pDest, nSrcX, nSrcY, nDestX, nDestY, nAngle, [key](const BYTE* src, BYTE* dst) {
        if (!key.Matches(src))
            CopyPixel(src, dst);
    });
}
