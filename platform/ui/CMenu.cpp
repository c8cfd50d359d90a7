// Menus, and the system menu of a window.
#include "platform/ui/CMenu.h"

#include "platform/ui/CWnd.h"
#include "platform/ui/FrameworkTexts.h"
#include "platform/ui/Resources.h"

#include <memory>

CMenu* CWnd::GetSystemMenu(BOOL bRevert)
{
    // Made on first use. Reverting replaces the menu, so added items are lost and pointers
    // returned earlier become invalid; the caller gets null.
    if (bRevert || !m_pSystemMenu) {
        m_pSystemMenu = std::make_unique<CMenu>();
        m_pSystemMenu->AppendMenu(MF_STRING, SC_CLOSE, AfxTranslate(kCloseMenuText));
    }
    return bRevert ? nullptr : m_pSystemMenu.get();
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT nIDNewItem, LPCSTR lpszNewItem)
{
    // An item without text, such as a separator, stores an empty string.
    m_items.push_back(Item{nFlags, nIDNewItem, lpszNewItem ? lpszNewItem : ""});
    return TRUE;
}
