#include "binarize/BinarizePipeline.h"

#include <cstring>

namespace {

void GrayPass(CImage* pWork)
{
    const SIZE size = pWork->GetSize();
    for (int y = 0; y < size.cy; ++y) {
        BYTE* p = pWork->GetLinePtr(y);
        for (int x = 0; x < size.cx; ++x, p += 3) {
            // Each product and sum rounds to double in this order; some gray
            // levels n come out as n - 1, and that is part of the result.
            double v = ((0.3 * p[2]) + (0.59 * p[1])) + (0.11 * p[0]);
            if (v >= 255.0)
                v = 255.0;
            p[0] = p[1] = p[2] = static_cast<BYTE>(v);
        }
    }
}

BYTE MedianOfWindow(BYTE window[9])
{
    for (int i = 1; i < 9; ++i) {
        const BYTE v = window[i];
        int j = i;
        for (; j > 0 && window[j - 1] > v; --j)
            window[j] = window[j - 1];
        window[j] = v;
    }
    return window[5];  // one above the middle: the fourth largest
}

// Every window is read from the unfiltered copy; the outer frame stays as it is.
void MedianPass(const CImage& unfiltered, CImage* pWork)
{
    const SIZE size = pWork->GetSize();
    const int stride = pWork->GetStride();
    for (int y = 1; y < size.cy - 1; ++y) {
        const BYTE* above = unfiltered.GetLinePtr(y - 1);
        BYTE* out = pWork->GetPixelPtr(1, y);
        for (int x = 1; x < size.cx - 1; ++x, out += 3) {
            // Row y - 1 lies one stride above row y in memory (rows are bottom-up).
            const BYTE* column = above + 3 * (x - 1);
            BYTE window[9];
            for (int i = 0; i < 3; ++i, column += 3)
                for (int j = 0; j < 3; ++j)
                    window[3 * i + j] = column[-j * stride];
            out[0] = out[1] = out[2] = MedianOfWindow(window);
        }
    }
}

// Pixel (x, y) moves to (y, width - 1 - x): a quarter turn counter-clockwise.
void RotatePass(const CImage& unturned, CImage* pWork)
{
    const SIZE size = pWork->GetSize();
    for (int y = 0; y < size.cy; ++y) {
        const BYTE* src = unturned.GetLinePtr(y);
        for (int x = 0; x < size.cx; ++x, src += 3)
            std::memcpy(pWork->GetPixelPtr(y, size.cx - 1 - x), src, 3);
    }
}

void ThresholdPass(CImage* pWork, int nThreshold)
{
    const SIZE size = pWork->GetSize();
    for (int y = 0; y < size.cy; ++y) {
        BYTE* p = pWork->GetLinePtr(y);
        for (int x = 0; x < size.cx; ++x, p += 3)
            p[0] = p[1] = p[2] = p[2] >= nThreshold ? 255 : 0;
    }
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

short BinarizeWorkImage(CImage* pWork, int nThreshold, BOOL bMedian, BOOL bRotate)
{
    if (!pWork->IsCreated() || pWork->GetSize().cx != pWork->GetSize().cy)
        return -1;
    GrayPass(pWork);
    if (bMedian) {
        CImage unfiltered;
        if (unfiltered.Copy(*pWork) != 0)
            return -1;
        MedianPass(unfiltered, pWork);
    }
    if (bRotate) {
        CImage unturned;
        if (unturned.Copy(*pWork) != 0)
            return -1;
        RotatePass(unturned, pWork);
    }
    ThresholdPass(pWork, nThreshold);
    return 0;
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
