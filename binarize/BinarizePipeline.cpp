#include "binarize/BinarizePipeline.h"
#include "binarize/WholePicture.h"

#include <algorithm>
#include <cstring>
#include <vector>

BYTE GrayLevelOf(const BYTE* pBgr)
{
    // Each product and sum rounds to double in this order; some gray levels
    // n come out as n - 1, and that is part of the result.
    double v = ((0.3 * pBgr[2]) + (0.59 * pBgr[1])) + (0.11 * pBgr[0]);
    if (v >= 255.0)
        v = 255.0;
    return static_cast<BYTE>(v);
}

namespace {

void GrayPass(CImage* pWork)
{
    const SIZE size = pWork->GetSize();
    for (int y = 0; y < size.cy; ++y) {
        BYTE* p = pWork->GetLinePtr(y);
        for (int x = 0; x < size.cx; ++x, p += 3)
            p[0] = p[1] = p[2] = GrayLevelOf(p);
    }
}

// Sorts the nine window values of a whole row at once: element k of lane i is
// window value i of pixel k. Odd-even transposition over nine lanes is a
// sorting network, so lane 5 ends up holding exactly what sorting each
// window would put at position 5; min and max over lanes vectorise.
void SortLanes(BYTE* lanes, int count)
{
    for (int round = 0; round < 9; ++round)
        for (int i = round & 1; i + 1 < 9; i += 2) {
            BYTE* a = lanes + i * count;
            BYTE* b = a + count;
            for (int k = 0; k < count; ++k) {
                const BYTE lo = std::min(a[k], b[k]);
                const BYTE hi = std::max(a[k], b[k]);
                a[k] = lo;
                b[k] = hi;
            }
        }
}

// Every window is read from the unfiltered copy; the outer frame stays as it
// is. Window element 3i + j is pixel (x + i - 1, y + j - 1); the value taken
// is element 5 of the sorted window, the fourth largest.
template <int Step>
void MedianPass(const GrayView& unfiltered, const GrayView& work)
{
    const SIZE size = work.size;
    const int count = size.cx - 2;
    if (count < 1 || size.cy < 3)
        return;
    std::vector<BYTE> lanes(9 * static_cast<size_t>(count));
    for (int y = 1; y < size.cy - 1; ++y) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const BYTE* src = unfiltered.Pixel(i, y + j - 1);
                BYTE* lane = &lanes[(3 * i + j) * static_cast<size_t>(count)];
                for (int k = 0; k < count; ++k, src += Step)
                    lane[k] = src[0];
            }
        SortLanes(lanes.data(), count);
        const BYTE* median = &lanes[5 * static_cast<size_t>(count)];
        BYTE* out = work.Pixel(1, y);
        for (int k = 0; k < count; ++k, out += Step)
            PutGray<Step>(out, median[k]);
    }
}

// Pixel (x, y) moves to (y, width - 1 - x): a quarter turn counter-clockwise.
template <int Step>
void RotatePass(const GrayView& unturned, const GrayView& work)
{
    const SIZE size = work.size;
    // From a row to the one above it, whichever way rows lie in memory.
    const std::ptrdiff_t up = -work.lineStep;
    for (int y = 0; y < size.cy; ++y) {
        const BYTE* src = unturned.Line(y);
        // Row width - 1 - x lies x rows above row width - 1.
        BYTE* dest = work.Pixel(y, size.cx - 1);
        for (int x = 0; x < size.cx; ++x, src += Step, dest += up)
            std::memcpy(dest, src, Step);
    }
}

template <int Step>
void ThresholdPass(const GrayView& work, int nThreshold)
{
    for (int y = 0; y < work.size.cy; ++y) {
        BYTE* p = work.Line(y);
        for (int x = 0; x < work.size.cx; ++x, p += Step)
            PutGray<Step>(p, p[0] >= nThreshold ? 255 : 0);
    }
}

void Cut(const GrayView& gray, int nThreshold)
{
    WithPixelStep(gray, [&](auto step) { ThresholdPass<step.value>(gray, nThreshold); });
}

short CopyPlane(const CGrayPlane& src, CGrayPlane* pCopy)
{
    if (pCopy->Create(src.GetSize().cx, src.GetSize().cy) != 0)
        return -1;
    std::memcpy(pCopy->GetLinePtr(0), src.GetLinePtr(0),
                static_cast<size_t>(src.GetSize().cx) * static_cast<size_t>(src.GetSize().cy));
    return 0;
}

}  // namespace

short PlaceSourceImage(const CImage& source, CImage* pWork)
{
    if (pWork->Create(kWorkImageSize, kWorkImageSize) != 0)
        return -1;
    pWork->Fill(255);
    const RECT rcSrc = source.GetRect();
    const RECT rcDest = CImage::FitRect(rcSrc, pWork->GetRect());
    source.Blt(pWork, rcSrc, rcDest);
    return 0;
}

