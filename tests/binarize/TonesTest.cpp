// The converter's own tones: a threshold chosen from the picture, and error
// diffusion that keeps the share of white of every gray level.
#include "binarize/Tones.h"
#include "binarize/BinarizePipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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
    const int t = OtsuThreshold(img, img.GetRect());
    EXPECT_GT(t, 50);
    EXPECT_LE(t, 190);
}

TEST(OtsuThreshold, AFlatPictureOrNoAreaGivesTheDefault)
{
    CImage img;
    Gray(img, 256, 256, [](int, int) { return BYTE(90); });
    EXPECT_EQ(OtsuThreshold(img, img.GetRect()), kDefaultThreshold);
    EXPECT_EQ(OtsuThreshold(img, RECT{10, 10, 10, 50}), kDefaultThreshold);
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
        return OtsuThreshold(work, CImage::FitRect(src.GetRect(), work.GetRect()));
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
        DitherWorkImage(&img, img.GetRect(), 128, method);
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
    DitherWorkImage(&copy, copy.GetRect(), 127, DitherMethod::FloydSteinberg);
    EXPECT_EQ(std::memcmp(copy.GetBits(), bw.GetBits(), 64 * 192), 0) << "no error where every pixel is decided";

    Gray(fs, 64, 64, [](int x, int y) { return BYTE(x * 4 + y); });
    at.Copy(fs);
    CImage again;
    again.Copy(fs);
    DitherWorkImage(&fs, fs.GetRect(), 127, DitherMethod::FloydSteinberg);
    DitherWorkImage(&again, again.GetRect(), 127, DitherMethod::FloydSteinberg);
    DitherWorkImage(&at, at.GetRect(), 127, DitherMethod::Atkinson);
    EXPECT_EQ(std::memcmp(fs.GetBits(), again.GetBits(), 64 * 192), 0) << "the same pixels every time";
    EXPECT_NE(std::memcmp(fs.GetBits(), at.GetBits(), 64 * 192), 0);
}

TEST(Dither, OutsideTheAreaNothingChanges)
{
    CImage img;
    Gray(img, 32, 32, [](int, int) { return BYTE(100); });
    DitherWorkImage(&img, RECT{8, 8, 24, 24}, 127, DitherMethod::FloydSteinberg);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (x < 8 || x >= 24 || y < 8 || y >= 24) {
                ASSERT_EQ(img.GetPixelPtr(x, y)[0], 100) << x << "," << y;
            }
}
