// The program's one picture type: 24-bit pixels (blue, green, red) in a
// bitmap section, rows stored bottom-up with a stride rounded up to 4 bytes,
// selected into the picture's own memory device context.
#pragma once

#include "platform/core/WinTypes.h"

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

private:
    void BltPlain(CImage* pDest, const RECT& rcSrc, const RECT& rcDest) const;
    void BltTransparent(CImage* pDest, const RECT& rcSrc, const RECT& rcDest) const;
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

// Clips both rectangles into their pictures, keeping their correspondence.
// FALSE when nothing is left to copy.
BOOL ClipBltRects(int nSrcWidth, int nSrcHeight, int nDestWidth, int nDestHeight, RECT& rcSrc, RECT& rcDest);
