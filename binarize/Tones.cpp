#include "binarize/Tones.h"

#include "binarize/BinarizePipeline.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

RECT Clipped(const CImage& image, const RECT& rc)
{
    const SIZE size = image.GetSize();
    return RECT{std::max<LONG>(rc.left, 0), std::max<LONG>(rc.top, 0), std::min<LONG>(rc.right, size.cx),
                std::min<LONG>(rc.bottom, size.cy)};
}

constexpr int kScale = 1024;

// One weight of a diffusion kernel: dx, dy from the pixel, in the direction
// of the scan; the weights are shares of kDivisor.
struct Spread {
    int dx, dy, weight;
};

}  // namespace

int OtsuThreshold(const CImage& gray, const RECT& rcArea)
{
    const RECT area = Clipped(gray, rcArea);
    std::array<long long, 256> histogram{};
    long long count = 0;
    for (LONG y = area.top; y < area.bottom; ++y) {
        const BYTE* p = gray.GetPixelPtr(area.left, y);
        for (LONG x = area.left; x < area.right; ++x, p += 3)
            ++histogram[p[0]];
        count += std::max<LONG>(0, area.right - area.left);
    }
    if (count == 0)
        return kDefaultThreshold;
    long long sumAll = 0;
    for (int v = 0; v < 256; ++v)
        sumAll += v * histogram[v];
    // Between-class variance, scaled by count squared: integers, so the
    // choice does not depend on rounding. Ties go to the lowest level.
    long long below = 0, sumBelow = 0;
    __int128 best = -1;
    int bestLevel = -1;
    for (int k = 0; k < 255; ++k) {
        below += histogram[k];
        sumBelow += k * histogram[k];
        const long long above = count - below;
        if (below == 0 || above == 0)
            continue;
        const __int128 diff = static_cast<__int128>(sumBelow) * count - static_cast<__int128>(sumAll) * below;
        const __int128 variance = diff * diff / (static_cast<__int128>(below) * above);
        if (variance > best) {
            best = variance;
            bestLevel = k;
        }
    }
    return bestLevel < 0 ? kDefaultThreshold : bestLevel + 1;
}

void DitherWorkImage(CImage* pGray, const RECT& rcArea, int nLevel, DitherMethod method)
{
    const RECT area = Clipped(*pGray, rcArea);
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0 || method == DitherMethod::None)
        return;
    static constexpr Spread kFloydSteinberg[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
    static constexpr Spread kAtkinson[] = {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}};
    const bool floyd = method == DitherMethod::FloydSteinberg;
    const Spread* spreads = floyd ? kFloydSteinberg : kAtkinson;
    const int nSpreads = floyd ? 4 : 6;
    const int divisor = floyd ? 16 : 8;

    // Errors of three rows, in 1/1024 of a gray level (the share a spread
    // loses to truncation is below that). Error meant for a pixel outside
    // the area is dropped.
    const size_t stride = static_cast<size_t>(width);
    std::vector<int> errors(3 * stride, 0);
    auto row = [&](int y) { return errors.data() + static_cast<size_t>(y % 3) * stride; };
    for (int y = 0; y < height; ++y) {
        const bool reverse = floyd && (y & 1);
        int* here = row(y);
        BYTE* line = pGray->GetPixelPtr(area.left, area.top + y);
        for (int i = 0; i < width; ++i) {
            const int x = reverse ? width - 1 - i : i;
            BYTE* p = line + 3 * x;
            const int value = p[0] * kScale + here[x];
            const int out = value >= nLevel * kScale ? 255 : 0;
            const int error = value - out * kScale;
            p[0] = p[1] = p[2] = static_cast<BYTE>(out);
            for (int k = 0; k < nSpreads; ++k) {
                const int dx = reverse ? -spreads[k].dx : spreads[k].dx;
                const int nx = x + dx;
                if (nx < 0 || nx >= width || y + spreads[k].dy >= height)
                    continue;
                row(y + spreads[k].dy)[nx] += error * spreads[k].weight / divisor;
            }
        }
        std::fill(here, here + stride, 0);  // this row's slot serves row y + 3
    }
}
