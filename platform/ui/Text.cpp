// Fonts and text on the bitmaps behind device contexts, drawn with QPainter.
#include "platform/core/GdiObjects.h"
#include "platform/ui/CDC.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

// A dead context, or one with no font selected, gets StockFont(), so both callers have some font
// to measure and draw with.
QFont QtFontOf(HDC hdc)
{
    const auto* f = static_cast<const GdiFont*>(IsLiveDC(hdc) && hdc->font ? hdc->font : StockFont());
    QFont font(QString::fromUtf8(f->faceName.c_str()));
    font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(f->weight, 100, 900)));
    font.setItalic(f->italic);
    font.setUnderline(f->underline);
    if (f->height < 0) {
        font.setPixelSize(-f->height);
    } else if (f->height > 0) {
        // A cell height: the em size that gives it.
        font.setPixelSize(f->height);
        // The font is first measured at the wanted height, then scaled by the ratio: height 20
        // with a measured cell of 25 gives 20 * 20 / 25 = 16 pixels. The floor of 1 is there
        // because Qt refuses a pixel size of 0.
        const QFontMetrics fm(font);
        const int cell = fm.ascent() + fm.descent();
        if (cell > 0)
            font.setPixelSize(std::max(1, f->height * f->height / cell));
    } else {
        font.setPixelSize(12);
    }
    return font;
}

QColor QtColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Turns a bottom-up bitmap top-down in place (and back): QPainter then draws
// on the memory itself, without a transform that would change the rendering.
void SwapRows(GdiBitmap* bmp)
{
    std::vector<BYTE> tmp(static_cast<size_t>(bmp->stride));
    // With an odd height the middle row stays where it is, and a height of 0 or 1 moves nothing.
    for (int top = 0, bottom = bmp->height - 1; top < bottom; ++top, --bottom) {
        BYTE* a = bmp->bits + static_cast<ptrdiff_t>(bmp->stride) * top;
        BYTE* b = bmp->bits + static_cast<ptrdiff_t>(bmp->stride) * bottom;
        std::memcpy(tmp.data(), a, tmp.size());
        std::memcpy(a, b, tmp.size());
        std::memcpy(b, tmp.data(), tmp.size());
    }
}

}  // namespace

BOOL GetTextExtentPoint32(HDC hdc, LPCSTR lpString, int c, SIZE* psizl)
{
    // c counts bytes, not characters. A negative c is refused because fromUtf8 would read -1 as
    // "up to the terminator"; a null string passes only with c = 0.
    if (!IsLiveDC(hdc) || !psizl || c < 0 || (!lpString && c > 0))
        return FALSE;
    const QFontMetrics fm(QtFontOf(hdc));
    psizl->cx = fm.horizontalAdvance(QString::fromUtf8(lpString, c));
    psizl->cy = fm.ascent() + fm.descent();
    return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR lpString, int c)
{
    if (!IsLiveDC(hdc) || c < 0 || (!lpString && c > 0))
        return FALSE;
    GdiBitmap* bmp = hdc->bitmap;
    if (!bmp || !bmp->bits)
        return FALSE;
    const QString text = QString::fromUtf8(lpString, c);
    const QFont font = QtFontOf(hdc);
    const QFontMetrics fm(font);

    // The two swaps must stay paired around the block: QImage wraps the bits without copying them,
    // and the painter has to end before the rows go back.
    SwapRows(bmp);
    {
        QImage image(bmp->bits, bmp->width, bmp->height, bmp->stride, QImage::Format_BGR888);
        QPainter painter(&image);
        if (hdc->bkMode == OPAQUE)
            painter.fillRect(x, y, fm.horizontalAdvance(text), fm.ascent() + fm.descent(), QtColor(hdc->bkColor));
        painter.setFont(font);
        painter.setPen(QtColor(hdc->textColor));
        // y is the top of the cell, but drawText wants the baseline, so the ascent is added.
        painter.drawText(x, y + fm.ascent(), text);
    }
    SwapRows(bmp);
    return TRUE;
}

CGdiObject::~CGdiObject()
{
    if (m_bOwned)
        DeleteObject();
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    const BOOL ok = ::DeleteObject(m_hObject);
    // Clearing the handle keeps the destructor from deleting it a second time.
    m_hObject = nullptr;
    return ok;
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCSTR lpszFacename)
{
    DeleteObject();
    m_hObject = ::CreateFont(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                             nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename);
    return m_hObject != nullptr;
}

BOOL CFont::CreatePointFont(int nPointSize, LPCSTR lpszFaceName)
{
    // Tenths of a point to pixels at 96 per inch, rounded: 90 gives (864 + 36) / 72 = 12, passed
    // on as -12 so that QtFontOf takes it as an em size.
    const int pixels = (nPointSize * 96 / 10 + 36) / 72;
    return CreateFont(-pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, lpszFaceName);
}

std::unique_ptr<CFont> CFont::FromHandle(HFONT hFont)
{
    auto font = std::make_unique<CFont>();
    font->m_hObject = hFont;
    // The wrapper only borrows the handle, so its destructor leaves the font alone.
    font->m_bOwned = false;
    return font;
}

CDC::~CDC() = default;

BOOL CDC::Attach(HDC hDC)
{
    // Holds one context at a time: a second Attach fails until Detach has cleared the first.
    if (m_hDC || !hDC)
        return FALSE;
    m_hDC = hDC;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC hDC = m_hDC;
    m_hDC = nullptr;
    return hDC;
}

CFont* CDC::SelectObject(CFont* pFont)
{
    HGDIOBJ old = pFont ? ::SelectObject(m_hDC, pFont->m_hObject) : nullptr;
    if (!old)
        return nullptr;
    // The wrapper of the previous font stays in the list, so the returned pointer outlives this
    // call.
    m_previousFonts.push_back(CFont::FromHandle(old));
    return m_previousFonts.back().get();
}
