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

namespace {

// One pixel decided: white when its gray plus the error it received reaches
// the level; the difference, in 1/kScale of a level, is what is passed on.
inline int Decide(BYTE* p, int received, int level)
{
    const int value = p[0] * kScale + received;
    const int out = value >= level ? 255 : 0;
    p[0] = p[1] = p[2] = static_cast<BYTE>(out);
    return value - out * kScale;
}

// Rows of errors with two columns of room on each side: error meant for a
// pixel outside the area lands there and is dropped with the row.
class ErrorRows {
public:
    ErrorRows(int width, int count)
        : m_stride(static_cast<size_t>(width) + 4),
          m_errors(m_stride * count, 0),
          m_count(count)
    {
    }
    int* Row(int y) { return m_errors.data() + static_cast<size_t>(y % m_count) * m_stride + 2; }
    void Clear(int y) { std::fill_n(Row(y) - 2, m_stride, 0); }

private:
    size_t m_stride;
    std::vector<int> m_errors;
    int m_count;
};

void FloydSteinberg(CImage* pGray, const RECT& area, int level)
{
    const int width = area.right - area.left, height = area.bottom - area.top;
    ErrorRows errors(width, 2);
    for (int y = 0; y < height; ++y) {
        int* here = errors.Row(y);
        int* below = errors.Row(y + 1);
        errors.Clear(y + 1);
        BYTE* line = pGray->GetPixelPtr(area.left, area.top + y);
        // Serpentine: every other row runs right to left, mirrored kernel.
        const int step = (y & 1) ? -1 : 1;
        for (int i = 0, x = step > 0 ? 0 : width - 1; i < width; ++i, x += step) {
            const int e = Decide(line + 3 * x, here[x], level);
            here[x + step] += e * 7 / 16;
            below[x - step] += e * 3 / 16;
            below[x] += e * 5 / 16;
            below[x + step] += e / 16;
        }
    }
}

void Atkinson(CImage* pGray, const RECT& area, int level)
{
    const int width = area.right - area.left, height = area.bottom - area.top;
    ErrorRows errors(width, 3);
    for (int y = 0; y < height; ++y) {
        int* here = errors.Row(y);
        int* below = errors.Row(y + 1);
        int* twoBelow = errors.Row(y + 2);
        errors.Clear(y + 2);
        BYTE* line = pGray->GetPixelPtr(area.left, area.top + y);
        for (int x = 0; x < width; ++x) {
            const int share = Decide(line + 3 * x, here[x], level) / 8;
            here[x + 1] += share;
            here[x + 2] += share;
            below[x - 1] += share;
            below[x] += share;
            below[x + 1] += share;
            twoBelow[x] += share;
        }
    }
}

}  // namespace

void DitherWorkImage(CImage* pGray, const RECT& rcArea, int nLevel, DitherMethod method)
{
    const RECT area = Clipped(*pGray, rcArea);
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    // Errors in 1/1024 of a gray level: what a spread loses to truncation
    // is below that.
    if (method == DitherMethod::FloydSteinberg)
        FloydSteinberg(pGray, area, nLevel * kScale);
    else if (method == DitherMethod::Atkinson)
        Atkinson(pGray, area, nLevel * kScale);
}

bool SauvolaWhite(int g, long long n, long long sum, long long squares, int kThousandths)
{
    // With s = sqrt(V) / n, V = n * squares - sum^2, and k = kn / 1000, the
    // rule g > (sum / n) * (1 - k + k * s / R) times 1000 * R * n^2 is
    // L > sum * kn * sqrt(V), L = R * n * (1000 * g * n - sum * (1000 - kn)).
    // The right side is never negative; both sides are squared when L is
    // positive.
    constexpr long long R = 128;
    const __int128 L = static_cast<__int128>(R * n) * (1000 * g * n - sum * (1000 - kThousandths));
    if (L <= 0)
        return false;
    const __int128 variance = static_cast<__int128>(n) * squares - static_cast<__int128>(sum) * sum;
    const __int128 scale = static_cast<__int128>(sum) * kThousandths;
    // scale^2 * V stays below 2^127: sum < 2^24, kn <= 1000, V < 2^48.
    return L * L > scale * scale * variance;
}

