// The list view, the trackbar and the drop-down list.
#pragma once

#include "platform/ui/CWnd.h"

constexpr int LVCFMT_LEFT = 0;

class CListCtrl : public CWnd {
public:
    int InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1, int nSubItem = -1);
    // Inserts at nItem, or at the end when the list holds fewer items; the index used.
    int InsertItem(int nItem, LPCSTR lpszItem);
    CString GetItemText(int nItem, int nSubItem) const;
    // A number kept with the item for its owner, 0 until set.
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    int GetItemCount() const;
    BOOL DeleteItem(int nItem);
    CString GetColumnHeading(int nCol) const;
    // The next selected item after nItem (-1: from the start), or -1.
    int GetNextItem(int nItem, int nFlags) const;
};

constexpr int LVNI_SELECTED = 0x0002;
constexpr UINT LVN_KEYDOWN = static_cast<UINT>(-155);
constexpr WORD VK_DELETE = 0x2E;

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};

constexpr UINT TBM_GETPOS = 0x0400;
constexpr WORD TB_THUMBTRACK = 5;

class CSliderCtrl : public CWnd {
public:
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    int GetPos() const;
    void SetPos(int nPos);
};

constexpr DWORD CBS_DROPDOWNLIST = 0x0003;

// A drop-down list: its dialog hears CBN_SELCHANGE when the user picks
// another entry (not when SetCurSel does).
class CComboBox : public CWnd {
public:
    int AddString(LPCSTR lpszString);
    // Every entry removed, none chosen.
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
};
