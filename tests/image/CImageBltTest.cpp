/*
 * Checks the geometry of the plain copy: how FitRect places a picture in a box, how ClipBltRects
 * cuts source and destination together, and which source pixel Blt puts where. The copy tests
 * mostly use a ramp picture whose pixels store their own column and row, so a copied pixel tells
 * where it came from. Destinations are often filled with a marker value first, so that writes
 * outside the expected area show. The last tests use overlapping, very wide and far-off rectangles
 * to probe the bounds and the integer ranges.
 */
#include "image/CImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::string Str(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A picture whose pixel (x, y) holds x in blue/green (16 bits) and y in red.
void MakeRamp(CImage& img, int w, int h)
{
    // Create returns 0 on success. A failed ASSERT leaves only this helper, not the test that
    // called it.
    ASSERT_EQ(img.Create(w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = img.GetPixelPtr(x, y);
            p[0] = static_cast<BYTE>(x);
            // The second byte is needed for columns above 255, as in the 640 and 40000 pixel wide
            // ramps. The row has one byte and would wrap from 256 on.
            p[1] = static_cast<BYTE>(x >> 8);
            p[2] = static_cast<BYTE>(y);
        }
}

int SourceColumn(const CImage& img, int x, int y)
{
    const BYTE* p = img.GetPixelPtr(x, y);
    return p[0] | (p[1] << 8);
}

}  // namespace

