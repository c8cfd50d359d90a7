/*
 * Feeds small synthetic pictures through the preview conversion and checks the resulting pixels.
 * Most tests build a source, let MakePreviewImage place it in a 256 × 256 working picture and cut
 * it at a threshold, then look at chosen pixels for pure black or white. The gray value itself is
 * not in the output, so it is inferred from the threshold at which a pixel flips. The last test
 * compares whole pictures byte for byte with a slow reference that repeats the steps after
 * placement: gray, median, turn, cut.
 */
#include "binarize/BinarizePipeline.h"
#include "binarize/WholePicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// The colour is given red first, while the pixels hold blue first. A failed ASSERT leaves only
// this helper, so the calling test would carry on with an unusable picture.
void FillGray(CImage& img, int w, int h, BYTE r, BYTE g, BYTE b)
{
    ASSERT_EQ(img.Create(w, h), 0);
    img.FillColor(r, g, b);
}

bool IsWhite(const CImage& img, int x, int y)
{
    const BYTE* p = img.GetPixelPtr(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

bool IsBlack(const CImage& img, int x, int y)
{
    const BYTE* p = img.GetPixelPtr(x, y);
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

// The gray value of a uniform colour, read back as the smallest threshold
// that leaves the picture black: gray g is white at g and black at g + 1.
int GrayOf(BYTE r, BYTE g, BYTE b)
{
    CImage src, work;
    FillGray(src, 256, 256, r, g, b);
    // Gray 76 is white at thresholds 1 to 76 and first black at 77, so the loop stops with t = 76.
    // The last threshold tried is 256, above any gray.
    for (int t = 0; t <= 255; ++t) {
        EXPECT_EQ(MakePreviewImage(&src, t + 1, FALSE, FALSE, &work), 0);
        if (IsBlack(work, 100, 100))
            return t;
    }
    return 255;
}

}  // namespace

TEST(Pipeline, GrayIsRedThenGreenThenBlueWeightedInDoublesAndTruncated)
{
    // The pure colours show the truncation: 0.3 * 255 = 76.5 gives 76 and 0.59 * 255 = 150.45
    // gives 150. For 128 the weighted doubles add up to just under 128, hence 127.
    struct Case {
        BYTE r, g, b;
        int gray;
    } cases[] = {
        {255, 255, 255, 255}, {100, 100, 100, 100}, {200, 200, 200, 200}, {128, 128, 128, 127}, {1, 1, 1, 0},
        {255, 0, 0, 76},      {0, 255, 0, 150},     {0, 0, 255, 28},      {0, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GrayOf(c.r, c.g, c.b), c.gray) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(Pipeline, SixtySevenGrayLevelsComeOutOneLower)
{
    // Threshold n + 1 ... n: a (n, n, n) picture is white at threshold n exactly when its gray is n.
    CImage src, work;
    ASSERT_EQ(src.Create(256, 256), 0);
    // Column x holds level x, so one picture covers all grays. At 256 × 256 it is not scaled, and
    // column n of the result still belongs to level n.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            std::memset(src.GetPixelPtr(x, y), x, 3);
    std::vector<int> lower;
    // Level 0 is left out because threshold 0 turns everything white and could not show a lower
    // gray.
    for (int n = 1; n < 256; ++n) {
        ASSERT_EQ(MakePreviewImage(&src, n, FALSE, FALSE, &work), 0);
        if (IsBlack(work, n, 10))
            lower.push_back(n);
    }
    EXPECT_EQ(lower.size(), 67u);
    for (int n : {1, 2, 4, 5, 8, 10, 16, 128})
        EXPECT_NE(std::find(lower.begin(), lower.end(), n), lower.end()) << n;
}

TEST(Pipeline, ThresholdEnds)
{
    CImage src, work;
    FillGray(src, 256, 256, 0, 0, 0);
    src.GetPixelPtr(5, 5)[0] = src.GetPixelPtr(5, 5)[1] = src.GetPixelPtr(5, 5)[2] = 255;
    src.GetPixelPtr(6, 5)[0] = src.GetPixelPtr(6, 5)[1] = src.GetPixelPtr(6, 5)[2] = 254;
    ASSERT_EQ(MakePreviewImage(&src, 0, FALSE, FALSE, &work), 0);
    EXPECT_TRUE(IsWhite(work, 0, 0)) << "threshold 0: everything white";
    ASSERT_EQ(MakePreviewImage(&src, 255, FALSE, FALSE, &work), 0);
    EXPECT_TRUE(IsWhite(work, 5, 5));
    EXPECT_TRUE(IsBlack(work, 6, 5)) << "threshold 255 keeps only 255";
}

TEST(Pipeline, PlacementKeepsWhiteMarginsAtEveryThreshold)
{
    CImage src, work;
    // Fitted to 256 wide, the picture is 128 high and centred: (256 - 128) / 2 = 64, so it fills
    // rows 64 to 191.
    FillGray(src, 512, 256, 0, 0, 0);
    for (int t : {0, 127, 255}) {
        ASSERT_EQ(MakePreviewImage(&src, t, FALSE, FALSE, &work), 0);
        EXPECT_TRUE(IsWhite(work, 10, 63)) << t;
        EXPECT_TRUE(IsWhite(work, 10, 192)) << t;
        // At threshold 0 the picture is as white as its margins, so its edge cannot be seen.
        if (t > 0) {
            EXPECT_TRUE(IsBlack(work, 10, 64)) << t;
            EXPECT_TRUE(IsBlack(work, 10, 191)) << t;
        }
    }
}

TEST(Pipeline, SameSizeSourceIsCopiedPixelForPixel)
{
    CImage src, work;
    FillGray(src, 256, 256, 0, 0, 0);
    // Lone white pixels on a diagonal would show a shift by one pixel or any blending of
    // neighbours.
    for (int i = 0; i < 256; i += 3)
        std::memset(src.GetPixelPtr(i, 255 - i), 255, 3);
    ASSERT_EQ(MakePreviewImage(&src, 127, FALSE, FALSE, &work), 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(IsWhite(work, x, y), x + y == 255 && x % 3 == 0) << x << "," << y;
}

TEST(Pipeline, MedianTakesTheFourthLargestFromUnfilteredValues)
{
    CImage src, work;
    FillGray(src, 256, 256, 0, 0, 0);
    std::memset(src.GetPixelPtr(50, 50), 255, 3);  // alone: removed
    // Each of the four has the whole block in its 3 × 3 window, so the fourth largest value is
    // 255. A true median, the fifth largest, would erase the block.
    for (auto [x, y] : {std::pair{100, 100}, {101, 100}, {100, 101}, {101, 101}})
        std::memset(src.GetPixelPtr(x, y), 255, 3);  // a 2 × 2 block
    for (auto [x, y] : {std::pair{150, 150}, {151, 150}, {152, 150}})
        std::memset(src.GetPixelPtr(x, y), 255, 3);  // three in a row
    std::memset(src.GetPixelPtr(0, 0), 255, 3);      // on the frame: never filtered
    ASSERT_EQ(MakePreviewImage(&src, 127, TRUE, FALSE, &work), 0);
    EXPECT_TRUE(IsBlack(work, 50, 50));
    EXPECT_TRUE(IsWhite(work, 100, 100)) << "its window holds four white pixels";
    EXPECT_TRUE(IsBlack(work, 99, 99)) << "one white pixel in its window";
    EXPECT_TRUE(IsBlack(work, 151, 150)) << "three are not enough";
    EXPECT_TRUE(IsWhite(work, 0, 0));
}

TEST(Pipeline, RotationIsAQuarterTurnCounterClockwiseThatDoesNotAccumulate)
{
    CImage src, work;
    FillGray(src, 256, 256, 0, 0, 0);
    for (int x = 0; x < 256; ++x)
        std::memset(src.GetPixelPtr(x, 0), 255, 3);  // top row white
    // The top row alone cannot tell a turn from a swap of x and y, since both send it to the left
    // column. The swap would leave this corner where it is.
    std::memset(src.GetPixelPtr(255, 255), 255, 3);  // bottom-right corner white
    // The second run reuses the same working picture; turning the earlier result again would move
    // the white column to the bottom row.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(MakePreviewImage(&src, 127, FALSE, TRUE, &work), 0);
        for (int y = 0; y < 256; ++y)
            ASSERT_TRUE(IsWhite(work, 0, y)) << "left column, row " << y;
        EXPECT_TRUE(IsBlack(work, 1, 5));
        EXPECT_TRUE(IsWhite(work, 255, 0)) << "bottom-right corner moves to the top-right";
    }
    ASSERT_EQ(MakePreviewImage(&src, 127, FALSE, FALSE, &work), 0);
    EXPECT_TRUE(IsWhite(work, 5, 0)) << "unrotated again";
}

TEST(Pipeline, NothingLoadedGivesBlackWhateverTheSettings)
{
    CImage work;
    // Threshold 0 would turn any picture white, so a black result shows that the cut is not
    // applied without a source.
    ASSERT_EQ(MakePreviewImage(nullptr, 0, TRUE, TRUE, &work), 0);
    ASSERT_EQ(work.GetSize().cx, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_TRUE(IsBlack(work, x, y));
}

TEST(Pipeline, EmptyWorkingPictureIsNeverTouched)
{
    CImage empty;
    EXPECT_EQ(BinarizeWorkImage(&empty, 127, TRUE, TRUE), -1);
    CImage src, work;
    ASSERT_EQ(work.Create(3, 5), 0);
    EXPECT_EQ(BinarizeWorkImage(&work, 127, TRUE, TRUE), -1) << "the turn needs a square picture";
    // This source exists but was never created, and it gives white, unlike the null source, which
    // gives black.
    ASSERT_EQ(MakePreviewImage(&src, 127, FALSE, FALSE, &work), 0) << "an empty source leaves white";
    EXPECT_TRUE(IsWhite(work, 128, 128));
}

namespace {

// The steps written out plainly, one pixel at a time, as a reference.
void ReferenceBinarize(CImage& w, int threshold, bool median, bool rotate)
{
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            BYTE* p = w.GetPixelPtr(x, y);
            // The order of the additions matters: another order can round differently and move a
            // sum across a whole number before truncation.
            double v = ((0.3 * p[2]) + (0.59 * p[1])) + (0.11 * p[0]);
            if (v >= 255.0)
                v = 255.0;
            p[0] = p[1] = p[2] = BYTE(int(v));
        }
    if (median) {
        CImage t;
        // The windows read from a copy, or pixels already filtered would leak into their
        // neighbours' results. The outermost rows and columns have no full window and keep their
        // gray.
        t.Copy(w);
        for (int y = 1; y < 255; ++y)
            for (int x = 1; x < 255; ++x) {
                BYTE win[9];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        win[3 * i + j] = t.GetPixelPtr(x + i - 1, y + j - 1)[0];
                // An insertion sort in ascending order, so win[5] is the fourth largest of the
                // nine.
                for (int i = 1; i < 9; ++i)
                    for (int j = i; j > 0 && win[j - 1] > win[j]; --j)
                        std::swap(win[j - 1], win[j]);
                std::memset(w.GetPixelPtr(x, y), win[5], 3);
            }
    }
    if (rotate) {
        CImage t;
        // The turn writes to places it has yet to read, so it needs a copy as its source.
        t.Copy(w);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                std::memcpy(w.GetPixelPtr(y, 255 - x), t.GetPixelPtr(x, y), 3);
    }
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            BYTE* p = w.GetPixelPtr(x, y);
            std::memset(p, p[2] >= threshold ? 255 : 0, 3);
        }
}

}  // namespace

TEST(Pipeline, MatchesThePlainReferenceOnNoisyPictures)
{
    // A fixed seed repeats the same noise on each run, so a failure can be reproduced.
    std::srand(7);
    for (auto [w, h] : {std::pair{256, 256}, {300, 200}, {97, 311}}) {
        CImage src;
        ASSERT_EQ(src.Create(w, h), 0);
        // Bytes in the left half are pure noise; those in the right half follow a gradient with up
        // to 39 levels of noise, wrapping at 256.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 3 * w; ++x)
                src.GetLinePtr(y)[x] = BYTE(x < 3 * w / 2 ? std::rand() : (x * 3 + y * 5 + std::rand() % 40));
        // Bit 0 of options is the median and bit 1 the turn, so 0 to 3 covers each combination.
        for (int options = 0; options < 4; ++options)
            for (int threshold : {0, 64, 127, 200, 255}) {
                CImage actual, expected;
                ASSERT_EQ(MakePreviewImage(&src, threshold, options & 1, options & 2, &actual), 0);
                // Both sides share the same placement, so a mismatch points to the steps after it.
                ASSERT_EQ(PlaceSourceImage(src, &expected), 0);
                ReferenceBinarize(expected, threshold, options & 1, options & 2);
                // 196608 is 256 * 256 * 3, the whole picture; its rows of 768 bytes need no
                // padding.
                ASSERT_EQ(std::memcmp(actual.GetBits(), expected.GetBits(), 196608), 0)
                    << w << "x" << h << " median " << (options & 1) << " rotate " << (options & 2) << " threshold "
                    << threshold;
            }
    }
}
