// The framework's device context and font objects, and text on device contexts.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/WinGdi.h"

#include <memory>
#include <vector>

// Measures the first c bytes of the text in the device context's font:
// (advance width, ascent + descent).
BOOL GetTextExtentPoint32(HDC hdc, LPCSTR lpString, int c, SIZE* psizl);
// Draws the first c bytes with the top-left of their extent at x, y; in
// OPAQUE mode the extent is filled with the background colour first.
BOOL TextOut(HDC hdc, int x, int y, LPCSTR lpString, int c);
BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon);

class CGdiObject {
public:
    virtual ~CGdiObject();
    BOOL DeleteObject();
    HGDIOBJ m_hObject = nullptr;

protected:
    bool m_bOwned = true;  // false for wrappers of handles owned elsewhere
};

class CFont : public CGdiObject {
public:
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCSTR lpszFacename);
    // nPointSize in tenths of a point, at 96 pixels to the inch.
    BOOL CreatePointFont(int nPointSize, LPCSTR lpszFaceName);
    operator HFONT() const { return m_hObject; }
    // A wrapper that does not own the handle.
    static std::unique_ptr<CFont> FromHandle(HFONT hFont);
};

class CDC {
public:
    virtual ~CDC();
    BOOL Attach(HDC hDC);
    HDC Detach();
    HDC GetSafeHdc() const { return m_hDC; }

    // The previous font, as a wrapper this object keeps until it is destroyed.
    CFont* SelectObject(CFont* pFont);
    COLORREF SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
    COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
    int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
    BOOL TextOut(int x, int y, const CString& str) { return ::TextOut(m_hDC, x, y, str, str.GetLength()); }
    BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

    HDC m_hDC = nullptr;

private:
    std::vector<std::unique_ptr<CFont>> m_previousFonts;
};