// The longer side fills the box and the other is rounded down: 300 × 200 in 256 × 256 gets 256 ×
// 200 / 300 = 170 rows, and half of the remaining 86 puts the top at 43. A very thin picture can
// lose a side altogether: 1 × 1000 gets width 0, and its rectangle is empty at column 128.
TEST(FitRect, KeepsTheAspectRatioCentredInTheBox)
{
    struct Case {
        RECT src, box, expected;
    } cases[] = {
        {{0, 0, 640, 480}, {0, 0, 256, 256}, {0, 32, 256, 224}},
        {{0, 0, 480, 640}, {0, 0, 256, 256}, {32, 0, 224, 256}},
        {{0, 0, 300, 200}, {0, 0, 256, 256}, {0, 43, 256, 213}},
        {{0, 0, 100, 100}, {0, 0, 256, 256}, {0, 0, 256, 256}},
        {{0, 0, 1, 1000}, {0, 0, 256, 256}, {128, 0, 128, 256}},
        {{0, 0, 512, 256}, {0, 0, 256, 256}, {0, 64, 256, 192}},
        {{0, 0, 100, 50}, {0, 0, 256, 256}, {0, 64, 256, 192}},
        {{0, 0, 256, 256}, {0, 0, 256, 256}, {0, 0, 256, 256}},
        {{0, 0, 256, 256}, {0, 0, 300, 200}, {50, 0, 250, 200}},
        {{0, 0, 256, 256}, {5, 5, 105, 55}, {30, 5, 80, 55}},
        // Degenerate sources and boxes give an empty rectangle at the box's corner.
        {{0, 0, 0, 100}, {3, 4, 256, 256}, {3, 4, 3, 4}},
        {{0, 0, 100, 0}, {0, 0, 256, 256}, {0, 0, 0, 0}},
        {{0, 0, 100, 100}, {7, 9, 7, 200}, {7, 9, 7, 9}},
        {{0, 0, 100, 100}, {7, 9, 200, 9}, {7, 9, 7, 9}},
        // Inverted rectangles follow the same steps and come out mirrored.
        {{0, 0, 50, 50}, {0, 0, -100, -100}, {0, 0, -100, -100}},
        {{50, 50, 0, 0}, {0, 0, 256, 256}, {0, 0, 256, 256}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(CImage::FitRect(c.src, c.box)), Str(c.expected))
            << "source " << Str(c.src) << " box " << Str(c.box);
}

// What is cut from one rectangle is cut from the other in proportion. With 200 source columns on
// 100, losing 10 destination columns on the left moves the source start to 20. In the third case
// both sides cut: the source loses 10 at the left, which moves the destination to 10, then the
// destination edge at 100 brings the source right down to 90.
TEST(ClipBltRects, ClipsBothSidesKeepingTheCorrespondence)
{
    struct Case {
        int ws, hs, wd, hd;
        RECT s, d;
        BOOL ok;
        RECT sOut, dOut;
    } cases[] = {
        {100, 100, 100, 100, {0, 0, 100, 100}, {-50, 0, 50, 100}, TRUE, {50, 0, 100, 100}, {0, 0, 50, 100}},
        {200, 100, 100, 100, {0, 0, 200, 100}, {-10, 0, 90, 50}, TRUE, {20, 0, 200, 100}, {0, 0, 90, 50}},
        {100, 100, 100, 100, {-10, -10, 110, 110}, {0, 0, 120, 120}, TRUE, {0, 0, 90, 90}, {10, 10, 100, 100}},
        {100, 100, 100, 100, {100, 0, 0, 100}, {0, 0, 100, 100}, TRUE, {0, 0, 100, 100}, {0, 0, 100, 100}},
        {100, 100, 100, 100, {0, 0, 100, 100}, {100, 0, 200, 100}, FALSE, {}, {}},
        {100, 100, 100, 100, {0, 0, 0, 100}, {0, 0, 100, 100}, FALSE, {}, {}},
        {100, 100, 100, 100, {0, 0, 100, 100}, {0, 5, 100, 5}, FALSE, {}, {}},
        {100, 100, 100, 100, {200, 200, 300, 300}, {0, 0, 100, 100}, FALSE, {}, {}},
    };
    for (const auto& c : cases) {
        RECT s = c.s, d = c.d;
        const BOOL ok = ClipBltRects(c.ws, c.hs, c.wd, c.hd, s, d);
        EXPECT_EQ(ok, c.ok) << Str(c.s) << " -> " << Str(c.d);
        // The rectangles are compared only after success; what they hold after FALSE is left open
        // here.
        if (ok && c.ok) {
            EXPECT_EQ(Str(s), Str(c.sOut)) << Str(c.s) << " -> " << Str(c.d);
            EXPECT_EQ(Str(d), Str(c.dOut)) << Str(c.s) << " -> " << Str(c.d);
        }
    }
}

// The source position advances by a 16.16 step, rounded down, starting at 0 and not at the pixel
// centre. For 640 over 256 the step is 2.5, so the columns run 0, 2, 5, 7. For 3 over 7 the step
// is 28086 / 65536, and column 3 lands at 1.28, which is source column 1.
TEST(Blt, ScaledColumnsFollowTheFixedPointSteps)
{
    struct Case {
        int srcWidth, destWidth;
        std::vector<int> firstColumns;
    } cases[] = {
        {3, 7, {0, 0, 0, 1, 1, 2, 2}},
        {7, 3, {0, 2, 4}},
        {640, 256, {0, 2, 5, 7, 10, 12, 15, 17, 20, 22}},
    };
    for (const auto& c : cases) {
        CImage src, dst;
        MakeRamp(src, c.srcWidth, 1);
        ASSERT_EQ(dst.Create(c.destWidth, 1), 0);
        src.Blt(&dst, src.GetRect(), dst.GetRect());
        for (size_t j = 0; j < c.firstColumns.size(); ++j)
            EXPECT_EQ(SourceColumn(dst, int(j), 0), c.firstColumns[j])
                << c.srcWidth << " over " << c.destWidth << ", column " << j;
    }
}

TEST(Blt, ClippedUnscaledCopyLeavesTheRestUntouched)
{
    CImage src, dst;
    MakeRamp(src, 100, 100);
    ASSERT_EQ(dst.Create(100, 100), 0);
    dst.Fill(0xEE);
    // Fifty columns hang off the left edge, so source column 50 must land in column 0 and columns
    // from 50 on keep the marker.
    src.Blt(&dst, src.GetRect(), RECT{-50, 0, 50, 100});
    for (int y : {0, 57, 99}) {
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(SourceColumn(dst, x, y), x + 50) << x << "," << y;
        EXPECT_EQ(dst.GetPixelPtr(50, y)[0], 0xEE);
        EXPECT_EQ(dst.GetPixelPtr(99, y)[2], 0xEE);
    }
}

TEST(Blt, ClippedScaledCopyStartsAtTheClippedSourceColumn)
{
    CImage src, dst;
    MakeRamp(src, 200, 100);
    ASSERT_EQ(dst.Create(100, 100), 0);
    dst.Fill(0xEE);
    // The 200 columns are spread over 100, of which 10 lie left of the picture. The copy therefore
    // starts at source column 20 and goes on in steps of 2.
    src.Blt(&dst, src.GetRect(), RECT{-10, 0, 90, 50});
    for (int j = 0; j < 90; ++j)
        ASSERT_EQ(SourceColumn(dst, j, 0), 20 + 2 * j) << "column " << j;
    EXPECT_EQ(dst.GetPixelPtr(0, 49)[2], 98) << "row 49 shows source row 98";
    EXPECT_EQ(dst.GetPixelPtr(0, 50)[0], 0xEE);
    EXPECT_EQ(dst.GetPixelPtr(90, 0)[0], 0xEE);
}

TEST(Blt, NothingIsDrawnForEmptyOrOutsideRectangles)
{
    CImage src, dst, empty;
    MakeRamp(src, 10, 10);
    ASSERT_EQ(dst.Create(10, 10), 0);
    dst.Fill(0xEE);
    // In turn: a destination just past the right edge, a source without width, a source without
    // any area, a source picture never created, and a destination picture never created.
    src.Blt(&dst, src.GetRect(), RECT{10, 0, 20, 10});
    src.Blt(&dst, RECT{0, 0, 0, 10}, dst.GetRect());
    src.Blt(&dst, RECT{3, 3, 3, 3}, dst.GetRect());
    empty.Blt(&dst, RECT{0, 0, 10, 10}, dst.GetRect());
    src.Blt(&empty, src.GetRect(), RECT{0, 0, 10, 10});
    // Ten pixels of three bytes make the 30 bytes of a row.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(dst.GetLinePtr(y)[x], 0xEE);
}

TEST(Blt, InvertedRectanglesAreNormalisedNotMirrored)
{
    CImage src, dst;
    MakeRamp(src, 8, 8);
    ASSERT_EQ(dst.Create(8, 8), 0);
    // A mirrored copy would show column 7 - x, and row 4 in place of row 3.
    src.Blt(&dst, RECT{8, 8, 0, 0}, dst.GetRect());
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(SourceColumn(dst, x, 3), x);
    EXPECT_EQ(dst.GetPixelPtr(0, 3)[2], 3);
}

TEST(Blt, ColourKeyLeavesMatchingPixelsUnchanged)
{
    for (bool scaled : {false, true}) {
        CImage src, dst;
        ASSERT_EQ(src.Create(4, 4), 0);
        src.FillColor(10, 20, 30);
        src.GetPixelPtr(1, 1)[0] = 0;  // pure green at (1, 1)
        src.GetPixelPtr(1, 1)[1] = 255;
        src.GetPixelPtr(1, 1)[2] = 0;
        // The low bytes are 0, 255 and 0, which is the green of pixel (1, 1).
        src.SetTransparent(TRUE, 0x100, 0x1FF, 0x200);  // only the low 8 bits count
        const int size = scaled ? 8 : 4;
        ASSERT_EQ(dst.Create(size, size), 0);
        dst.Fill(0x77);
        src.Blt(&dst, src.GetRect(), dst.GetRect());
        // At double size, source pixel (1, 1) covers destination pixels 2 and 3, so (2, 2) is its
        // first.
        const int k = scaled ? 2 : 1;
        EXPECT_EQ(dst.GetPixelPtr(k, k)[1], 0x77) << "keyed pixel, scaled " << scaled;
        EXPECT_EQ(dst.GetPixelPtr(0, 0)[2], 10) << "other pixels are copied, scaled " << scaled;
    }
}

TEST(Blt, HugePanoramaScalesWithoutOverflow)
{
    CImage src, dst;
    MakeRamp(src, 40000, 1);
    ASSERT_EQ(dst.Create(256, 1), 0);
    src.Blt(&dst, src.GetRect(), dst.GetRect());
    // 40000 × 65536 is 2,621,440,000, more than a signed 32-bit integer holds, hence the 64-bit
    // product. The step is 156.25 columns; at column 255 the position passes that limit again and
    // gives source column 39843.
    const long long step = (40000LL << 16) / 256;
    for (int j : {0, 1, 100, 255})
        EXPECT_EQ(SourceColumn(dst, j, 0), int(((j * step) >> 16) & 0xFFFF)) << "column " << j;
}

TEST(Blt, SamePictureStaysInside)
{
    CImage img;
    MakeRamp(img, 16, 16);
    // Source and destination overlap, and the part past column and row 15 must be clipped. Pixel
    // (4, 4) held column 4 before and takes column 0 from the corner.
    img.Blt(&img, RECT{0, 0, 16, 16}, RECT{4, 4, 20, 20});
    EXPECT_EQ(SourceColumn(img, 4, 4), 0);
    // Scaled onto itself and clipped: every pixel afterwards is one of the
    // ramp's own, so nothing was read from outside the picture.
    img.Blt(&img, RECT{0, 0, 16, 16}, RECT{-3, -3, 29, 29});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_TRUE(SourceColumn(img, x, y) < 16 && img.GetPixelPtr(x, y)[2] < 16)
                << "pixel " << x << "," << y << " holds column " << SourceColumn(img, x, y) << ", row "
                << int(img.GetPixelPtr(x, y)[2]);
}

// Far-off rectangles are clipped in 64-bit arithmetic and saturated: no
// overflow, and nothing is drawn where nothing is visible.
TEST(ClipBltRects, FarOffRectanglesNeitherOverflowNorDraw)
{
    // The source lies wholly left of its picture, and one source column stands for almost
    // 2,000,000,000 destination columns. Moving the destination by the three missing columns would
    // leave the 32-bit range.
    RECT s{-3, 0, -2, 1}, d{1000, 0, 2000000000, 1};
    EXPECT_FALSE(ClipBltRects(10, 10, 10, 10, s, d));
    // This destination is 4,000,000,000 wide, so even its width does not fit in 32 bits. The ten
    // visible columns correspond to a tiny fraction of one source column, yet the result must not
    // be empty.
    RECT s2{0, 0, 10, 10}, d2{-2000000000, -2000000000, 2000000000, 2000000000};
    EXPECT_TRUE(ClipBltRects(10, 10, 10, 10, s2, d2));
    EXPECT_EQ(Str(d2), "0,0,10,10");
    EXPECT_EQ(Str(s2), "4,4,6,6") << "the middle of the source, in the clipping's float steps";
    CImage src, dst;
    MakeRamp(src, 10, 10);
    ASSERT_EQ(dst.Create(10, 10), 0);
    dst.Fill(7);
    src.Blt(&dst, RECT{-3, 0, -2, 1}, RECT{1000, 0, 2000000000, 1});
    EXPECT_EQ(dst.GetPixelPtr(9, 0)[0], 7);
    RECT x{0, 0, 1, 1}, y{-2000000000, 0, 2000000000, 1}, z{0, 0, 2000000000, 1};
    // The factor from the first to the last rectangle is 2,000,000,000, so the change on the left
    // comes to -4 × 10^18. That fits in 64 bits but has to be limited before it is stored in a
    // LONG.
    TransferRectChange(x, y, z);
    // Written as a subtraction because 2147483648 does not fit in an int.
    EXPECT_EQ(z.left, -2147483647 - 1) << "saturated";
    EXPECT_EQ(z.right, 2147483647) << "saturated";
}
