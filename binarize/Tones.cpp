#include "binarize/Tones.h"

#include "binarize/BinarizePipeline.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

RECT Clipped(const GrayView& gray, const RECT& rc)
{
    const SIZE size = gray.size;
    return RECT{std::max<LONG>(rc.left, 0), std::max<LONG>(rc.top, 0), std::min<LONG>(rc.right, size.cx),
                std::min<LONG>(rc.bottom, size.cy)};
}

constexpr int kScale = 1024;

template <int Step>
int Otsu(const GrayView& gray, const RECT& rcArea)
{
    const RECT area = Clipped(gray, rcArea);
    std::array<long long, 256> histogram{};
    long long count = 0;
    for (LONG y = area.top; y < area.bottom; ++y) {
        const BYTE* p = gray.Pixel(area.left, y);
        for (LONG x = area.left; x < area.right; ++x, p += Step)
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

}  // namespace

int OtsuThreshold(const GrayView& gray, const RECT& rcArea)
{
    return WithPixelStep(gray, [&](auto step) { return Otsu<step.value>(gray, rcArea); });
}

namespace {

// One pixel decided: white when its gray plus the error it received reaches
// the level; the difference, in 1/kScale of a level, is what is passed on.
template <int Step>
inline int Decide(BYTE* p, int received, int level)
{
    const int value = p[0] * kScale + received;
    const int out = value >= level ? 255 : 0;
    PutGray<Step>(p, static_cast<BYTE>(out));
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

template <int Step>
void FloydSteinberg(const GrayView& gray, const RECT& area, int level)
{
    const int width = area.right - area.left, height = area.bottom - area.top;
    ErrorRows errors(width, 2);
    for (int y = 0; y < height; ++y) {
        int* here = errors.Row(y);
        int* below = errors.Row(y + 1);
        errors.Clear(y + 1);
        BYTE* line = gray.Pixel(area.left, area.top + y);
        // Serpentine: every other row runs right to left, mirrored kernel.
        const int step = (y & 1) ? -1 : 1;
        for (int i = 0, x = step > 0 ? 0 : width - 1; i < width; ++i, x += step) {
            const int e = Decide<Step>(line + Step * x, here[x], level);
            here[x + step] += e * 7 / 16;
            below[x - step] += e * 3 / 16;
            below[x] += e * 5 / 16;
            below[x + step] += e / 16;
        }
    }
}

template <int Step>
void Atkinson(const GrayView& gray, const RECT& area, int level)
{
    const int width = area.right - area.left, height = area.bottom - area.top;
    ErrorRows errors(width, 3);
    for (int y = 0; y < height; ++y) {
        int* here = errors.Row(y);
        int* below = errors.Row(y + 1);
        int* twoBelow = errors.Row(y + 2);
        errors.Clear(y + 2);
        BYTE* line = gray.Pixel(area.left, area.top + y);
        for (int x = 0; x < width; ++x) {
            const int share = Decide<Step>(line + Step * x, here[x], level) / 8;
            here[x + 1] += share;
            here[x + 2] += share;
            below[x - 1] += share;
            below[x] += share;
            below[x + 1] += share;
            twoBelow[x] += share;
        }
    }
}

template <int Step>
void Bayer(const GrayView& gray, const RECT& area, int nLevel)
{
    static constexpr BYTE kMatrix[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                           {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                           {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                           {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    for (int y = area.top; y < area.bottom; ++y) {
        BYTE* p = gray.Pixel(area.left, y);
        for (int x = area.left; x < area.right; ++x, p += Step)
            PutGray<Step>(p, p[0] >= nLevel + 4 * kMatrix[y % 8][x % 8] - 126 ? 255 : 0);
    }
}

template <int Step>
void Dither(const GrayView& gray, const RECT& area, int nLevel, DitherMethod method)
{
    // Errors in 1/1024 of a gray level: what a spread loses to truncation
    // is below that.
    switch (method) {
    case DitherMethod::None:
        break;
    case DitherMethod::FloydSteinberg:
        FloydSteinberg<Step>(gray, area, nLevel * kScale);
        break;
    case DitherMethod::Atkinson:
        Atkinson<Step>(gray, area, nLevel * kScale);
        break;
    case DitherMethod::Bayer:
        Bayer<Step>(gray, area, nLevel);
        break;
    }
}

}  // namespace

void DitherWorkImage(const GrayView& gray, const RECT& rcArea, int nLevel, DitherMethod method)
{
    const RECT area = Clipped(gray, rcArea);
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    WithPixelStep(gray, [&](auto step) { Dither<step.value>(gray, area, nLevel, method); });
}

bool SauvolaWhite(int g, long long n, long long sum, long long squares, int kThousandths)
{
    // With s = sqrt(V) / n, V = n * squares - sum^2, and k = kn / 1000, the
    // rule g > (sum / n) * (1 - k + k * s / R) times 1000 * R * n^2 is
    // L > sum * kn * sqrt(V), L = R * n * (1000 * g * n - sum * (1000 - kn)).
    // The right side is never negative; both sides are squared when L is
    // positive.
    constexpr long long R = 128;
    // L < 2^57: R * n <= 2^23, 1000 * g * n < 2^34.
    const long long L = R * n * (1000 * g * n - sum * (1000 - kThousandths));
    if (L <= 0)
        return false;
    const long long variance = n * squares - sum * sum;  // < 2^48
    const long long scale = sum * kThousandths;          // < 2^34
    // In double first: each side is within a few parts in 2^52 of its true
    // value, so a difference of more than a part in 10^12 decides. Only a
    // near tie needs the 128-bit products (scale^2 * V < 2^116).
    const double left = static_cast<double>(L) * static_cast<double>(L);
    const double right = static_cast<double>(scale) * static_cast<double>(scale) * static_cast<double>(variance);
    if (left > right * (1 + 1e-12))
        return true;
    if (left < right * (1 - 1e-12))
        return false;
    const __int128 wideScale = scale;
    return static_cast<__int128>(L) * L > wideScale * wideScale * variance;
}

namespace {

template <int Step>
void Sauvola(const GrayView& gray, const RECT& rcArea, const SauvolaParams& params)
{
    const RECT area = Clipped(gray, rcArea);
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return;
    // Sums of the gray levels and of their squares over every rectangle
    // from the area's corner, one row and column of zeros first. 32 bits
    // unsigned hold them: the largest, 256^2 squares of 255, is below 2^32,
    // and a box's sum comes out exact from modular differences.
    const size_t stride = static_cast<size_t>(width) + 1;
    const size_t cells = stride * (static_cast<size_t>(height) + 1);
    const auto sums = std::make_unique_for_overwrite<uint32_t[]>(cells);
    const auto squares = std::make_unique_for_overwrite<uint32_t[]>(cells);
    std::fill_n(sums.get(), stride, 0u);
    std::fill_n(squares.get(), stride, 0u);
    for (int y = 0; y < height; ++y) {
        const BYTE* p = gray.Pixel(area.left, area.top + y);
        uint32_t rowSum = 0, rowSquares = 0;
        const size_t row = (y + 1) * stride;
        sums[row] = squares[row] = 0;
        for (int x = 0; x < width; ++x, p += Step) {
            rowSum += p[0];
            rowSquares += p[0] * p[0];
            sums[row + x + 1] = sums[row - stride + x + 1] + rowSum;
            squares[row + x + 1] = squares[row - stride + x + 1] + rowSquares;
        }
    }
    const auto box = [stride](const uint32_t* t, int x0, int y0, int x1, int y1) {
        return static_cast<long long>(t[y1 * stride + x1] - t[y0 * stride + x1] - t[y1 * stride + x0] +
                                      t[y0 * stride + x0]);
    };
    const int half = params.window / 2;
    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(0, y - half), y1 = std::min(height, y + half + 1);
        BYTE* p = gray.Pixel(area.left, area.top + y);
        for (int x = 0; x < width; ++x, p += Step) {
            const int x0 = std::max(0, x - half), x1 = std::min(width, x + half + 1);
            const long long n = static_cast<long long>(x1 - x0) * (y1 - y0);
            const bool white = SauvolaWhite(p[0], n, box(sums.get(), x0, y0, x1, y1),
                                            box(squares.get(), x0, y0, x1, y1), params.kThousandths);
            PutGray<Step>(p, white ? 255 : 0);
        }
    }
}

// A plane of gray levels, one byte each, row after row.
struct Plane {
    int width = 0, height = 0;
    std::vector<BYTE> levels;
    BYTE* Row(int y) { return levels.data() + static_cast<size_t>(y) * width; }
};

Plane Transposed(Plane& plane)
{
    Plane out{plane.height, plane.width, std::vector<BYTE>(plane.levels.size())};
    for (int y = 0; y < plane.height; ++y) {
        const BYTE* row = plane.Row(y);
        for (int x = 0; x < plane.width; ++x)
            out.levels[static_cast<size_t>(x) * out.width + y] = row[x];
    }
    return out;
}

// Each level becomes the lightest (or darkest) within radius rows above and
// below, the window clipped at the plane's ends. Whole rows at a time, so
// that the comparisons run many bytes wide; the cost grows with the window,
// which is small next to the picture.
template <class Pick>
void ColumnExtreme(Plane* pPlane, int radius, Pick pick)
{
    const Plane in = *pPlane;
    const size_t width = static_cast<size_t>(pPlane->width);
    for (int y = 0; y < pPlane->height; ++y) {
        BYTE* out = pPlane->Row(y);
        const int last = std::min(pPlane->height - 1, y + radius);
        for (int t = std::max(0, y - radius); t <= last; ++t) {
            const BYTE* row = in.levels.data() + static_cast<size_t>(t) * width;
            for (size_t x = 0; x < width; ++x)
                out[x] = pick(out[x], row[x]);
        }
    }
}

template <int Step>
int Paper(const GrayView& gray, const RECT& rcArea, const PaperParams& params)
{
    const RECT area = Clipped(gray, rcArea);
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return kDefaultThreshold;
    Plane paper{width, height, std::vector<BYTE>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        const BYTE* p = gray.Pixel(area.left, area.top + y);
        BYTE* row = paper.Row(y);
        for (int x = 0; x < width; ++x, p += Step)
            row[x] = p[0];
    }
    // The closing: the lightest over the square, then the darkest over it,
    // each square as a column pass and a row pass (a column pass of the
    // transposed plane).
    const int radius = params.window / 2;
    const auto lighter = [](BYTE a, BYTE b) { return std::max(a, b); };
    const auto darker = [](BYTE a, BYTE b) { return std::min(a, b); };
    ColumnExtreme(&paper, radius, lighter);
    Plane across = Transposed(paper);
    ColumnExtreme(&across, radius, lighter);
    ColumnExtreme(&across, radius, darker);
    paper = Transposed(across);
    ColumnExtreme(&paper, radius, darker);
    for (int y = 0; y < height; ++y) {
        BYTE* p = gray.Pixel(area.left, area.top + y);
        const BYTE* row = paper.Row(y);
        for (int x = 0; x < width; ++x, p += Step) {
            // The closing is never darker than the pixel, so the quotient
            // stays within 255. Rounded down in double, which is exact here:
            // a quotient of integers below 2^16 is never within double's
            // error of the next integer.
            const int level = row[x];
            PutGray<Step>(p, static_cast<BYTE>(level == 0 ? 0 : static_cast<int>(p[0] * 255.0 / level)));
        }
    }
    const int level = Otsu<Step>(gray, area);
    for (int y = 0; y < height; ++y) {
        BYTE* p = gray.Pixel(area.left, area.top + y);
        for (int x = 0; x < width; ++x, p += Step)
            PutGray<Step>(p, p[0] >= level ? 255 : 0);
    }
    return level;
}

}  // namespace

void SauvolaWorkImage(const GrayView& gray, const RECT& rcArea, const SauvolaParams& params)
{
    WithPixelStep(gray, [&](auto step) { Sauvola<step.value>(gray, rcArea, params); });
}

int PaperWorkImage(const GrayView& gray, const RECT& rcArea, const PaperParams& params)
{
    return WithPixelStep(gray, [&](auto step) { return Paper<step.value>(gray, rcArea, params); });
}
