// Menus; here only the window's system menu, shown as the dialog's context
// menu (right click) and on Alt+Space, since window managers keep their own.
#pragma once

#include "platform/core/CString.h"

#include <vector>

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;

class CMenu {
public:
    struct Item {
        UINT nFlags;
        UINT nID;
        CString text;
    };

    BOOL AppendMenu(UINT nFlags, UINT nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<Item>& GetItems() const { return m_items; }

private:
    std::vector<Item> m_items;
};
