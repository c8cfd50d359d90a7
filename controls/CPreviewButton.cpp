#include "controls/CPreviewButton.h"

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
    if (!m_bImageReady) {
        RECT rc{};
        GetClientRect(&rc);
        m_image.Create(rc.right - rc.left, rc.bottom - rc.top);
        m_image.FillColor(0, 0, 0);
        m_bImageReady = TRUE;
    }
    m_image.Draw(m_hWnd);
}

void CPreviewButton::SetImage(const CImage* pSrc, BOOL bStretch)
{
    if (m_bImageReady) {
        CSingleLock lock(&m_critSection);
        lock.Lock(INFINITE);
        const SIZE srcSize = pSrc->GetSize();
        const SIZE size = m_image.GetSize();
        const RECT rcSrc{0, 0, srcSize.cx, srcSize.cy};
        RECT rcDest{0, 0, size.cx, size.cy};
        if (!bStretch)
            rcDest = CImage::FitRect(rcSrc, rcDest);
        pSrc->Blt(&m_image, rcSrc, rcDest);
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
