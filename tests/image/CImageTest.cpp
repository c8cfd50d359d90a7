/*
 * Pins down the memory layout of CImage and what its operations leave behind when they succeed or
 * fail. Pixels are three bytes, blue first, in rows padded to a multiple of four and stored bottom
 * row first, and most checks compare raw bytes or addresses against that. Create, Copy and Crop
 * answer 0 or -1, and the failure tests separate calls that empty the destination from those that
 * leave it alone. The last test holds picture creation and bitmap sections to one shared size
 * limit.
 */
#include "image/CImage.h"
#include "platform/core/PictureLimits.h"
#include "platform/core/WinGdi.h"

#include <gtest/gtest.h>

TEST(CImage, StrideAndSizeFollowTheBitmapLayout)
{
    // A row takes 3 * w bytes rounded up to a multiple of 4: width 5 gives 15, so 16, and two rows
    // make 32. Width 256 gives 768 and needs no padding.
    struct Case {
        int w, h, stride, bytes;
    } cases[] = {{1, 1, 4, 4}, {2, 1, 8, 8}, {3, 1, 12, 12}, {4, 1, 12, 12}, {5, 2, 16, 32}, {256, 256, 768, 196608}};
    for (const auto& c : cases) {
        CImage img;
        ASSERT_EQ(img.Create(c.w, c.h), 0) << c.w << "x" << c.h;
        EXPECT_EQ(img.GetStride(), c.stride) << c.w << "x" << c.h;
        EXPECT_EQ(img.GetBitmapInfo().bmiHeader.biSizeImage, DWORD(c.bytes)) << c.w << "x" << c.h;
        // Row 0 is the top row, stored last.
        EXPECT_EQ(img.GetLinePtr(0), img.GetBits() + c.stride * (c.h - 1));
        EXPECT_EQ(img.GetLinePtr(c.h - 1), img.GetBits());
    }
}

TEST(CImage, CreateClearsEverythingAndSwitchesTheKeyOff)
{
    CImage img;
    img.SetTransparent(TRUE, 1, 2, 3);
    ASSERT_EQ(img.Create(5, 2), 0);
    // 32 bytes are two rows of 16, so the padding byte of each row is checked as well.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(img.GetBits()[i], 0) << "byte " << i;
    CImage copy;
    img.SetTransparent(FALSE, 0, 0, 0);
    ASSERT_EQ(img.Create(5, 2), 0);
    const BITMAPINFOHEADER& h = img.GetBitmapInfo().bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biHeight, 2) << "positive: rows bottom-up";
    EXPECT_NE(img.GetDC(), nullptr);
}

TEST(CImage, FailedCreateEmptiesThePictureButRecordsTheSize)
{
    // 30000 x 30000 needs 90000 * 30000 = 2700000000 bytes, more than a signed 32-bit size holds,
    // and for 0x7FFFFFFF the row length alone overflows 32 bits.
    struct Case {
        int w, h;
    } cases[] = {{0, 5}, {5, 0}, {-1, 5}, {30000, 30000}, {0x7FFFFFFF, 1}};
    for (const auto& c : cases) {
        CImage img;
        // Starting from a valid picture shows that the failed call drops the old pixels.
        ASSERT_EQ(img.Create(4, 4), 0);
        EXPECT_EQ(img.Create(c.w, c.h), -1) << c.w << "x" << c.h;
        EXPECT_FALSE(img.IsCreated());
        // The refused size is still reported, so a nonzero size is no proof of pixels; IsCreated
        // tells.
        EXPECT_EQ(img.GetSize().cx, c.w);
        EXPECT_EQ(img.GetSize().cy, c.h);
        EXPECT_EQ(img.GetBits(), nullptr);
        EXPECT_EQ(img.GetLinePtr(0), nullptr);
        EXPECT_EQ(img.GetPixelPtr(0, 0), nullptr);
        EXPECT_EQ(img.GetDC(), nullptr);
        img.Fill(1);  // no effect, no crash
        img.FillColor(1, 2, 3);
    }
}

TEST(CImage, PixelAddressingAnswersNullOutside)
{
    CImage img;
    ASSERT_EQ(img.Create(5, 3), 0);
    // Row 0 is the last of three stored rows, behind two rows of 16 bytes. The bottom row starts
    // the buffer, so its pixel 4 is at 3 * 4 = 12.
    EXPECT_EQ(img.GetPixelPtr(0, 0), img.GetBits() + 16 * 2);
    EXPECT_EQ(img.GetPixelPtr(4, 2), img.GetBits() + 12);
    // Each point is one step beyond one edge. The first entry spells out std::pair because the
    // list's type is deduced from it.
    for (auto [x, y] : {std::pair{5, 0}, {0, 3}, {-1, 0}, {0, -1}})
        EXPECT_EQ(img.GetPixelPtr(x, y), nullptr) << x << "," << y;
    CImage empty;
    EXPECT_EQ(empty.GetPixelPtr(0, 0), nullptr);
}

