// Gray pictures of one byte a pixel. The converter works in a CGrayPlane,
// a third of the memory of a 24-bit CImage (whose fresh pages are much of a
// small photo's cost); code that reads or writes either kind of picture
// takes a GrayView.
#pragma once

#include "platform/core/WinTypes.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

class CImage;

// The gray level of each pixel of a picture: the plane's bytes, or the first
// of the three bytes of a CImage's pixels (whose three are equal once gray).
// Writing through it sets every byte of a pixel.
struct GrayView {
    BYTE* top = nullptr;          // pixel (0, 0)
    std::ptrdiff_t lineStep = 0;  // from a row to the one below it, whichever way rows lie in memory
    int pixelStep = 0;            // 1 or 3
    SIZE size{0, 0};

    bool IsEmpty() const { return top == nullptr; }
    BYTE* Line(int y) const { return top + y * lineStep; }
    BYTE* Pixel(int x, int y) const { return Line(y) + static_cast<std::ptrdiff_t>(x) * pixelStep; }
    RECT Rect() const { return RECT{0, 0, size.cx, size.cy}; }
};

// An empty view when the picture is not created.
GrayView GrayViewOf(const CImage& image);

// Sets every byte of a gray pixel: one in a plane, three in a CImage.
template <int Step>
void PutGray(BYTE* p, BYTE value)
{
    p[0] = value;
    if constexpr (Step == 3)
        p[1] = p[2] = value;
}

// Calls f with the view's pixel step as a compile-time constant
// (std::integral_constant<int, 1> or <int, 3>), so that a pass over the
// pixels is made for each kind of picture and runs as fast in both.
template <class F>
decltype(auto) WithPixelStep(const GrayView& view, F&& f)
{
    if (view.pixelStep == 1)
        return f(std::integral_constant<int, 1>{});
    return f(std::integral_constant<int, 3>{});
}

class CGrayPlane {
public:
    // The pixels are left as the memory was: callers fill every one. -1 when
    // there is no memory for them.
    short Create(int nWidth, int nHeight);
    bool IsCreated() const { return m_pBits != nullptr; }
    SIZE GetSize() const { return m_size; }
    RECT GetRect() const { return RECT{0, 0, m_size.cx, m_size.cy}; }
    BYTE* GetLinePtr(int y) const { return m_pBits.get() + static_cast<std::ptrdiff_t>(y) * m_size.cx; }
    BYTE* GetPixelPtr(int x, int y) const { return GetLinePtr(y) + x; }
    GrayView View() const;
    // A copy of another plane's pixels at its size; -1 as Create (this one is
    // then empty).
    short Copy(const CGrayPlane& source);
    void Destroy();

private:
    struct Free {
        void operator()(BYTE* p) const { std::free(p); }
    };
    std::unique_ptr<BYTE[], Free> m_pBits;
    SIZE m_size{0, 0};
};

// Makes pImage a 24-bit picture of the view's size whose pixels show its
// gray levels (three equal bytes each), for what takes a CImage (the screen,
// the picture class's writers). -1 when the view is empty or pImage cannot
// be created.
short GrayToImage(const GrayView& gray, CImage* pImage);
