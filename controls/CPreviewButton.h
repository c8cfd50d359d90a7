// The owner-drawn button that shows the working picture. It keeps its own
// copy at its client area's size, so a paint is a plain block copy.
#pragma once

#include "image/CImage.h"
#include "platform/core/CriticalSection.h"
#include "platform/ui/CButton.h"

class CPreviewButton : public CButton {
public:
    CPreviewButton();
    ~CPreviewButton() override;

    const AFX_MSGMAP* GetMessageMap() const override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    // Copies pSrc in, fitted (bStretch 0) or stretched over the whole
    // picture, and asks for a repaint. Before the first paint only the
    // repaint is asked for.
    void SetImage(const CImage* pSrc, BOOL bStretch);
    // 0 with pDst an exact copy of what is shown; -1 before the first paint.
    int GetImage(CImage* pDst);

private:
    CCriticalSection m_critSection;
    CImage m_image;
    BOOL m_bImageReady;
};
