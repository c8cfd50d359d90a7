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
        {"8 bits", [] { auto b = Info24(1, 1); b.bmiHeader.biBitCount = 8; return b; }()},
        {"compressed", [] { auto b = Info24(1, 1); b.bmiHeader.biCompression = 1; return b; }()},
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
