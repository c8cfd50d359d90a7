// The converter's own tones: a threshold chosen from the picture, and error
// diffusion that keeps the share of white of every gray level.
#include "binarize/Tones.h"
#include "binarize/BinarizePipeline.h"
#include "binarize/WholePicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

void Gray(CImage& img, int w, int h, BYTE (*level)(int x, int y))
{
    ASSERT_EQ(img.Create(w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memset(img.GetPixelPtr(x, y), level(x, y), 3);
}

double WhiteShare(const CImage& img, const RECT& rc)
{
    long long white = 0;
    for (LONG y = rc.top; y < rc.bottom; ++y)
        for (LONG x = rc.left; x < rc.right; ++x)
            white += img.GetPixelPtr(x, y)[0] == 255;
    return double(white) / double((rc.right - rc.left) * (rc.bottom - rc.top));
}

}  // namespace

TEST(OtsuThreshold, SplitsTwoModesBetweenThem)
{
    CImage img;
    // Dark noise around 40 on the left, light noise around 200 on the right.
    Gray(img, 256, 256, [](int x, int y) { return BYTE((x < 100 ? 40 : 200) + (x * 7 + y * 11) % 21 - 10); });
    const int t = OtsuThreshold(GrayViewOf(img), img.GetRect());
    EXPECT_GT(t, 50);
    EXPECT_LE(t, 190);
}

TEST(OtsuThreshold, AFlatPictureOrNoAreaGivesTheDefault)
{
    CImage img;
    Gray(img, 256, 256, [](int, int) { return BYTE(90); });
    EXPECT_EQ(OtsuThreshold(GrayViewOf(img), img.GetRect()), kDefaultThreshold);
    EXPECT_EQ(OtsuThreshold(GrayViewOf(img), RECT{10, 10, 10, 50}), kDefaultThreshold);
}

// The white margins of a fitted picture are outside the area: the same
// picture placed with another aspect ratio gets the same threshold.
TEST(OtsuThreshold, MarginsDoNotCount)
{
    auto placed = [](int w, int h) {
        CImage src, work;
        src.Create(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memset(src.GetPixelPtr(x, y), x * 2 < w ? 30 : 140, 3);
        EXPECT_EQ(PlaceSourceImage(src, &work), 0);
        EXPECT_EQ(GrayWorkImage(&work, FALSE, FALSE), 0);
        return OtsuThreshold(GrayViewOf(work), CImage::FitRect(src.GetRect(), work.GetRect()));
    };
    const int wide = placed(400, 100), square = placed(200, 200);
    EXPECT_EQ(wide, square);
    EXPECT_GT(wide, 30);
    EXPECT_LE(wide, 140);
}

// Floyd-Steinberg keeps every level's share of white within 1 %; Atkinson
// passes on only six eighths of the error, so it keeps the middle and
// pushes the rest toward the nearer end (its stronger contrast), in order.
TEST(Dither, FlatGrayKeepsItsShareOfWhite)
{
    auto share = [](int g, DitherMethod method) {
        CImage img;
        img.Create(256, 256);
        img.Fill(g);
        DitherWorkImage(GrayViewOf(img), img.GetRect(), 128, method);
        // The border rows and columns lose the error pushed past them.
        return WhiteShare(img, RECT{8, 8, 248, 248});
    };
    double previous = -1;
    for (int g : {32, 64, 100, 127, 155, 191, 230}) {
        EXPECT_NEAR(share(g, DitherMethod::FloydSteinberg), g / 255.0, 0.01) << "level " << g;
        const double atkinson = share(g, DitherMethod::Atkinson);
        EXPECT_GE(atkinson, previous) << "level " << g;
        EXPECT_GE(std::abs(atkinson - 0.5), std::abs(g / 255.0 - 0.5) - 0.01) << "level " << g << ": never toward gray";
        previous = atkinson;
    }
    EXPECT_NEAR(share(127, DitherMethod::Atkinson), 127 / 255.0, 0.01);
}

TEST(Dither, BlackAndWhiteStaysAndTheMethodsDiffer)
{
    CImage bw, fs, at;
    Gray(bw, 64, 64, [](int x, int y) { return BYTE(((x / 8 + y / 8) & 1) ? 255 : 0); });
    CImage copy;
    copy.Copy(bw);
    DitherWorkImage(GrayViewOf(copy), copy.GetRect(), 127, DitherMethod::FloydSteinberg);
    EXPECT_EQ(std::memcmp(copy.GetBits(), bw.GetBits(), 64 * 192), 0) << "no error where every pixel is decided";

    Gray(fs, 64, 64, [](int x, int y) { return BYTE(x * 4 + y); });
    at.Copy(fs);
    CImage again;
    again.Copy(fs);
    DitherWorkImage(GrayViewOf(fs), fs.GetRect(), 127, DitherMethod::FloydSteinberg);
    DitherWorkImage(GrayViewOf(again), again.GetRect(), 127, DitherMethod::FloydSteinberg);
    DitherWorkImage(GrayViewOf(at), at.GetRect(), 127, DitherMethod::Atkinson);
    EXPECT_EQ(std::memcmp(fs.GetBits(), again.GetBits(), 64 * 192), 0) << "the same pixels every time";
    EXPECT_NE(std::memcmp(fs.GetBits(), at.GetBits(), 64 * 192), 0);
    // The dialog shows all three bytes of a pixel: each turns black or white whole.
    for (const CImage* img : {&fs, &at})
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const BYTE* p = img->GetPixelPtr(x, y);
                ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
            }
}

// A dithering tone without a method spreads nothing: it is the plain cut at
// its level.
TEST(Dither, WithoutAMethodItIsTheCutAtItsLevel)
{
    CImage ramp, cut;
    Gray(ramp, 64, 64, [](int x, int y) { return BYTE(x * 4 + y / 16); });
    cut.Copy(ramp);
    EXPECT_EQ(ToneGray(GrayViewOf(ramp), ramp.GetRect(), DitherTone{DitherMethod::None, 90}, FALSE), 90);
    EXPECT_EQ(ToneGray(GrayViewOf(cut), cut.GetRect(), FixedThreshold{90}, FALSE), 90);
    EXPECT_EQ(std::memcmp(ramp.GetBits(), cut.GetBits(), 64 * 192), 0);
}

TEST(Dither, OutsideTheAreaNothingChanges)
{
    CImage img;
    Gray(img, 32, 32, [](int, int) { return BYTE(100); });
    DitherWorkImage(GrayViewOf(img), RECT{8, 8, 24, 24}, 127, DitherMethod::FloydSteinberg);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (x < 8 || x >= 24 || y < 8 || y >= 24) {
                ASSERT_EQ(img.GetPixelPtr(x, y)[0], 100) << x << "," << y;
            }
}

namespace {

// A gray picture from rows of levels.
void FromRows(CImage& img, const std::vector<std::vector<int>>& rows)
{
    ASSERT_EQ(img.Create(int(rows[0].size()), int(rows.size())), 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            std::memset(img.GetPixelPtr(int(x), int(y)), rows[y][x], 3);
}

std::vector<std::vector<int>> Bits(const CImage& img)
{
    std::vector<std::vector<int>> bits(size_t(img.GetSize().cy), std::vector<int>(size_t(img.GetSize().cx)));
    for (int y = 0; y < img.GetSize().cy; ++y)
        for (int x = 0; x < img.GetSize().cx; ++x)
            bits[size_t(y)][size_t(x)] = img.GetPixelPtr(x, y)[0] == 255;
    return bits;
}

}  // namespace

// Each neighbour's share of one pixel's error, by hand. The source, 64 at
// (1, 0) cut at 128, turns black and passes on an error of 64 levels:
// Floyd-Steinberg 7/16 = 28 to the right, 3/16 = 12 below left, 5/16 = 20
// below, 1/16 = 4 below right; Atkinson 1/8 = 8 to each of its six. A probe
// at one neighbour turns white at 128 - share and stays black one level
// below. Every other neighbour absorbs its share exactly (255 - share:
// white with no error left), and the rest is 255, so that the probe
// receives the source's share and nothing else.
TEST(Dither, EachNeighbourGetsItsShareOfTheError)
{
    struct Case {
        DitherMethod method;
        std::vector<std::pair<int, int>> neighbours;  // (dx, dy) from the source
        std::vector<int> shares;
    } cases[] = {
        {DitherMethod::FloydSteinberg, {{1, 0}, {-1, 1}, {0, 1}, {1, 1}}, {28, 12, 20, 4}},
        {DitherMethod::Atkinson, {{1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {0, 2}}, {8, 8, 8, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        for (size_t probe = 0; probe < c.neighbours.size(); ++probe) {
            for (const int below : {0, 1}) {
                std::vector<std::vector<int>> rows(3, std::vector<int>(4, 255));
                rows[0][1] = 64;
                for (size_t n = 0; n < c.neighbours.size(); ++n)
                    rows[size_t(c.neighbours[n].second)][size_t(1 + c.neighbours[n].first)] = 255 - c.shares[n];
                const auto [dx, dy] = c.neighbours[probe];
                rows[size_t(dy)][size_t(1 + dx)] = 128 - c.shares[probe] - below;
                CImage img;
                FromRows(img, rows);
                DitherWorkImage(GrayViewOf(img), img.GetRect(), 128, c.method);
                EXPECT_EQ(Bits(img)[size_t(dy)][size_t(1 + dx)], below ? 0 : 1)
                    << (c.method == DitherMethod::Atkinson ? "Atkinson" : "Floyd-Steinberg") << ", neighbour (" << dx
                    << ", " << dy << ") at " << rows[size_t(dy)][size_t(1 + dx)];
            }
        }
    }
}

// Floyd-Steinberg's second row runs right to left with the kernel mirrored:
// 64 at its right end is decided first and gives 7/16 = 28 to its left.
TEST(Dither, FloydSteinbergRowsAlternateTheirDirection)
{
    for (const auto& [left, white] : std::vector<std::pair<int, int>>{{100, 1}, {99, 0}}) {
        CImage img;
        FromRows(img, {{255, 255}, {left, 64}});
        DitherWorkImage(GrayViewOf(img), img.GetRect(), 128, DitherMethod::FloydSteinberg);
        EXPECT_EQ(Bits(img), (std::vector<std::vector<int>>{{1, 1}, {white, 0}})) << "left pixel " << left;
    }
}

// Every share at once, truncation of negative errors included, on a picture
// where each plausible slip (two weights swapped, one-way rows, an Atkinson
// neighbour missing or moved) changes the result.
TEST(Dither, AWorkedExampleOfEveryShareAtOnce)
{
    const std::vector<std::vector<int>> picture = {{160, 160, 130, 200}, {130, 30, 120, 90}, {100, 120, 160, 120}};
    const struct {
        DitherMethod method;
        std::vector<std::vector<int>> bits;
    } cases[] = {
        {DitherMethod::FloydSteinberg, {{1, 0, 1, 1}, {1, 0, 0, 0}, {0, 1, 1, 0}}},
        {DitherMethod::Atkinson, {{1, 1, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, 0}}},
    };
    for (const auto& c : cases) {
        CImage img;
        FromRows(img, picture);
        DitherWorkImage(GrayViewOf(img), img.GetRect(), 128, c.method);
        EXPECT_EQ(Bits(img), c.bits) << (c.method == DitherMethod::Atkinson ? "Atkinson" : "Floyd-Steinberg");
    }
}

// Otsu's threshold by hand. Two tones: every cut between them separates
// them equally well, and ties go to the lowest cut, so the threshold is
// one above the darker tone. Paper at 255 with ink at 40 and a gray at
// 120 (one pixel each, two of paper): the cut below 120 gives a
// between-class variance of 1/4 x 3/4 x (40 - 210)^2 = 5418.75, the cut
// above it 1/2 x 1/2 x (80 - 255)^2 = 7656.25, so 120 goes with the ink and
// the threshold is 121. Six pixels 40, 100, 160, 180, 180 and paper at 255
// (mean 152.5): the cuts above 40, 100, 160 and 180 give 1/6 x 5/6 x 135^2
// = 2531.25, 1/3 x 2/3 x 123.75^2 = 3403.1, 1/4 x 105^2 = 2756.25 and
// 5/6 x 1/6 x 123^2 = 2101.25, so the threshold is 101 (the paper's 255
// counts in every class mean above the cut).
TEST(OtsuThreshold, WorkedExamples)
{
    const struct {
        std::vector<int> levels;
        int threshold;
    } cases[] = {
        {{50, 50, 200, 200}, 51},          {{0, 255, 0, 255}, 1},
        {{40, 120, 255, 255}, 121},        {{40, 120, 255, 255, 255, 255, 255, 255}, 121},
        {{10, 11, 12, 250, 251, 252}, 13}, {{40, 100, 160, 180, 180, 255}, 101},
    };
    for (const auto& c : cases) {
        CImage img;
        FromRows(img, {c.levels});
        EXPECT_EQ(OtsuThreshold(GrayViewOf(img), img.GetRect()), c.threshold) << ::testing::PrintToString(c.levels);
    }
}

// Sauvola's rule by hand: T = m * (1 + k * (s / 128 - 1)), white above T.
TEST(Sauvola, TheRuleByHandAtItsBoundaries)
{
    const struct {
        int g;
        std::vector<int> window;
        int k;
        bool white;
        const char* why;
    } cases[] = {
        // m 200, s 0: T = 200 * (1 - 0.25) = 150 exactly.
        {151, {200, 200, 200, 200}, 250, true, "one above T"},
        {150, {200, 200, 200, 200}, 250, false, "at T is not above it"},
        // m 100, s 64 (36 and 164): T = 100 * (1 + 0.5 * (0.5 - 1)) = 75.
        {76, {36, 164}, 500, true, "one above T with s / R = 1/2"},
        {75, {36, 164}, 500, false, "at T with s / R = 1/2"},
        // m 120, s 80 (40 and 200), k 0.001: T = 120 * (1 - 0.001 * 0.375) = 119.955.
        {120, {40, 200}, 1, true, "k in thousandths"},
        {119, {40, 200}, 1, false, "k in thousandths, below"},
        // k 0: T is the mean.
        {101, {0, 200}, 0, true, "k 0, above the mean"},
        {100, {0, 200}, 0, false, "k 0, at the mean"},
        // Black in black: T = 0, and 0 is not above it.
        {0, {0, 0, 0}, 200, false, "flat black stays black"},
        {1, {1, 1, 1}, 200, true, "flat gray turns white"},
        // m 127.5, s 127.5 (0 and 255), k 1: T = 127.5 * 127.5 / 128 = 127.002.
        {128, {0, 255}, 1000, true, "k 1"},
        {127, {0, 255}, 1000, false, "k 1, below"},
    };
    for (const auto& c : cases) {
        long long sum = 0, squares = 0;
        for (const int v : c.window)
            sum += v, squares += v * v;
        EXPECT_EQ(SauvolaWhite(c.g, static_cast<long long>(c.window.size()), sum, squares, c.k), c.white) << c.why;
    }
    // The largest window of the largest picture, every sum at its bound.
    const long long n = 256LL * 256;
    EXPECT_FALSE(SauvolaWhite(127, n, 255 * n / 2, 255 * 255 * n / 2, 1000)) << "0 and 255 half and half";
    EXPECT_TRUE(SauvolaWhite(128, n, 255 * n / 2, 255 * 255 * n / 2, 1000)) << "0 and 255 half and half";
    EXPECT_TRUE(SauvolaWhite(255, n, 255 * n, 255 * 255 * n, 1000));
}

namespace {

// Gray levels row by row into a picture of w x h whose area is the given
// rectangle; the rest is the white of margins.
void Area(CImage& img, int w, int h, const RECT& area, const std::vector<BYTE>& levels)
{
    ASSERT_EQ(img.Create(w, h), 0);
    img.Fill(255);
    size_t i = 0;
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x)
            std::memset(img.GetPixelPtr(x, y), levels.at(i++), 3);
}

std::vector<BYTE> Levels(const CImage& img, const RECT& rc)
{
    std::vector<BYTE> levels;
    for (LONG y = rc.top; y < rc.bottom; ++y)
        for (LONG x = rc.left; x < rc.right; ++x)
            levels.push_back(img.GetPixelPtr(x, y)[0]);
    return levels;
}

// The formula read literally: every window summed pixel by pixel.
std::vector<BYTE> LiteralSauvola(const CImage& img, const RECT& a, const SauvolaParams& p)
{
    std::vector<BYTE> out;
    const int half = p.window / 2;
    for (LONG y = a.top; y < a.bottom; ++y)
        for (LONG x = a.left; x < a.right; ++x) {
            long long n = 0, sum = 0, squares = 0;
            for (LONG v = std::max(a.top, y - half); v <= std::min(a.bottom - 1, y + half); ++v)
                for (LONG u = std::max(a.left, x - half); u <= std::min(a.right - 1, x + half); ++u) {
                    const int g = img.GetPixelPtr(u, v)[0];
                    ++n, sum += g, squares += g * g;
                }
            out.push_back(SauvolaWhite(img.GetPixelPtr(x, y)[0], n, sum, squares, p.kThousandths) ? 255 : 0);
        }
    return out;
}

}  // namespace

// The window is clipped to the area. One row of 60 60 200 in white margins,
// window 3, k 0.5: the first pixel's window is 60 60 (T = 30, white; with
// the margins it would be black), the middle one's 60 60 200 (m 106.67,
// s 65.997, T 80.83: black), the last one's 60 200 (m 130, s 70, T 100.55:
// white).
TEST(Sauvola, AtTheAreasEdgesTheWindowShrinks)
{
    const RECT area{1, 1, 4, 2};
    CImage img;
    Area(img, 5, 3, area, {60, 60, 200});
    SauvolaWorkImage(GrayViewOf(img), area, {3, 500});
    EXPECT_EQ(Levels(img, area), (std::vector<BYTE>{255, 0, 255}));
    const RECT whole = img.GetRect();
    std::vector<BYTE> margins = Levels(img, whole);
    EXPECT_EQ(std::count(margins.begin(), margins.end(), 255), 14) << "the margins stay as they are";
    EXPECT_EQ(img.GetPixelPtr(2, 1)[1], 0) << "every byte of a pixel is set";
}

TEST(Sauvola, SummedTablesEqualTheLiteralFormula)
{
    std::mt19937 random(20261214);
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + int(random() % 70), h = 1 + int(random() % 70);
        const LONG left = LONG(random() % 3), top = LONG(random() % 3);
        const RECT area{left, top, left + w, top + h};
        std::vector<BYTE> levels(size_t(w) * h);
        const int kind = round % 3;  // noise, a lit gradient with text-like dots, low contrast
        for (size_t i = 0; i < levels.size(); ++i) {
            const int x = int(i % w), y = int(i / w);
            levels[i] = kind == 0   ? BYTE(random())
                        : kind == 1 ? BYTE(std::clamp(60 + 2 * x + y - (random() % 9 == 0 ? 50 : 0), 0, 255))
                                    : BYTE(120 + random() % 6);
        }
        const SauvolaParams p{3 + 2 * int(random() % 40), int(random() % 1001)};
        CImage img;
        Area(img, w + 4, h + 4, area, levels);
        const std::vector<BYTE> expected = LiteralSauvola(img, area, p);
        SauvolaWorkImage(GrayViewOf(img), area, p);
        ASSERT_EQ(Levels(img, area), expected) << w << "x" << h << " window " << p.window << " k " << p.kThousandths;
    }
}

TEST(Sauvola, FlatPicturesStripesAndNoArea)
{
    const RECT area{0, 0, 40, 30};
    for (const int level : {1, 127, 255}) {
        CImage img;
        Area(img, 40, 30, area, std::vector<BYTE>(1200, BYTE(level)));
        SauvolaWorkImage(GrayViewOf(img), area, {15, 200});
        EXPECT_EQ(Levels(img, area), std::vector<BYTE>(1200, 255)) << "flat " << level;
    }
    CImage black;
    Area(black, 40, 30, area, std::vector<BYTE>(1200, 0));
    SauvolaWorkImage(GrayViewOf(black), area, {15, 200});
    EXPECT_EQ(Levels(black, area), std::vector<BYTE>(1200, 0));
    // Stripes two pixels wide keep their black and white under any window.
    std::vector<BYTE> stripes(1200);
    for (size_t i = 0; i < stripes.size(); ++i)
        stripes[i] = (i % 40) / 2 % 2 ? 255 : 0;
    for (const int window : {3, 15, 255}) {
        CImage img;
        Area(img, 40, 30, area, stripes);
        SauvolaWorkImage(GrayViewOf(img), area, {window, 200});
        EXPECT_EQ(Levels(img, area), stripes) << "window " << window;
    }
    // A picture all margin: nothing to threshold.
    CImage img;
    Area(img, 8, 8, RECT{0, 0, 8, 8}, std::vector<BYTE>(64, 90));
    SauvolaWorkImage(GrayViewOf(img), RECT{3, 3, 3, 8}, {15, 200});
    SauvolaWorkImage(GrayViewOf(img), RECT{0, 0, 0, 0}, {15, 200});
    EXPECT_EQ(Levels(img, img.GetRect()), std::vector<BYTE>(64, 90));
}

namespace {

// The closing and the quotient read literally, window by window.
std::vector<BYTE> LiteralPaper(CImage& img, const RECT& a, int window)
{
    const int w = a.right - a.left, h = a.bottom - a.top, r = window / 2;
    const auto at = [&](int x, int y) { return int(img.GetPixelPtr(a.left + x, a.top + y)[0]); };
    std::vector<int> lightest(size_t(w) * h), paper(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 0;
            for (int j = std::max(0, y - r); j <= std::min(h - 1, y + r); ++j)
                for (int i = std::max(0, x - r); i <= std::min(w - 1, x + r); ++i)
                    v = std::max(v, at(i, j));
            lightest[size_t(y) * w + x] = v;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 255;
            for (int j = std::max(0, y - r); j <= std::min(h - 1, y + r); ++j)
                for (int i = std::max(0, x - r); i <= std::min(w - 1, x + r); ++i)
                    v = std::min(v, lightest[size_t(j) * w + i]);
            paper[size_t(y) * w + x] = v;
        }
    CImage quotients;
    Area(quotients, w, h, RECT{0, 0, w, h}, std::vector<BYTE>(size_t(w) * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int p = paper[size_t(y) * w + x];
            std::memset(quotients.GetPixelPtr(x, y), p == 0 ? 0 : at(x, y) * 255 / p, 3);
        }
    const int level = OtsuThreshold(GrayViewOf(quotients), quotients.GetRect());
    std::vector<BYTE> out;
    for (const BYTE q : Levels(quotients, quotients.GetRect()))
        out.push_back(q >= level ? 255 : 0);
    return out;
}

}  // namespace

// A row of 200 200 50 200 200 100 100, window 3: the lightest within one
// pixel is 200 everywhere but the last (100), the darkest of those 200 but
// the last two (100). The quotients are 255 but for 50 * 255 / 200 = 63,
// and Otsu cuts between 63 and 255 at 64: the 100s lie in a step of light,
// not ink. Laid out as a row and as a column, for both passes.
TEST(Paper, AWorkedExampleAcrossAStepOfLight)
{
    const std::vector<BYTE> levels{200, 200, 50, 200, 200, 100, 100};
    const std::vector<BYTE> expected{255, 255, 0, 255, 255, 255, 255};
    for (const RECT area : {RECT{2, 1, 9, 2}, RECT{1, 2, 2, 9}}) {
        CImage img;
        Area(img, 11, 11, area, levels);
        EXPECT_EQ(PaperWorkImage(GrayViewOf(img), area, {3}), 64);
        EXPECT_EQ(Levels(img, area), expected) << "area " << area.right - area.left << " wide";
        EXPECT_EQ(img.GetPixelPtr(0, 0)[0], 255) << "margins stay";
    }
}

// A bar of 40 five pixels wide on paper of 200: a window of 3 takes it for
// paper (it turns white), one of 11 sees the paper beside it (40 * 255 /
// 200 = 51: black).
TEST(Paper, MarksWiderThanTheWindowCountAsPaper)
{
    const std::vector<BYTE> levels{200, 200, 200, 40, 40, 40, 40, 40, 200, 200, 200};
    const RECT area{0, 0, 11, 1};
    CImage narrow, wide;
    Area(narrow, 11, 1, area, levels);
    Area(wide, 11, 1, area, levels);
    PaperWorkImage(GrayViewOf(narrow), area, {3});
    EXPECT_EQ(Levels(narrow, area), std::vector<BYTE>(11, 255));
    EXPECT_EQ(PaperWorkImage(GrayViewOf(wide), area, {11}), 52);
    EXPECT_EQ(Levels(wide, area), (std::vector<BYTE>{255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 255}));
}

TEST(Paper, TheSlidingExtremesEqualTheLiteralClosing)
{
    std::mt19937 random(1412);
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + int(random() % 60), h = 1 + int(random() % 60);
        const RECT area{2, 1, 2 + w, 1 + h};
        std::vector<BYTE> levels(size_t(w) * h);
        for (size_t i = 0; i < levels.size(); ++i) {
            const int x = int(i % w), y = int(i / w);
            levels[i] = round % 2
                            ? BYTE(random())
                            : BYTE(std::clamp(220 - 2 * x - (y > x ? 90 : 0) - (random() % 7 == 0 ? 150 : 0), 0, 255));
        }
        const int window = 3 + 2 * int(random() % 40);
        CImage img;
        Area(img, w + 4, h + 3, area, levels);
        const std::vector<BYTE> expected = LiteralPaper(img, area, window);
        PaperWorkImage(GrayViewOf(img), area, {window});
        ASSERT_EQ(Levels(img, area), expected) << w << "x" << h << " window " << window;
    }
}

TEST(Paper, FlatPicturesAndNoArea)
{
    const RECT area{0, 0, 20, 10};
    for (const auto& [level, out] : {std::pair{120, 255}, {255, 255}, {1, 255}, {0, 0}}) {
        CImage img;
        Area(img, 20, 10, area, std::vector<BYTE>(200, BYTE(level)));
        PaperWorkImage(GrayViewOf(img), area, {31});
        EXPECT_EQ(Levels(img, area), std::vector<BYTE>(200, BYTE(out))) << "flat " << level;
    }
    CImage img;
    Area(img, 8, 8, RECT{0, 0, 8, 8}, std::vector<BYTE>(64, 90));
    EXPECT_EQ(PaperWorkImage(GrayViewOf(img), RECT{4, 0, 4, 8}, {31}), kDefaultThreshold);
    EXPECT_EQ(Levels(img, img.GetRect()), std::vector<BYTE>(64, 90));
}

// A gray ramp of 8 x 8 blocks: a block of gray g at level 127 has a white
// pixel for each Bayer entry m with g >= 1 + 4m, that is floor((g - 1) / 4)
// + 1 of its 64 (none at 0, all from 253).
TEST(Dither, BayerOnAGrayRampByHand)
{
    static const BYTE kRamp[] = {0, 1, 4, 5, 127, 128, 252, 253, 255};
    static const int kWhite[] = {0, 1, 1, 2, 32, 32, 63, 64, 64};
    CImage img;
    Gray(img, 72, 8, [](int x, int) { return kRamp[x / 8]; });
    DitherWorkImage(GrayViewOf(img), RECT{0, 0, 72, 8}, 127, DitherMethod::Bayer);
    for (int block = 0; block < 9; ++block) {
        const double share = WhiteShare(img, RECT{block * 8, 0, block * 8 + 8, 8});
        EXPECT_EQ(share * 64, kWhite[block]) << "gray " << int(kRamp[block]);
    }
    // Gray 5: the entries 0 and 1, at (0, 0) and (4, 4) of the block.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(img.GetPixelPtr(24 + x, y)[0], (x == 0 && y == 0) || (x == 4 && y == 4) ? 255 : 0)
                << x << "," << y;

    // The level moves the cut: 127 at level 100 is white for m up to 38.
    Gray(img, 8, 8, [](int, int) { return BYTE(127); });
    DitherWorkImage(GrayViewOf(img), RECT{0, 0, 8, 8}, 100, DitherMethod::Bayer);
    EXPECT_EQ(WhiteShare(img, RECT{0, 0, 8, 8}) * 64, 39);
}

TEST(Dither, BayerKeepsToThePictureNotTheArea)
{
    // Gray 41 is white only where the entry is at most 10; the area starts
    // at column 3, whose entries in row 0 are 40 (x = 3) and 2 (x = 4).
    CImage img;
    Gray(img, 16, 1, [](int, int) { return BYTE(41); });
    DitherWorkImage(GrayViewOf(img), RECT{3, 0, 16, 1}, 127, DitherMethod::Bayer);
    EXPECT_EQ(img.GetPixelPtr(3, 0)[0], 0);
    EXPECT_EQ(img.GetPixelPtr(4, 0)[0], 255);
    EXPECT_EQ(img.GetPixelPtr(2, 0)[0], 41) << "outside the area";
    EXPECT_EQ(img.GetPixelPtr(8, 0)[0], 255) << "entry 0 again at x = 8";
}
