/*
 * Blends small hand-made pictures over others and compares the resulting bytes with values worked
 * out by hand. One group passes a single level to AlphaBlt, another takes the level from a mask
 * picture through MaskAlphaBlt, and both are tried with scaling, clipping and a colour key. The
 * expected numbers fix the rounding as well as the geometry, so a change in the blend arithmetic
 * shows up as a difference of one. TransferRectChange, which carries a change of one rectangle
 * over to another, is checked on its own.
 */
#include "image/CImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Px {
    int b, g, r;
};

// Blends one source pixel over one destination pixel through AlphaBlt.
Px BlendOne(Px s, Px d, int level)
{
    // FillColor takes red, green, blue, but pixels lie in memory as blue, green, red, the order in
    // which Px is declared and read back.
    CImage src, dst;
    src.Create(1, 1);
    dst.Create(1, 1);
    src.FillColor(s.r, s.g, s.b);
    dst.FillColor(d.r, d.g, d.b);
    src.AlphaBlt(&dst, src.GetRect(), dst.GetRect(), level);
    const BYTE* p = dst.GetPixelPtr(0, 0);
    return {p[0], p[1], p[2]};
}

std::vector<BYTE> Bytes(const CImage& img)
{
    // The length is stride times height, so any padding at the end of a row is compared too.
    return std::vector<BYTE>(img.GetBits(), img.GetBits() + img.GetStride() * img.GetSize().cy);
}

}  // namespace

// Rounding goes down, also for negative differences: black over white at 128 is 255 +
// floor(-127.5) = 127, and at level 1 it already drops to 254, while white over black at level 1
// stays 0. Level 255 falls one short of a full copy (254); 256 reaches it. Zero and negative
// levels leave the destination alone.
TEST(AlphaBlt, BlendValues)
{
    struct Case {
        Px s, d;
        int level;
        Px expected;
    } cases[] = {
        {{255, 255, 255}, {0, 0, 0}, 128, {127, 127, 127}}, {{0, 0, 0}, {255, 255, 255}, 128, {127, 127, 127}},
        {{20, 10, 0}, {10, 20, 0}, 128, {14, 15, 0}},       {{0, 0, 0}, {255, 255, 255}, 1, {254, 254, 254}},
        {{255, 255, 255}, {0, 0, 0}, 1, {0, 0, 0}},         {{255, 255, 255}, {0, 0, 0}, 255, {254, 254, 254}},
        {{9, 9, 9}, {200, 100, 50}, 0, {200, 100, 50}},     {{9, 9, 9}, {200, 100, 50}, -5, {200, 100, 50}},
        {{9, 8, 7}, {200, 100, 50}, 256, {9, 8, 7}},
    };
    for (const auto& c : cases) {
        const Px got = BlendOne(c.s, c.d, c.level);
        EXPECT_TRUE(got.b == c.expected.b && got.g == c.expected.g && got.r == c.expected.r)
            << "level " << c.level << ": got " << got.b << "," << got.g << "," << got.r << " expected " << c.expected.b
            << "," << c.expected.g << "," << c.expected.r;
    }
}

TEST(AlphaBlt, AboveTwoFiftyFiveIsExactlyBlt)
{
    CImage src, a, b;
    src.Create(7, 5);
    // 13 is odd, so the byte values do not repeat within 256 bytes and the pixels differ from one
    // another.
    for (int i = 0; i < src.GetStride() * 5; ++i)
        src.GetBits()[i] = BYTE(i * 13);
    // The key is the colour of pixel (2, 2), so the comparison also covers a skipped pixel.
    src.SetTransparent(TRUE, src.GetPixelPtr(2, 2)[2], src.GetPixelPtr(2, 2)[1], src.GetPixelPtr(2, 2)[0]);
    a.Create(11, 9);
    b.Create(11, 9);
    a.Fill(0x44);
    b.Fill(0x44);
    // The rectangle sticks out by two columns on the left and one on the right, so scaling and
    // clipping must agree as well.
    src.AlphaBlt(&a, src.GetRect(), RECT{-2, 1, 12, 8}, 300);
    src.Blt(&b, src.GetRect(), RECT{-2, 1, 12, 8});
    EXPECT_EQ(Bytes(a), Bytes(b));
}

TEST(AlphaBlt, ColourKeyedPixelsAreNotBlended)
{
    CImage src, dst, mask;
    src.Create(2, 1);
    src.FillColor(0, 255, 0);
    // Blue and red are already 0, so the pixel turns black and no longer matches the green key.
    src.GetPixelPtr(1, 0)[1] = 0;  // black
    src.SetTransparent(TRUE, 0, 255, 0);
    dst.Create(2, 1);
    dst.Fill(200);
    src.AlphaBlt(&dst, src.GetRect(), dst.GetRect(), 128);
    // Had the keyed pixel been blended, its green would be 200 + floor(55 × 128 / 256) = 227.
    EXPECT_EQ(dst.GetPixelPtr(0, 0)[1], 200);
    EXPECT_EQ(dst.GetPixelPtr(1, 0)[1], 100);

    mask.Create(2, 1);
    mask.Fill(255);
    dst.Fill(200);
    src.MaskAlphaBlt(&dst, src.GetRect(), dst.GetRect(), &mask, mask.GetRect());
    EXPECT_EQ(dst.GetPixelPtr(0, 0)[1], 200);
    EXPECT_EQ(dst.GetPixelPtr(1, 0)[1], 0) << "200 + floor(-200 × 255 / 256)";
}

