/*
 * Copies small pictures through CImage::RotateBlt and checks which source pixel each destination
 * pixel received. The sources carry their own coordinates as colour and the destinations start as
 * 0xEE, so a pixel read back tells either where it came from or that nothing was written there.
 * Expected positions are worked out in the tests, by plain offsets or by 16.16 fixed-point sums.
 * The last test covers the eight picture orientations and the two point mappings that go with
 * them.
 */
#include "image/CImage.h"

#include "image/Orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Pixel (x, y) holds x in blue, y in green and 1 in red; the destination
// starts filled with 0xEE so untouched pixels show.
void Grid(CImage& img, int w, int h)
{
    // A failed ASSERT returns from this helper alone, and the calling test runs on. The macro also
    // needs a function that returns void.
    ASSERT_EQ(img.Create(w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Coordinates must stay below 256 to fit a byte; the largest grid here is 20 x 20.
            BYTE* p = img.GetPixelPtr(x, y);
            p[0] = BYTE(x);
            p[1] = BYTE(y);
            p[2] = 1;
        }
}

// What a destination pixel says about its origin. Grid writes 1 in red, so 0xEE there can only be
// the prefill, and x and y mean something only when untouched is false.
struct Src {
    int x, y;
    bool untouched;
};

Src At(const CImage& img, int x, int y)
{
    const BYTE* p = img.GetPixelPtr(x, y);
    return {p[0], p[1], p[2] == 0xEE};
}

// Returns the whole buffer, row padding included, so two results are equal only if the bytes
// outside the pixels agree too.
std::vector<BYTE> Turned(const CImage& src, int w, int h, int sx, int sy, int dx, int dy, int angle)
{
    CImage dst;
    dst.Create(w, h);
    dst.Fill(0xEE);
    src.RotateBlt(&dst, sx, sy, dx, dy, angle);
    return std::vector<BYTE>(dst.GetBits(), dst.GetBits() + dst.GetStride() * h);
}

}  // namespace

TEST(RotateBlt, ZeroDegreesIsAShiftedCopy)
{
    CImage src, dst;
    Grid(src, 10, 8);
    ASSERT_EQ(dst.Create(12, 12), 0);
    dst.Fill(0xEE);
    src.RotateBlt(&dst, 2, 3, 5, 5, 0);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            // Source point (2, 3) lands on (5, 5), so (3, 2) receives source (0, 0). Columns 0 to
            // 2 would need a negative x and keep the prefill.
            const int x = 2 + j - 5, y = 3 + i - 5;
            const Src s = At(dst, j, i);
            if (x >= 0 && x < 10 && y >= 0 && y < 8)
                ASSERT_TRUE(!s.untouched && s.x == x && s.y == y) << j << "," << i;
            else
                ASSERT_TRUE(s.untouched) << j << "," << i;
        }
}

TEST(RotateBlt, QuarterAndHalfTurnsMoveWholePixels)
{
    CImage src, dst;
    Grid(src, 10, 10);
    ASSERT_EQ(dst.Create(10, 10), 0);
    dst.Fill(0xEE);
    src.RotateBlt(&dst, 5, 5, 5, 5, 90);
    // One step right of the pivot shows the source pixel one step below it, and one step up shows
    // the one to its right: the picture turns counterclockwise.
    EXPECT_EQ(At(dst, 6, 5).x, 5);
    EXPECT_EQ(At(dst, 6, 5).y, 6);
    EXPECT_EQ(At(dst, 5, 4).x, 6);
    EXPECT_EQ(At(dst, 5, 4).y, 5);

    // Without a new fill, pixels left by the quarter turn would pass for written ones.
    dst.Fill(0xEE);
    src.RotateBlt(&dst, 5, 5, 5, 5, 180);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const Src s = At(dst, j, i);
            // The half turn reads source 10 - j, which is 10 for j = 0 and so just outside. Source
            // column 0 and row 0 therefore appear nowhere.
            if (i == 0 || j == 0)
                ASSERT_TRUE(s.untouched) << j << "," << i;
            else
                ASSERT_TRUE(s.x == 10 - j && s.y == 10 - i) << j << "," << i;
        }
}

TEST(RotateBlt, EquivalentAnglesGiveEqualResults)
{
    CImage src;
    Grid(src, 13, 9);
    EXPECT_EQ(Turned(src, 15, 15, 4, 4, 7, 7, 360), Turned(src, 15, 15, 4, 4, 7, 7, 0));
    EXPECT_EQ(Turned(src, 15, 15, 4, 4, 7, 7, -90), Turned(src, 15, 15, 4, 4, 7, 7, 270));
}

TEST(RotateBlt, FortyFiveDegreesFollowsTheFixedPointSteps)
{
    // S, C and Sy are 46340 and Cy is -46340 at 45 degrees.
    CImage src;
    Grid(src, 20, 20);
    const auto out = Turned(src, 20, 20, 10, 10, 10, 10, 45);
    // 65536 times the sine of 45 degrees is 46340.95, so the factor is cut off, not rounded.
    const long long S = 46340, C = 46340, Cy = -46340, Sy = 46340;
    // U0 is 655360 and V0 is -271440, so the top left corner lies above the source. At (10, 10)
    // both sums are 655360, which is 10 * 65536, the pivot itself.
    const long long U0 = 10 * 65536 - C * 10 + S * 10, V0 = 10 * 65536 - S * 10 - C * 10;
    const int stride = 60;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            const long long u = U0 + i * Cy + j * C, v = V0 + i * Sy + j * S;
            // Rows are stored bottom-up, so picture row i starts at 60 * (19 - i).
            const BYTE* p = &out[size_t(stride) * (19 - i) + 3 * j];
            if (u >= 0 && u < 20 * 65536 && v >= 0 && v < 20 * 65536)
                ASSERT_TRUE(p[0] == (u >> 16) && p[1] == (v >> 16)) << j << "," << i;
            else
                ASSERT_EQ(p[2], 0xEE) << j << "," << i;
        }
}

