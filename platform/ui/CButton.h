// Buttons, check boxes and owner-drawn buttons.
#pragma once

#include "platform/ui/CWnd.h"

constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

class CButton : public CWnd {
public:
    const AFX_MSGMAP* GetMessageMap() const override;

    // Paints an owner-drawn button; called whenever it needs painting.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};