void SauvolaWorkImage(CImage* pGray, const RECT& rcArea, const SauvolaParams& params)
{
    const RECT area = Clipped(*pGray, rcArea);
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return;
    // Sums of the gray levels and of their squares over every rectangle
    // from the area's corner, one row and column of zeros first.
    const size_t stride = static_cast<size_t>(width) + 1;
    std::vector<long long> sums(stride * (height + 1), 0), squares(sums.size(), 0);
    for (int y = 0; y < height; ++y) {
        const BYTE* p = pGray->GetPixelPtr(area.left, area.top + y);
        long long rowSum = 0, rowSquares = 0;
        for (int x = 0; x < width; ++x, p += 3) {
            rowSum += p[0];
            rowSquares += p[0] * p[0];
            const size_t at = (y + 1) * stride + x + 1;
            sums[at] = sums[at - stride] + rowSum;
            squares[at] = squares[at - stride] + rowSquares;
        }
    }
    const auto box = [stride](const std::vector<long long>& t, int x0, int y0, int x1, int y1) {
        return t[y1 * stride + x1] - t[y0 * stride + x1] - t[y1 * stride + x0] + t[y0 * stride + x0];
    };
    const int half = params.window / 2;
    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(0, y - half), y1 = std::min(height, y + half + 1);
        BYTE* p = pGray->GetPixelPtr(area.left, area.top + y);
        for (int x = 0; x < width; ++x, p += 3) {
            const int x0 = std::max(0, x - half), x1 = std::min(width, x + half + 1);
            const long long n = static_cast<long long>(x1 - x0) * (y1 - y0);
            const bool white =
                SauvolaWhite(p[0], n, box(sums, x0, y0, x1, y1), box(squares, x0, y0, x1, y1), params.kThousandths);
            p[0] = p[1] = p[2] = white ? 255 : 0;
        }
    }
}

namespace {

// The lightest (or darkest) value within radius of each of n values, the
// window clipped at both ends, in a constant number of comparisons per
// value (van Herk and Gil-Werman): within blocks of one window's length,
// running extremes from the block's start and from its end meet at every
// window.
template <class Pick>
void SlidingExtreme(const int* in, int* out, int n, std::ptrdiff_t stride, int radius, int neutral, Pick pick,
                    std::vector<int>* pScratch)
{
    const int k = 2 * radius + 1;
    const int padded = (n + 2 * radius + k - 1) / k * k;
    std::vector<int>& scratch = *pScratch;
    scratch.assign(3 * static_cast<size_t>(padded), neutral);
    int* values = scratch.data();
    int* fromStart = values + padded;
    int* fromEnd = fromStart + padded;
    for (int i = 0; i < n; ++i)
        values[i + radius] = in[i * stride];
    for (int block = 0; block < padded; block += k) {
        fromStart[block] = values[block];
        for (int i = block + 1; i < block + k; ++i)
            fromStart[i] = pick(fromStart[i - 1], values[i]);
        fromEnd[block + k - 1] = values[block + k - 1];
        for (int i = block + k - 2; i >= block; --i)
            fromEnd[i] = pick(fromEnd[i + 1], values[i]);
    }
    // The window of value i covers padded places i to i + k - 1.
    for (int i = 0; i < n; ++i)
        out[i * stride] = pick(fromEnd[i], fromStart[i + k - 1]);
}

template <class Pick>
void SquareExtreme(std::vector<int>* pValues, int width, int height, int radius, int neutral, Pick pick)
{
    std::vector<int> scratch, through(pValues->size());
    for (int y = 0; y < height; ++y)
        SlidingExtreme(pValues->data() + static_cast<size_t>(y) * width,
                       through.data() + static_cast<size_t>(y) * width, width, 1, radius, neutral, pick, &scratch);
    for (int x = 0; x < width; ++x)
        SlidingExtreme(through.data() + x, pValues->data() + x, height, width, radius, neutral, pick, &scratch);
}

}  // namespace

int PaperWorkImage(CImage* pGray, const RECT& rcArea, const PaperParams& params)
{
    const RECT area = Clipped(*pGray, rcArea);
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return kDefaultThreshold;
    std::vector<int> paper(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const BYTE* p = pGray->GetPixelPtr(area.left, area.top + y);
        for (int x = 0; x < width; ++x, p += 3)
            paper[static_cast<size_t>(y) * width + x] = p[0];
    }
    const int radius = params.window / 2;
    SquareExtreme(&paper, width, height, radius, 0, [](int a, int b) { return std::max(a, b); });
    SquareExtreme(&paper, width, height, radius, 255, [](int a, int b) { return std::min(a, b); });
    for (int y = 0; y < height; ++y) {
        BYTE* p = pGray->GetPixelPtr(area.left, area.top + y);
        for (int x = 0; x < width; ++x, p += 3) {
            // The closing is never darker than the pixel: the quotient stays within 255.
            const int level = paper[static_cast<size_t>(y) * width + x];
            p[0] = p[1] = p[2] = static_cast<BYTE>(level == 0 ? 0 : p[0] * 255 / level);
        }
    }
    const int level = OtsuThreshold(*pGray, area);
    for (int y = 0; y < height; ++y) {
        BYTE* p = pGray->GetPixelPtr(area.left, area.top + y);
        for (int x = 0; x < width; ++x, p += 3)
            p[0] = p[1] = p[2] = p[0] >= level ? 255 : 0;
    }
    return level;
}