TEST(RotateBlt, PointsAreClampedIntoTheirPictures)
{
    POINT pt{-3, 20};
    // The upper bound is the size itself, not the last index: 20 becomes 10, one past the last
    // row.
    ClampPoint(pt, 10, 10);
    EXPECT_EQ(pt.x, 0);
    EXPECT_EQ(pt.y, 10);
    CImage src;
    Grid(src, 10, 10);
    EXPECT_EQ(Turned(src, 10, 10, -3, 20, 4, 4, 30), Turned(src, 10, 10, 0, 10, 4, 4, 30));
}

TEST(RotateBlt, ColourKeyLeavesTheDestination)
{
    CImage src, dst;
    ASSERT_EQ(src.Create(4, 4), 0);
    src.FillColor(0, 255, 0);
    // The one pixel that differs from the key colour, and so the one that must be copied.
    src.GetPixelPtr(1, 1)[1] = 7;
    src.SetTransparent(TRUE, 0, 255, 0);
    ASSERT_EQ(dst.Create(4, 4), 0);
    dst.Fill(0xEE);
    src.RotateBlt(&dst, 0, 0, 0, 0, 0);
    EXPECT_EQ(dst.GetPixelPtr(0, 0)[1], 0xEE);
    EXPECT_EQ(dst.GetPixelPtr(1, 1)[1], 7);
}

// Column 39999 is 2621374464 in 16.16 fixed point, beyond the 2147483647 a signed 32-bit position
// can hold; the last column that fits is 32767.
TEST(RotateBlt, GiantSourcesDoNotWrapTheFixedPointPositions)
{
    CImage src, dst;
    ASSERT_EQ(src.Create(40000, 1), 0);
    // A byte cannot hold 40000, so the column number is spread over the pixel's three bytes,
    // lowest first.
    for (int x = 0; x < 40000; ++x)
        std::memcpy(src.GetPixelPtr(x, 0), &x, 3);
    ASSERT_EQ(dst.Create(3, 1), 0);
    dst.Fill(0xEE);
    src.RotateBlt(&dst, 39998, 0, 0, 0, 0);
    // Only three bytes are copied in, so the fourth must already be zero.
    int got = 0;
    std::memcpy(&got, dst.GetPixelPtr(1, 0), 3);
    EXPECT_EQ(got, 39999);
    EXPECT_EQ(dst.GetPixelPtr(2, 0)[0], 0xEE) << "column 40000 lies outside";
}

TEST(RotateBlt, EmptyPicturesAndTheSamePicture)
{
    CImage src, empty;
    Grid(src, 6, 6);
    src.RotateBlt(&empty, 0, 0, 0, 0, 10);
    empty.RotateBlt(&src, 0, 0, 0, 0, 10);
    // Onto itself, every pixel afterwards is one of the grid's own: nothing
    // was read from outside the picture.
    src.RotateBlt(&src, 3, 3, 3, 3, 37);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const BYTE* p = src.GetPixelPtr(x, y);
            // Red must still be 1, so a black pixel fails although its blue and green are below 6.
            EXPECT_TRUE(p[0] < 6 && p[1] < 6 && p[2] == 1)
                << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        }
    EXPECT_FALSE(empty.IsCreated()) << "an empty destination stays empty";
}

// Exif's eight orientations by hand on a 3 x 2 picture whose pixels are
// numbered 0 1 2 / 3 4 5 (stored): each upright picture read row by row.
TEST(OrientPicture, EveryOrientationByHand)
{
    CImage stored;
    ASSERT_EQ(stored.Create(3, 2), 0);
    for (int i = 0; i < 6; ++i)
        std::memset(stored.GetPixelPtr(i % 3, i / 3), i, 3);
    // Orientations 5 to 8 swap the sides, hence width 2. Orientation 6 puts the left column, read
    // upwards, in the top row: 3 0, then 4 1, then 5 2.
    const struct {
        int orientation;
        int width;
        std::vector<int> upright;
    } cases[] = {
        {1, 3, {0, 1, 2, 3, 4, 5}}, {2, 3, {2, 1, 0, 5, 4, 3}}, {3, 3, {5, 4, 3, 2, 1, 0}}, {4, 3, {3, 4, 5, 0, 1, 2}},
        {5, 2, {0, 3, 1, 4, 2, 5}}, {6, 2, {3, 0, 4, 1, 5, 2}}, {7, 2, {5, 2, 4, 1, 3, 0}}, {8, 2, {2, 5, 1, 4, 0, 3}},
    };
    for (const auto& c : cases) {
        CImage upright;
        ASSERT_EQ(OrientPicture(stored, c.orientation, &upright), 0);
        ASSERT_EQ(upright.GetSize().cx, c.width) << c.orientation;
        std::vector<int> read;
        // The height is taken from the result, so a wrong one changes the length of the list and
        // fails the comparison.
        for (int v = 0; v < upright.GetSize().cy; ++v)
            for (int u = 0; u < c.width; ++u)
                read.push_back(upright.GetPixelPtr(u, v)[0]);
        EXPECT_EQ(read, c.upright) << "orientation " << c.orientation;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // Both calls take the stored size, 3 x 2, even where the upright picture is 2 x 3.
                const StoredPoint up = UprightPointOf(c.orientation, x, y, 3, 2);
                const StoredPoint back = StoredPointOf(c.orientation, up.x, up.y, 3, 2);
                EXPECT_TRUE(back.x == x && back.y == y) << "the inverse, orientation " << c.orientation;
            }
    }
}