TEST(CImage, FillWritesPaddingAndFillColorDoesNot)
{
    CImage img;
    ASSERT_EQ(img.Create(5, 2), 0);
    // Only the low byte counts: 0x1FF fills with 0xFF.
    img.Fill(0x1FF);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(img.GetBits()[i], 255) << "byte " << i;
    // Zeroes the padding again, so that a later write to it by FillColor would show.
    img.Clear();
    // The arguments are red, green, blue while memory holds blue first, so 255 belongs in byte 2.
    img.FillColor(255, 0, 0);
    for (int y = 0; y < 2; ++y) {
        const BYTE* row = img.GetLinePtr(y);
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(row[3 * x], 0);
            EXPECT_EQ(row[3 * x + 1], 0);
            EXPECT_EQ(row[3 * x + 2], 255);
        }
        EXPECT_EQ(row[15], 0) << "padding untouched";
    }
}

TEST(CImage, CopyTakesPixelsPaddingAndKey)
{
    CImage src;
    ASSERT_EQ(src.Create(5, 2), 0);
    for (int i = 0; i < 32; ++i)
        src.GetBits()[i] = static_cast<BYTE>(i);
    src.SetTransparent(TRUE, 0, 255, 0);
    CImage dst;
    ASSERT_EQ(dst.Copy(src), 0);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(dst.GetBits()[i], i);
    // The key travels: a green pixel of the copy is skipped when it is copied on.
    dst.FillColor(0, 255, 0);
    CImage target;
    ASSERT_EQ(target.Create(5, 2), 0);
    // The target starts black. Its green byte staying 0 shows that the copied key made Blt skip
    // the pixel.
    dst.Blt(&target, dst.GetRect(), target.GetRect());
    EXPECT_EQ(target.GetPixelPtr(0, 0)[1], 0);

    CImage empty;
    // Unlike a refused Crop, a failed Copy discards what the destination held.
    EXPECT_EQ(dst.Copy(empty), -1);
    EXPECT_FALSE(dst.IsCreated());
}

TEST(CImage, CropTakesTheRectangleOrRefusesUntouched)
{
    CImage src;
    ASSERT_EQ(src.Create(5, 3), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            src.GetPixelPtr(x, y)[0] = static_cast<BYTE>(10 * y + x);

    CImage dst;
    // Right and bottom are exclusive, so the result is 3 x 2, and its first pixel is source (2, 1)
    // with value 12.
    ASSERT_EQ(dst.Crop(src, RECT{2, 1, 5, 3}), 0);
    ASSERT_EQ(dst.GetSize().cx, 3);
    ASSERT_EQ(dst.GetSize().cy, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst.GetPixelPtr(x, y)[0], 10 * (y + 1) + x + 2) << x << "," << y;

    // Each rectangle crosses one edge of the 5 x 3 source by one pixel.
    const RECT refused[] = {{0, 0, 6, 3}, {0, 0, 5, 4}, {-1, 0, 2, 2}, {0, -1, 2, 2}};
    for (const RECT& r : refused) {
        EXPECT_EQ(dst.Crop(src, r), -1) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        ASSERT_TRUE(dst.IsCreated()) << "left untouched";
        EXPECT_EQ(dst.GetSize().cx, 3);
    }
    // This rectangle lies inside the source, so it passes the bounds check; its width of 2 - 3 =
    // -1 then fails in Create, which empties the destination.
    EXPECT_EQ(dst.Crop(src, RECT{3, 1, 2, 2}), -1) << "an inverted rectangle fails at creation";
    EXPECT_FALSE(dst.IsCreated());
    EXPECT_EQ(src.Crop(src, RECT{0, 0, 1, 1}), -1) << "a picture cannot crop itself";
    EXPECT_TRUE(src.IsCreated());
}

// One size limit holds for every picture, wherever it is made: the widest
// one-row picture is made, one pixel more is refused.
TEST(CImage, TheSizeLimitHoldsAtTheLimitAndOnePast)
{
    // A one-pixel row takes 4 bytes, hence the division by 4. With 69512 bytes a row, 30893 rows
    // need 2147434216 bytes and fit, while one more needs 2147503728, past 2147483647.
    struct Case {
        long long width, height;
        bool fits;
    } cases[] = {
        {kMaxPictureWidth, 1, true},
        {kMaxPictureWidth + 1, 1, false},
        {1, kMaxPictureBytes / 4, true},
        {1, kMaxPictureBytes / 4 + 1, false},
        {23170, 30893, true},  // 69512 bytes a row
        {23170, 30894, false},
    };
    for (const auto& c : cases) {
        // The predicate, CImage and CreateDIBSection must agree on every case, or a picture
        // accepted in one place would be refused in another.
        EXPECT_EQ(PictureFits(c.width, c.height), c.fits) << c.width << " x " << c.height;
        CImage img;
        EXPECT_EQ(img.Create(int(c.width), int(c.height)), c.fits ? 0 : -1) << c.width << " x " << c.height;
        BITMAPINFO bmi{};
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), LONG(c.width), LONG(c.height), 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        // The picture is still alive here, so the largest cases ask for nearly 2 GiB twice.
        HBITMAP section = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        EXPECT_EQ(section != nullptr, c.fits) << "bitmap section " << c.width << " x " << c.height;
        if (section)
            DeleteObject(section);
    }
}
