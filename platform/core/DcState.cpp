// The drawing state a device context carries: colours, modes, fonts.
#include "platform/core/GdiObjects.h"
#include "platform/core/WinGdi.h"

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    if (!IsLiveDC(hdc))
        return 0xFFFFFFFF;  // CLR_INVALID
    const COLORREF old = hdc->bkColor;
    hdc->bkColor = color;
    return old;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    if (!IsLiveDC(hdc))
        return 0xFFFFFFFF;
    const COLORREF old = hdc->textColor;
    hdc->textColor = color;
    return old;
}

int SetBkMode(HDC hdc, int mode)
{
    if (!IsLiveDC(hdc) || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    const int old = hdc->bkMode;
    hdc->bkMode = mode;
    return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    if (!IsLiveDC(hdc))
        return nullptr;
    return type == OBJ_FONT ? hdc->font : nullptr;
}

// Honours height, weight, italic, underline and face; the width, angles, strike-out, charset, precisions, quality and
// pitch are ignored.
HFONT CreateFont(int cHeight, int, int, int, int cWeight, DWORD bItalic, DWORD bUnderline, DWORD, DWORD, DWORD, DWORD,
                 DWORD, DWORD, LPCSTR pszFaceName)
{
    auto* font = new GdiFont;
    font->height = cHeight;
    font->weight = cWeight > 0 ? cWeight : FW_NORMAL;
    font->italic = bItalic != 0;
    font->underline = bUnderline != 0;
    font->faceName = pszFaceName ? pszFaceName : "";
    return TrackGdiObject(font);
}
