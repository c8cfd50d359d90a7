// Pictures made from a line of text. Kept apart from the rest of the picture
// class because measuring and drawing text needs the desktop part of the layer.
#include "image/CImage.h"

#include "platform/ui/CDC.h"

void CImage::CreateText(HDC hdcMeasure, CFont* pFont, COLORREF crBack, COLORREF crText, CString strText)
{
    SIZE extent{0, 0};
    {
        CDC measure;
        measure.Attach(hdcMeasure);
        CFont* pOldFont = measure.SelectObject(pFont);
        ::GetTextExtentPoint32(measure.GetSafeHdc(), strText, strText.GetLength(), &extent);
        if (pOldFont)
            measure.SelectObject(pOldFont);
        measure.Detach();
    }
    if (Create(extent.cx, extent.cy) != 0)
        return;
    FillColor(GetRValue(crBack), GetGValue(crBack), GetBValue(crBack));

    CDC dc;
    dc.Attach(GetDC());
    CFont* pOldFont = dc.SelectObject(pFont);
    dc.SetBkColor(crBack);
    dc.SetTextColor(crText);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(0, 0, strText);
    if (pOldFont)
        dc.SelectObject(pOldFont);
    dc.Detach();
}
