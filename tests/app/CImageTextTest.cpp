// Text pictures need real fonts, so they are tested with the desktop running.
#include "image/CImage.h"
#include "platform/core/WinUser.h"
#include "platform/ui/CDC.h"

#include <gtest/gtest.h>

namespace {

// Gives a test its own font and a screen context. The font comes first and is asserted, so when it
// cannot be made m_screen stays null and the test body does not run.
class TextPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_font.CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "IPAPGothic"));
        m_screen = GetDC(nullptr);
    }
    void TearDown() override { ReleaseDC(nullptr, m_screen); }

    CFont m_font;
    HDC m_screen = nullptr;
};

}  // namespace

TEST_F(TextPicture, SizeIsTheTextExtentAndTheBackgroundIsExact)
{
    SetBkColor(m_screen, RGB(1, 2, 3));  // the measuring context's colours play no part
    HGDIOBJ before = GetCurrentObject(m_screen, OBJ_FONT);
    CImage img;
    img.SetTransparent(TRUE, 0, 0, 0);
    img.CreateText(m_screen, &m_font, RGB(10, 200, 30), RGB(250, 0, 0), "ace");

    HGDIOBJ old = SelectObject(m_screen, m_font);
    SIZE extent{};
    // The 3 is the length of "ace". The same font has to be selected here, or the extent would be
    // that of the context's own font and not match the picture.
    ASSERT_TRUE(GetTextExtentPoint32(m_screen, "ace", 3, &extent));
    SelectObject(m_screen, old);
    ASSERT_TRUE(img.IsCreated());
    EXPECT_EQ(img.GetSize().cx, extent.cx);
    EXPECT_EQ(img.GetSize().cy, extent.cy);
    EXPECT_GT(extent.cx, 20);

    EXPECT_EQ(GetCurrentObject(m_screen, OBJ_FONT), before) << "the measuring context has its font back";
    EXPECT_NE(GetCurrentObject(img.GetDC(), OBJ_FONT), static_cast<HGDIOBJ>(m_font))
        << "the picture's context has its font back";
    const BITMAPINFO info = img.GetBitmapInfo();
    EXPECT_EQ(info.bmiHeader.biWidth, extent.cx);

    int glyph = 0;
    for (int y = 0; y < extent.cy; ++y)
        for (int x = 0; x < extent.cx; ++x) {
            const BYTE* p = img.GetPixelPtr(x, y);
            // The bytes of a pixel lie blue, green, red, so RGB(10, 200, 30) is read back as 30,
            // 200, 10.
            const bool background = p[0] == 30 && p[1] == 200 && p[2] == 10;
            glyph += !background;
            // Lower-case letters without ascenders leave the top rows untouched.
            if (y < 3) {
                ASSERT_TRUE(background) << x << "," << y;
            }
            // Glyph pixels lie between the text and the background colour.
            ASSERT_LE(p[0], 30) << x << "," << y;
        }
    EXPECT_GT(glyph, 20) << "the text was drawn";
}

TEST_F(TextPicture, EmptyTextLeavesAnEmptyPicture)
{
    CImage img;
    // A picture exists before the call, so the checks show that empty text drops the old one and
    // does not merely leave a new object empty.
    img.Create(3, 3);
    img.CreateText(m_screen, &m_font, RGB(255, 255, 255), RGB(0, 0, 0), "");
    EXPECT_FALSE(img.IsCreated());
    EXPECT_EQ(img.GetBits(), nullptr);
}

TEST_F(TextPicture, ColourKeyIsOffAfterwards)
{
    CImage img;
    img.SetTransparent(TRUE, 1, 2, 3);
    img.CreateText(m_screen, &m_font, RGB(255, 255, 255), RGB(0, 0, 0), "日本語");
    ASSERT_TRUE(img.IsCreated());
    CImage dst;
    dst.Create(img.GetSize().cx, img.GetSize().cy);
    // With every byte set to 1 beforehand, a 255 in the corner can come from nothing but the copy.
    // The corner lies in the white background, outside the glyphs.
    dst.Fill(1);
    img.Blt(&dst, img.GetRect(), dst.GetRect());
    EXPECT_EQ(dst.GetPixelPtr(0, 0)[0], 255) << "the white background was copied: no key";
}
