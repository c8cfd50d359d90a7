#include "controls/CPreviewButton.h"

#include <algorithm>

CPreviewButton::CPreviewButton() : m_bImageReady(FALSE)
{
}

CPreviewButton::~CPreviewButton()
{
    m_image.Destroy();
}

const AFX_MSGMAP* CPreviewButton::GetMessageMap() const
{
    static const AFX_MSGMAP map{CButton::GetMessageMap(), nullptr, 0};
    return &map;
}

void CPreviewButton::DrawItem(LPDRAWITEMSTRUCT)
{
    CSingleLock lock(&m_critSection);
    lock.Lock(INFINITE);
    RECT rc{};
    GetClientRect(&rc);
    // Kept at the client area's size, so that the picture is never scaled on
    // its way to the screen; a picture set before the first paint shows now.
    if (!m_bImageReady || m_image.GetSize().cx != rc.right - rc.left || m_image.GetSize().cy != rc.bottom - rc.top) {
        m_image.Create(rc.right - rc.left, rc.bottom - rc.top);
        m_bImageReady = TRUE;
        Render();
    }
    m_image.Draw(m_hWnd);
}

void CPreviewButton::Render()
{
    if (!m_source.IsCreated()) {
        m_image.FillColor(0, 0, 0);
        return;
    }
    const SIZE srcSize = m_source.GetSize();
    const SIZE size = m_image.GetSize();
    const RECT rcSrc{0, 0, srcSize.cx, srcSize.cy};
    RECT rcDest{0, 0, size.cx, size.cy};
    if (!m_bStretch && srcSize.cx <= size.cx && srcSize.cy <= size.cy) {
        // Every pixel at 1:1, centred in the control on a gray that is
        // neither of the picture's colours, so that its edges show. The
        // copy lands 2 pixels right and down of the control's corner.
        m_image.FillColor(128, 128, 128);
        const int x = std::max(0, (size.cx - srcSize.cx) / 2 - 2), y = std::max(0, (size.cy - srcSize.cy) / 2 - 2);
        rcDest = RECT{x, y, x + srcSize.cx, y + srcSize.cy};
    } else if (!m_bStretch) {
        rcDest = CImage::FitRect(rcSrc, rcDest);
    }
    m_source.Blt(&m_image, rcSrc, rcDest);
}

void CPreviewButton::SetImage(const CImage* pSrc, BOOL bStretch)
{
    {
        CSingleLock lock(&m_critSection);
        lock.Lock(INFINITE);
        if (m_source.Copy(*pSrc) != 0)
            m_source.Destroy();
        m_bStretch = bStretch;
        if (m_bImageReady)
            Render();
    }
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

int CPreviewButton::GetImage(CImage* pDst)
{
    if (!m_bImageReady)
        return -1;
    CSingleLock lock(&m_critSection);
    lock.Lock(INFINITE);
    pDst->Copy(m_image);
    return 0;
}