// White over black shows the level directly: 255 × 128 / 256 rounds down to 127, and mask level 1
// still gives 0. If blue or green of the mask were read, the 77 there would give 76 in all four
// pixels.
TEST(MaskAlphaBlt, LevelComesFromTheMaskRedByte)
{
    CImage src, dst, mask;
    src.Create(4, 1);
    src.Fill(255);
    dst.Create(4, 1);
    dst.Fill(0);
    mask.Create(4, 1);
    const int levels[] = {0, 1, 128, 255};
    for (int x = 0; x < 4; ++x) {
        mask.GetPixelPtr(x, 0)[2] = BYTE(levels[x]);
        mask.GetPixelPtr(x, 0)[0] = mask.GetPixelPtr(x, 0)[1] = 77;  // only red counts
    }
    src.MaskAlphaBlt(&dst, src.GetRect(), dst.GetRect(), &mask, mask.GetRect());
    const int expected[] = {0, 0, 127, 254};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(dst.GetPixelPtr(x, 0)[1], expected[x]) << "mask level " << levels[x];
}

TEST(MaskAlphaBlt, ScaledMaskHasItsOwnSteps)
{
    CImage src, dst, mask;
    src.Create(8, 8);
    src.Fill(255);
    dst.Create(8, 8);
    dst.Fill(0);
    // The right half is never written; the test relies on Create leaving it zero.
    mask.Create(2, 2);  // left half full, right half none
    mask.GetPixelPtr(0, 0)[2] = mask.GetPixelPtr(0, 1)[2] = 255;
    src.MaskAlphaBlt(&dst, src.GetRect(), dst.GetRect(), &mask, mask.GetRect());
    // Two mask columns over eight pixels advance by a quarter each, so columns 0 to 3 read mask
    // column 0, while the source advances by whole pixels.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(dst.GetPixelPtr(x, 5)[2], x < 4 ? 254 : 0) << "column " << x;
}

TEST(MaskAlphaBlt, ClippingAgainstTheMaskShrinksTheSourceToo)
{
    // The mask covers only the left half of the destination rectangle.
    CImage src, dst, mask;
    src.Create(10, 1);
    for (int x = 0; x < 10; ++x)
        src.GetPixelPtr(x, 0)[2] = BYTE(100 + x);
    dst.Create(10, 1);
    mask.Create(5, 1);
    mask.Fill(255);
    src.MaskAlphaBlt(&dst, src.GetRect(), dst.GetRect(), &mask, RECT{0, 0, 10, 1});
    // If only the destination shrank, ten source columns would be squeezed into five and column 4
    // would show source column 8 (108) instead of 104.
    EXPECT_EQ(dst.GetPixelPtr(4, 0)[2], (104 * 255) >> 8);
    EXPECT_EQ(dst.GetPixelPtr(5, 0)[2], 0) << "no mask there";
}

TEST(TransferRectChange, CarriesTheChangeInProportion)
{
    RECT z{0, 0, 200, 100};
    // The last rectangle is twice as wide as the first, so 10 off each side becomes 20, while the
    // equal heights carry the 5 over unchanged.
    TransferRectChange(RECT{0, 0, 100, 100}, RECT{10, 5, 90, 100}, z);
    EXPECT_EQ(z.left, 20);
    EXPECT_EQ(z.top, 5);
    EXPECT_EQ(z.right, 180);
    EXPECT_EQ(z.bottom, 100);
}

TEST(AlphaBlt, SamePictureStaysInside)
{
    // A flat picture blended with itself at any level stays as it is; a read
    // from outside it would show as another value.
    CImage img, mask;
    img.Create(9, 9);
    img.FillColor(200, 150, 100);
    mask.Create(9, 9);
    mask.FillColor(200, 150, 100);
    img.AlphaBlt(&img, img.GetRect(), RECT{-4, -4, 20, 20}, 100);
    img.MaskAlphaBlt(&img, img.GetRect(), RECT{3, 3, 30, 30}, &img, img.GetRect());
    // Here the destination is also the mask, so its red 200 serves as the level; equal colours
    // have difference 0, and the level does not matter.
    mask.MaskAlphaBlt(&img, mask.GetRect(), img.GetRect(), &img, RECT{-5, 0, 9, 9});
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const BYTE* p = img.GetPixelPtr(x, y);
            EXPECT_TRUE(p[0] == 100 && p[1] == 150 && p[2] == 200)
                << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        }
}
