// Contract: a 24-bit bitmap section is zeroed, bottom-up, with rows padded to
// 4 bytes; a memory DC starts with a stock bitmap that SelectObject hands back;
// a bitmap still selected cannot be deleted; stale handles are refused.
#include "platform/core/WinGdi.h"

#include <gtest/gtest.h>

namespace {

BITMAPINFO Info24(LONG w, LONG h)
{
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    return bmi;
}

}  // namespace

TEST(CreateDIBSection, GivesZeroedMemoryOfTheBitmapLayout)
{
    const BITMAPINFO bmi = Info24(5, 2);
    void* bits = nullptr;
    HBITMAP hbm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(hbm, nullptr);
    ASSERT_NE(bits, nullptr);
    const BYTE* p = static_cast<const BYTE*>(bits);
    for (int i = 0; i < 32; ++i)  // stride 16 × 2 rows
        ASSERT_EQ(p[i], 0) << "byte " << i;
    EXPECT_TRUE(DeleteObject(hbm));
    EXPECT_FALSE(DeleteObject(hbm)) << "a deleted handle is stale";
}

TEST(CreateDIBSection, RefusesWhatItDoesNotProvide)
{
    struct Case {
        const char* what;
        BITMAPINFO bmi;
    } cases[] = {
        {"zero width", Info24(0, 1)},
        {"negative height", Info24(1, -1)},
        {"beyond 2 GiB", Info24(30000, 30000)},
        {"8 bits",
         [] {
             auto b = Info24(1, 1);
             b.bmiHeader.biBitCount = 8;
             return b;
         }()},
        {"compressed",
         [] {
             auto b = Info24(1, 1);
             b.bmiHeader.biCompression = 1;
             return b;
         }()},
    };
    for (const auto& c : cases) {
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &c.bmi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
    }
}

TEST(MemoryDC, SelectionSwapsBitmapsAndGuardsDeletion)
{
    const BITMAPINFO bmi = Info24(2, 2);
    void* bits = nullptr;
    HBITMAP hbm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC hdc = CreateCompatibleDC(nullptr);
    ASSERT_NE(hdc, nullptr);

    HGDIOBJ stock = SelectObject(hdc, hbm);
    ASSERT_NE(stock, nullptr) << "a new memory DC holds a stock bitmap";
    EXPECT_FALSE(DeleteObject(hbm)) << "a selected bitmap cannot be deleted";

    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, hbm), nullptr) << "a bitmap lives in one DC at a time";

    EXPECT_EQ(SelectObject(hdc, stock), hbm);
    EXPECT_TRUE(DeleteObject(hbm));
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_FALSE(DeleteDC(hdc)) << "a deleted DC is stale";
    EXPECT_EQ(SelectObject(hdc, stock), nullptr);
}

namespace {

// A memory DC holding a w × h bitmap; pixel (x, y) of a source holds x + 1 in
// blue and y + 1 in green, so that a copied pixel names where it came from.
struct BitmapDC {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    BYTE* bits = nullptr;
    int w, h;
    BitmapDC(int width, int height, bool numbered) : w(width), h(height)
    {
        const BITMAPINFO bmi = Info24(w, h);
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<BYTE*>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                BYTE* px = Pixel(x, y);
                px[0] = numbered ? BYTE(x + 1) : 0;
                px[1] = numbered ? BYTE(y + 1) : 0;
            }
    }
    ~BitmapDC()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    BYTE* Pixel(int x, int y) { return bits + ((3 * w + 3) / 4 * 4) * (h - 1 - y) + 3 * x; }
    // Row y as the source columns its pixels came from ('.' untouched).
    std::string Row(int y)
    {
        std::string s;
        for (int x = 0; x < w; ++x)
            s += Pixel(x, y)[0] ? char('0' + Pixel(x, y)[0] - 1) : '.';
        return s;
    }
    std::string Column(int x)
    {
        std::string s;
        for (int y = 0; y < h; ++y)
            s += Pixel(x, y)[1] ? char('0' + Pixel(x, y)[1] - 1) : '.';
        return s;
    }
};

}  // namespace

// Contract: BitBlt copies the part of the rectangle that lies inside both
// bitmaps, moving both origins together; nothing outside either is read or
// written.
TEST(BitBlt, ClipsAgainstBothBitmapsOnEverySide)
{
    struct Case {
        int x, cx, x1;
        const char* row;  // destination row 0 afterwards
    } cases[] = {
        {0, 4, 0, "0123...."},  {2, 4, 0, "..0123.."}, {0, 5, 2, "23......"}, {-1, 4, 0, "123....."},
        {0, 4, -2, "..01...."}, {6, 4, 0, "......01"}, {7, 9, 3, ".......3"}, {0, 2, 4, "........"},
    };
    for (const auto& c : cases) {
        BitmapDC src(4, 1, true), dst(8, 1, false);
        EXPECT_TRUE(BitBlt(dst.dc, c.x, 0, c.cx, 1, src.dc, c.x1, 0, SRCCOPY));
        EXPECT_EQ(dst.Row(0), c.row) << "x " << c.x << ", cx " << c.cx << ", x1 " << c.x1;
    }
}

// Contract: StretchBlt scales by nearest neighbour; a negative width or
// height on one side mirrors, on both sides it does not.
TEST(StretchBlt, ScalesAndMirrorsBySign)
{
    struct Case {
        int xDest, wDest, xSrc, wSrc;
        const char* row;
    } cases[] = {
        {0, 4, 0, 4, "0123...."},  {0, 8, 0, 4, "00112233"},   {0, 2, 0, 4, "02......"},  {0, 4, 3, -4, "3210...."},
        {3, -4, 0, 4, "3210...."}, {3, -4, 3, -4, "0123...."}, {7, -8, 0, 4, "33221100"}, {-2, 4, 0, 4, "23......"},
    };
    for (const auto& c : cases) {
        BitmapDC src(4, 4, true), dst(8, 4, false);
        EXPECT_TRUE(StretchBlt(dst.dc, c.xDest, 0, c.wDest, 4, src.dc, c.xSrc, 0, c.wSrc, 4, SRCCOPY));
        EXPECT_EQ(dst.Row(0), c.row) << "dest " << c.xDest << "+" << c.wDest << ", src " << c.xSrc << "+" << c.wSrc;
    }
    BitmapDC src(4, 4, true), dst(4, 4, false);
    EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 3, 4, -4, SRCCOPY));
    EXPECT_EQ(dst.Column(0), "3210") << "a negative source height turns the rows";
}