short GrayWorkImage(CImage* pWork, BOOL bMedian, BOOL bRotate)
{
    if (!pWork->IsCreated() || (bRotate && pWork->GetSize().cx != pWork->GetSize().cy))
        return -1;
    GrayPass(pWork);
    if (bMedian) {
        CImage unfiltered;
        if (unfiltered.Copy(*pWork) != 0)
            return -1;
        MedianPass<3>(GrayViewOf(unfiltered), GrayViewOf(*pWork));
    }
    if (bRotate) {
        CImage unturned;
        if (unturned.Copy(*pWork) != 0)
            return -1;
        RotatePass<3>(GrayViewOf(unturned), GrayViewOf(*pWork));
    }
    return 0;
}

short FilterGrayPlane(CGrayPlane* pGray, BOOL bMedian, BOOL bRotate)
{
    if (!pGray->IsCreated() || (bRotate && pGray->GetSize().cx != pGray->GetSize().cy))
        return -1;
    if (bMedian) {
        CGrayPlane unfiltered;
        if (CopyPlane(*pGray, &unfiltered) != 0)
            return -1;
        MedianPass<1>(unfiltered.View(), pGray->View());
    }
    if (bRotate) {
        CGrayPlane unturned;
        if (CopyPlane(*pGray, &unturned) != 0)
            return -1;
        RotatePass<1>(unturned.View(), pGray->View());
    }
    return 0;
}

void CutWorkImage(CImage* pWork, int nThreshold)
{
    ThresholdPass<3>(GrayViewOf(*pWork), nThreshold);
}

short BinarizeWorkImage(CImage* pWork, int nThreshold, BOOL bMedian, BOOL bRotate)
{
    if (GrayWorkImage(pWork, bMedian, bRotate) != 0)
        return -1;
    CutWorkImage(pWork, nThreshold);
    return 0;
}

RECT TurnedRect(const RECT& rc, int nSize)
{
    return RECT{rc.top, nSize - rc.right, rc.bottom, nSize - rc.left};
}

short MakePreviewImage(const CImage* pSource, int nThreshold, BOOL bMedian, BOOL bRotate, CImage* pWork)
{
    if (!pSource) {
        if (pWork->Create(kWorkImageSize, kWorkImageSize) != 0)
            return -1;
        pWork->Fill(0);
        return 0;
    }
    if (PlaceSourceImage(*pSource, pWork) != 0)
        return -1;
    return BinarizeWorkImage(pWork, nThreshold, bMedian, bRotate);
}

int FixedLevelOf(const Tone& tone)
{
    return std::visit(ToneCases{[](const FixedThreshold& fixed) { return fixed.level; },
                                [](const AutoThreshold&) { return -1; }, [](const PaperParams&) { return -1; },
                                [](const SauvolaParams&) { return -1; },
                                [](const DitherTone& dither) { return dither.level.value_or(-1); }},
                      tone);
}

int ToneGray(const GrayView& gray, const RECT& rcPlaced, const Tone& tone, BOOL bRotate)
{
    const RECT area = bRotate ? TurnedRect(rcPlaced, gray.size.cx) : rcPlaced;
    // A local tone makes the placed picture black and white (-1: no one
    // level); the cut then whitens the margins as it does for the others.
    const int level = std::visit(ToneCases{[](const FixedThreshold& fixed) { return fixed.level; },
                                           [&](const AutoThreshold&) { return OtsuThreshold(gray, area); },
                                           [&](const PaperParams& paper) {
                                               PaperWorkImage(gray, area, paper);
                                               return -1;
                                           },
                                           [&](const SauvolaParams& sauvola) {
                                               SauvolaWorkImage(gray, area, sauvola);
                                               return -1;
                                           },
                                           [&](const DitherTone& dither) {
                                               const int around =
                                                   dither.level ? *dither.level : OtsuThreshold(gray, area);
                                               DitherWorkImage(gray, area, around, dither.kernel);
                                               return around;
                                           }},
                                 tone);
    Cut(gray, level < 0 ? kDefaultThreshold : level);
    return level;
}

short ToneWorkImage(CImage* pWork, const RECT& rcPlaced, const Tone& tone, BOOL bMedian, BOOL bRotate, int* pLevel)
{
    if (GrayWorkImage(pWork, bMedian, bRotate) != 0)
        return -1;
    const int level = ToneGray(GrayViewOf(*pWork), rcPlaced, tone, bRotate);
    if (pLevel)
        *pLevel = level;
    return 0;
}

short ToneGrayPlane(CGrayPlane* pGray, const RECT& rcPlaced, const Tone& tone, BOOL bMedian, BOOL bRotate, int* pLevel)
{
    if (FilterGrayPlane(pGray, bMedian, bRotate) != 0)
        return -1;
    const int level = ToneGray(pGray->View(), rcPlaced, tone, bRotate);
    if (pLevel)
        *pLevel = level;
    return 0;
}

void InvertGray(const GrayView& picture)
{
    for (int y = 0; y < picture.size.cy; ++y) {
        BYTE* p = picture.Line(y);
        for (int x = 0; x < picture.size.cx * picture.pixelStep; ++x)
            p[x] = static_cast<BYTE>(255 - p[x]);
    }
}
