// Drawing goes through the window's whole-window DC onto its retained surface,
// which the test reads back.
#include "image/CImage.h"
#include "platform/core/GdiObjects.h"
#include "platform/core/WinGdi.h"
#include "platform/core/WindowRecords.h"

#include <gtest/gtest.h>

namespace {

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    return DefWindowProc(h, m, w, l);
}

// Owns a window for one test and gives access to the pixels drawn on it. The surface belongs to
// the window, so pointers from At must not be used after the destructor has run.
class Window {
public:
    Window(int w, int h)
    {
        // The static initialiser registers the window class once, for the first Window made;
        // registering the same name again would fail.
        static bool registered = [] {
            WNDCLASSEX wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = PlainProc;
            wc.lpszClassName = "DrawTest";
            return RegisterClassEx(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        m_hWnd = CreateWindowEx(0, "DrawTest", "", 0, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
        SetWindowSurfaceSize(m_hWnd, w, h);
    }
    ~Window() { DestroyWindow(m_hWnd); }
    HWND hwnd() const { return m_hWnd; }
    // Three bytes per pixel and no range check: the caller must stay inside the surface.
    const BYTE* At(int x, int y) const { return m_hWnd->surface->Row(y) + 3 * x; }

    // The smallest rectangle holding every non-black surface pixel.
    RECT Painted() const
    {
        // Starts inside out so that the first painted pixel sets all four sides. Right and bottom
        // are exclusive, and if nothing is painted, right stays -1. Black drawing is not seen, so
        // the tests paint with other colours.
        RECT r{1 << 30, 1 << 30, -1, -1};
        for (int y = 0; y < m_hWnd->surface->height; ++y)
            for (int x = 0; x < m_hWnd->surface->width; ++x)
                if (At(x, y)[0] | At(x, y)[1] | At(x, y)[2]) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }

private:
    HWND m_hWnd;
};

std::string Str(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace

TEST(CImageDraw, SameSizeCopiesUnscaledTwoPixelsIn)
{
    Window wnd(40, 30);
    CImage img;
    ASSERT_EQ(img.Create(40, 30), 0);
    img.FillColor(1, 2, 3);
    img.GetPixelPtr(5, 6)[2] = 200;
    // The picture keeps its size and starts at (2, 2), so pixel (5, 6) shows up at (7, 8) and the
    // last two columns and rows fall outside.
    img.Draw(wnd.hwnd());
    EXPECT_EQ(Str(wnd.Painted()), "2,2,40,30") << "clipped by the window's edge";
    EXPECT_EQ(wnd.At(7, 8)[2], 200);
}

TEST(CImageDraw, FitsIntoTheClientArea)
{
    Window wnd(300, 200);
    CImage img;
    ASSERT_EQ(img.Create(256, 256), 0);
    img.Fill(255);
    // The height limits the fit to 200 × 200 with 50 columns on either side; the shift by 2 then
    // gives 52 to 252, and 2 to 202 downwards.
    img.Draw(wnd.hwnd());
    EXPECT_EQ(Str(wnd.Painted()), "52,2,252,200") << "200 × 200 at 52, 2, cut by the bottom edge";
}

TEST(CImageDraw, ToDeviceContexts)
{
    Window wnd(300, 300);
    CImage img;
    ASSERT_EQ(img.Create(256, 256), 0);
    img.Fill(255);
    HDC hdc = GetDC(wnd.hwnd());
    // The rectangle has the picture's own size, so only the shift by 2 shows: 10 becomes 12 and
    // 266 becomes 268.
    img.DrawToDC(hdc, RECT{10, 10, 266, 266});
    EXPECT_EQ(Str(wnd.Painted()), "12,12,268,268");
    EXPECT_EQ(GetStretchBltMode(hdc), COLORONCOLOR) << "the mode is left changed";
    ReleaseDC(wnd.hwnd(), hdc);
}

TEST(CImageDraw, StretchDrawShrinksTheSourceArea)
{
    Window wnd(100, 100);
    CImage img;
    ASSERT_EQ(img.Create(200, 200), 0);
    // Blue and green hold the column and row; the constant red keeps pixel (0, 0) from being
    // black, which Painted would miss.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            img.GetPixelPtr(x, y)[0] = BYTE(x), img.GetPixelPtr(x, y)[1] = BYTE(y), img.GetPixelPtr(x, y)[2] = 1;
    HDC hdc = GetDC(wnd.hwnd());
    // The source rectangle comes first, then the destination. A hundred source pixels on 50 give a
    // step of 2, so pixel 49 shows column 10 + 98 = 108 and row 20 + 98 = 118. The shift by 2 does
    // not apply here.
    img.StretchDrawToDC(hdc, RECT{10, 20, 110, 120}, RECT{0, 0, 50, 50});
    ReleaseDC(wnd.hwnd(), hdc);
    EXPECT_EQ(Str(wnd.Painted()), "0,0,50,50");
    EXPECT_EQ(wnd.At(0, 0)[0], 10);
    EXPECT_EQ(wnd.At(0, 0)[1], 20);
    EXPECT_EQ(wnd.At(49, 49)[0], 108);
    EXPECT_EQ(wnd.At(49, 49)[1], 118);
}

TEST(CImageDraw, EmptyPictureDrawsNothing)
{
    Window wnd(20, 20);
    CImage empty;
    empty.Draw(wnd.hwnd());
    empty.StretchDraw(wnd.hwnd(), RECT{0, 0, 5, 5}, RECT{0, 0, 20, 20});
    EXPECT_EQ(wnd.Painted().right, -1);
}
