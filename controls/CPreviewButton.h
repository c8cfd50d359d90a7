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

    // Copies pSrc in, at 1:1 and centred where it fits (else fitted) when
    // bStretch is 0, or stretched over the whole area, and asks for a
    // repaint. A picture set before the first paint waits for it.
    void SetImage(const CImage* pSrc, BOOL bStretch);
    // 0 with pDst an exact copy of what is shown; -1 before the first paint.
    int GetImage(CImage* pDst);

private:
    CCriticalSection m_critSection;
    CImage m_image;
    BOOL m_bImageReady;
    CImage m_source;  // the picture last set, drawn again at a new size
    BOOL m_bStretch = FALSE;

    void Render();
};
