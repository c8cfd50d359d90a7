// Putting a picture on a window or a device context.
#include "image/CImage.h"

#include "platform/core/WinGdi.h"
#include "platform/core/WinUser.h"

namespace {

// The picture fitted into the box, 2 pixels right and down; unscaled when
// the fitted size is the picture's own.
void DrawFitted(HDC hdcPicture, SIZE size, HDC hdc, RECT rcBox)
{
    // FitRect keeps the proportions and centres the result in the box, so a box of another shape
    // keeps uncovered margins, which are not painted here.
    const RECT rcPicture{0, 0, size.cx, size.cy};
    const RECT r = CImage::FitRect(rcPicture, rcBox);
    ::SetStretchBltMode(hdc, COLORONCOLOR);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Compares sizes only, since the position does not matter for choosing the unscaled copy.
    if (w == size.cx && h == size.cy)
        ::BitBlt(hdc, r.left + 2, r.top + 2, w, h, hdcPicture, 0, 0, SRCCOPY);
    else
        ::StretchBlt(hdc, r.left + 2, r.top + 2, w, h, hdcPicture, 0, 0, size.cx, size.cy, SRCCOPY);
}

}  // namespace

void CImage::Draw(HWND hWnd) const
{
    if (!m_bCreated)
        return;
    // A window DC has its origin at the corner of the whole window, frame included. It must be
    // released after drawing.
    HDC hdc = ::GetWindowDC(hWnd);
    RECT rcClient{};
    ::GetClientRect(hWnd, &rcClient);
    DrawFitted(m_hMemDC, m_size, hdc, rcClient);
    ::ReleaseDC(hWnd, hdc);
}

void CImage::DrawToDC(HDC hdc, RECT rcBox) const
{
    if (m_bCreated)
        DrawFitted(m_hMemDC, m_size, hdc, rcBox);
}

void CImage::StretchDraw(HWND hWnd, RECT rcSrc, RECT rcDest) const
{
    // StretchDrawToDC checks this too; testing here avoids fetching a window DC for nothing.
    if (!m_bCreated)
        return;
    HDC hdc = ::GetWindowDC(hWnd);
    StretchDrawToDC(hdc, rcSrc, rcDest);
    ::ReleaseDC(hWnd, hdc);
}

// Unlike DrawToDC, this fills rcDest exactly: no fitting, no centring and no 2-pixel shift, so the
// proportions follow the two rectangles.
void CImage::StretchDrawToDC(HDC hdc, RECT rcSrc, RECT rcDest) const
{
    if (!m_bCreated)
        return;
    ::SetStretchBltMode(hdc, COLORONCOLOR);
    ::StretchBlt(hdc, rcDest.left, rcDest.top, rcDest.right - rcDest.left, rcDest.bottom - rcDest.top, m_hMemDC,
                 rcSrc.left, rcSrc.top, rcSrc.right - rcSrc.left, rcSrc.bottom - rcSrc.top, SRCCOPY);
}
