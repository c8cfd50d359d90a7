// Painting: the paint context of a window, icons drawn into a context and
// the sizes of icons.
#include "platform/ui/CPaintDC.h"

#include "QtWindows.h"

#include <QImage>
#include <QPixmap>

// Icon sizes in pixels, square in both kinds; any other index gives 0.
int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}

// The 32-pixel image is written directly into the context's bitmap, so the change is in memory
// only and no repaint is asked for here.
BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon)
{
    if (!IsLiveDC(hDC) || !hDC->bitmap || !hIcon)
        return FALSE;
    const QImage image = IconPixmap(hIcon, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    GdiBitmap* target = hDC->bitmap;
    for (int row = 0; row < image.height(); ++row)
        for (int col = 0; col < image.width(); ++col) {
            const QRgb c = image.pixel(col, row);
            const int tx = x + col, ty = y + row;
            // Checked before the row address is formed, so a partly outside icon never writes
            // beyond the bitmap.
            if (qAlpha(c) == 0 || tx < 0 || ty < 0 || tx >= target->width || ty >= target->height)
                continue;
            // Three bytes per pixel in blue, green, red order; alpha is not stored.
            BYTE* p = target->Row(ty) + 3 * tx;
            p[0] = static_cast<BYTE>(qBlue(c));
            p[1] = static_cast<BYTE>(qGreen(c));
            p[2] = static_cast<BYTE>(qRed(c));
        }
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr)
{
    // The client rectangle starts at 0, 0, so right and bottom are the width and height of the new
    // surface.
    if (IsWindow(m_hWnd) && !m_hWnd->surface) {
        RECT rc{};
        ::GetClientRect(m_hWnd, &rc);
        SetWindowSurfaceSize(m_hWnd, rc.right, rc.bottom);
    }
    m_hDC = GetDC(m_hWnd);
}

// Gives back the context taken in the constructor, so the object's scope bounds the painting.
CPaintDC::~CPaintDC()
{
    ReleaseDC(m_hWnd, m_hDC);
}
