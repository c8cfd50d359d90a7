/*
 * Makes, frees, copies and fills the pixel memory of a picture. Create first discards the old
 * picture, and Copy and Crop both build on it before they bring over the colour key and the rows.
 * m_bCreated guards the rest: while it is 0, fills do nothing and pixel addresses come back null.
 * Callers count rows from the top, and GetLinePtr alone turns that into the bottom-up order in
 * memory.
 */
#include "image/CImage.h"

#include "image/CImageWorkWindow.h"
#include "image/ScaledCopy.h"
#include "platform/core/PictureLimits.h"
#include "platform/core/WinGdi.h"

#include <climits>
#include <cstring>

CImage::CImage()
    : m_hWorkDC(nullptr),
      m_hMemDC(nullptr),
      m_hBitmap(nullptr),
      m_bCreated(0),
      m_nBytes(0),
      m_nStride(0),
      m_pBits(nullptr),
      m_size{0, 0},
      m_nKeyRed(0),
      m_nKeyGreen(0),
      m_nKeyBlue(0),
      m_bTransparent(FALSE),
      m_bmi{},
      m_hOldBitmap(nullptr)
{
}

CImage::~CImage()
{
    Destroy();
}

short CImage::Create(int nWidth, int nHeight)
{
    Destroy();
    m_size.cx = nWidth;
    m_size.cy = nHeight;
    // The byte count must fit m_nBytes; a larger picture is refused, not wrapped.
    if (!PictureFits(nWidth, nHeight))
        return -1;

    m_hWorkDC = theWorkWindow.GetDC();
    std::memset(&m_bmi.bmiHeader, 0, sizeof(BITMAPINFOHEADER));
    m_bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    m_bmi.bmiHeader.biWidth = nWidth;
    // A positive height makes the section bottom-up, which GetLinePtr relies on.
    m_bmi.bmiHeader.biHeight = nHeight;
    m_bmi.bmiHeader.biPlanes = 1;
    m_bmi.bmiHeader.biBitCount = 24;
    m_bmi.bmiHeader.biCompression = BI_RGB;

    void* pBits = nullptr;
    m_hBitmap = ::CreateDIBSection(m_hWorkDC, &m_bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    if (!m_hBitmap)
        return -1;
    m_pBits = static_cast<BYTE*>(pBits);
    m_hMemDC = ::CreateCompatibleDC(m_hWorkDC);
    // The bitmap that was in the DC is kept, because Destroy must select it back before it can
    // delete ours.
    m_hOldBitmap = ::SelectObject(m_hMemDC, m_hBitmap);

    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16.
    m_nStride = static_cast<int>(PictureRowBytes(nWidth));
    m_nBytes = m_nStride * nHeight;
    m_bmi.bmiHeader.biSizeImage = static_cast<DWORD>(m_nBytes);
    m_bCreated = 1;
    m_bTransparent = FALSE;
    // The new picture is black with zero padding: a bitmap section's memory
    // arrives zeroed, so no clearing pass touches every page of a large one.
    return 0;
}

void CImage::Destroy()
{
    // m_hWorkDC is only borrowed from theWorkWindow, which all pictures share, so it is not
    // released here.
    if (!m_bCreated)
        return;
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back in
    // first.
    if (m_hOldBitmap)
        ::SelectObject(m_hMemDC, m_hOldBitmap);
    if (m_hBitmap)
        ::DeleteObject(m_hBitmap);
    if (m_hMemDC)
        ::DeleteDC(m_hMemDC);
    m_hOldBitmap = nullptr;
    m_hBitmap = nullptr;
    m_hMemDC = nullptr;
    m_pBits = nullptr;
    m_bCreated = 0;
}

void CImage::TakeKey(const CImage& src)
{
    m_bTransparent = src.m_bTransparent;
    m_nKeyRed = src.m_nKeyRed;
    m_nKeyGreen = src.m_nKeyGreen;
    m_nKeyBlue = src.m_nKeyBlue;
}

short CImage::Copy(const CImage& src)
{
    // Create would destroy the source before it was read, so copying onto itself must stop here.
    if (&src == this)
        return m_bCreated ? 0 : -1;
    if (!src.m_bCreated) {
        Destroy();
        return -1;
    }
    if (Create(src.m_size.cx, src.m_size.cy) != 0)
        return -1;
    // Must follow Create, which resets m_bTransparent.
    TakeKey(src);
    // Equal sizes give equal strides, so one copy covers all rows and their padding.
    std::memcpy(m_pBits, src.m_pBits, static_cast<size_t>(m_nBytes));
    return 0;
}

short CImage::Assign(const CImage& src)
{
    return Copy(src);
}

short CImage::Crop(const CImage& src, RECT rc)
{
    // A rectangle reaching outside the source is refused before anything changes.
    if (src.m_size.cx < rc.right || src.m_size.cy < rc.bottom || rc.left < 0 || rc.top < 0 || &src == this)
        return -1;
    if (!src.m_bCreated) {
        Destroy();
        return -1;
    }
    if (Create(rc.right - rc.left, rc.bottom - rc.top) != 0)
        return -1;
    TakeKey(src);
    // Pixels only, without padding: the two strides usually differ, so rows are copied one at a
    // time.
    const size_t rowBytes = 3 * static_cast<size_t>(m_size.cx);
    for (int i = 0; i < m_size.cy; ++i)
        std::memcpy(GetLinePtr(i), src.GetPixelPtr(rc.left, rc.top + i), rowBytes);
    return 0;
}

void CImage::Clear()
{
    if (m_bCreated)
        std::memset(m_pBits, 0, static_cast<size_t>(m_nBytes));
}

void CImage::Fill(int nValue)
{
    // Only the low byte counts, so 256 fills with 0; all three colours get the same value.
    if (m_bCreated)
        std::memset(m_pBits, nValue & 0xFF, static_cast<size_t>(m_nBytes));
}

void CImage::FillColor(int nRed, int nGreen, int nBlue)
{
    if (!m_bCreated)
        return;
    for (int y = 0; y < m_size.cy; ++y) {
        BYTE* p = GetLinePtr(y);
        for (int x = 0; x < m_size.cx; ++x, p += 3) {
            p[0] = static_cast<BYTE>(nBlue);
            p[1] = static_cast<BYTE>(nGreen);
            p[2] = static_cast<BYTE>(nRed);
        }
    }
}

ColourKey CImage::Key() const
{
    return ColourKey{static_cast<BYTE>(m_nKeyBlue), static_cast<BYTE>(m_nKeyGreen), static_cast<BYTE>(m_nKeyRed)};
}

void CImage::SetTransparent(BOOL bEnable, int nRed, int nGreen, int nBlue)
{
    // Only records the key; the copying methods later skip source pixels that match it.
    m_bTransparent = bEnable;
    m_nKeyRed = nRed;
    m_nKeyGreen = nGreen;
    m_nKeyBlue = nBlue;
}

BYTE* CImage::GetLinePtr(int y) const
{
    if (!m_bCreated || y < 0 || y >= m_size.cy)
        return nullptr;
    // With 10 rows, y = 0 lies 9 strides into the memory and y = 9 at its start.
    return m_pBits + static_cast<std::ptrdiff_t>(m_nStride) * (m_size.cy - 1 - y);
}

BYTE* CImage::GetPixelPtr(int x, int y) const
{
    if (x < 0 || x >= m_size.cx)
        return nullptr;
    BYTE* row = GetLinePtr(y);
    return row ? row + 3 * static_cast<std::ptrdiff_t>(x) : nullptr;
}
