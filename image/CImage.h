// The program's one picture type: 24-bit pixels (blue, green, red) in a
// bitmap section, rows stored bottom-up with a stride rounded up to 4 bytes,
// selected into the picture's own memory device context.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

class CFont;
struct ColourKey;

class CImage {
public:
    CImage();
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    short Create(int nWidth, int nHeight);
    void Destroy();
    short Copy(const CImage& src);
    short Assign(const CImage& src);
    short Crop(const CImage& src, RECT rc);

    void Clear();
    void Fill(int nValue);
    void FillColor(int nRed, int nGreen, int nBlue);
    void SetTransparent(BOOL bEnable, int nRed, int nGreen, int nBlue);

    SIZE GetSize() const { return m_size; }
    RECT GetRect() const { return RECT{0, 0, m_size.cx, m_size.cy}; }
    HDC GetDC() const { return m_hMemDC; }
    HDC GetWorkDC() const { return m_hWorkDC; }
    BYTE* GetBits() const { return m_bCreated ? m_pBits : nullptr; }
    BITMAPINFO GetBitmapInfo() const { return m_bmi; }
    BYTE* GetLinePtr(int y) const;
    BYTE* GetPixelPtr(int x, int y) const;
    BOOL IsCreated() const { return m_bCreated != 0; }
    int GetStride() const { return m_nStride; }

    // Drawing to windows (through their whole-window DC) and device contexts.
    void Draw(HWND hWnd) const;
    void DrawToDC(HDC hdc, RECT rcBox) const;
    void StretchDraw(HWND hWnd, RECT rcSrc, RECT rcDest) const;
    void StretchDrawToDC(HDC hdc, RECT rcSrc, RECT rcDest) const;

    // Scaled copies between pictures.
    static RECT FitRect(RECT rcSrc, RECT rcBox);
    void Blt(CImage* pDest, RECT rcSrc, RECT rcDest) const;

    // Blended copies: each destination pixel moves toward its source pixel
    // by nLevel/256 (256 and more: a plain copy), or by the red byte of the
    // mask pixel over it.
    void AlphaBlt(CImage* pDest, RECT rcSrc, RECT rcDest, int nLevel) const;
    void MaskAlphaBlt(CImage* pDest, RECT rcSrc, RECT rcDest, const CImage* pMask, RECT rcMask) const;

    // This picture turned by nAngle degrees (counter-clockwise on screen)
    // about the source point, which lands on the destination point.
    void RotateBlt(CImage* pDest, int nSrcX, int nSrcY, int nDestX, int nDestY, int nAngle) const;

    // Replaces this picture by the text on the background colour, exactly as
    // large as the text's extent in the font (measured on hdcMeasure).
    void CreateText(HDC hdcMeasure, CFont* pFont, COLORREF crBack, COLORREF crText, CString strText);

private:
    void BltPlain(CImage* pDest, const RECT& rcSrc, const RECT& rcDest) const;
    void BltTransparent(CImage* pDest, const RECT& rcSrc, const RECT& rcDest) const;
    void AlphaBltPlain(CImage* pDest, const RECT& rcSrc, const RECT& rcDest, int nLevel) const;
    void AlphaBltTransparent(CImage* pDest, const RECT& rcSrc, const RECT& rcDest, int nLevel) const;
    void MaskAlphaBltPlain(CImage* pDest, const RECT& S, const RECT& D, const CImage& mask, const RECT& M) const;
    void MaskAlphaBltTransparent(CImage* pDest, const RECT& S, const RECT& D, const CImage& mask, const RECT& M) const;
    void RotateBltPlain(CImage* pDest, int nSrcX, int nSrcY, int nDestX, int nDestY, int nAngle) const;
    void RotateBltTransparent(CImage* pDest, int nSrcX, int nSrcY, int nDestX, int nDestY, int nAngle) const;
    ColourKey Key() const;
    void TakeKey(const CImage& src);

    HDC m_hWorkDC;
    HDC m_hMemDC;
    HBITMAP m_hBitmap;
    short m_bCreated;
    int m_nBytes;
    int m_nStride;
    BYTE* m_pBits;
    SIZE m_size;
    int m_nKeyRed;
    int m_nKeyGreen;
    int m_nKeyBlue;
    BOOL m_bTransparent;
    BITMAPINFO m_bmi;
    HGDIOBJ m_hOldBitmap;
};

// Clamps x into 0 … nWidth and y into 0 … nHeight (one past the last pixel is allowed).
void ClampPoint(POINT& pt, int nWidth, int nHeight);

// Carries the change from rcBefore to rcAfter over to rcOther, in proportion.
void TransferRectChange(const RECT& rcBefore, const RECT& rcAfter, RECT& rcOther);

// Clips both rectangles into their pictures, keeping their correspondence.
// FALSE when nothing is left to copy.
BOOL ClipBltRects(int nSrcWidth, int nSrcHeight, int nDestWidth, int nDestHeight, RECT& rcSrc, RECT& rcDest);
