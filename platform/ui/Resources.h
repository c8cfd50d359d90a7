// Resources are data that the program hands to the layer at start: dialog
// templates in dialog units, the string table and icons.
#pragma once

#include "platform/core/WinTypes.h"

#include <cstddef>

// Window styles used in templates.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD BS_FLAT = 0x8000;
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD TBS_BOTH = 0x0008;
constexpr DWORD TBS_NOTICKS = 0x0010;
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;

struct DialogItemTemplate {
    int id;
    LPCSTR className;  // "Button", "Static", "msctls_trackbar32", "SysListView32", "ComboBox"
    LPCSTR text;       // for an icon control: "#" and the icon's number
    short x, y, cx, cy;
    DWORD style;
};

struct DialogTemplate {
    UINT id;
    LPCSTR caption;
    LPCSTR fontName;
    WORD pointSize;
    short x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
    const DialogItemTemplate* items;
    size_t itemCount;
};

// An icon image: one character per pixel, an index into the 16-colour palette
// ('0'-'9', 'a'-'f'), '.' for transparent.
struct IconImage {
    int size;
    const char* const* rows;
};

struct IconResource {
    UINT id;
    IconImage large;  // 32 × 32
    IconImage small;  // 16 × 16
};

struct StringResource {
    UINT id;
    LPCSTR text;
};

struct ResourceTable {
    const DialogTemplate* dialogs;
    size_t dialogCount;
    const StringResource* strings;
    size_t stringCount;
    const IconResource* icons;
    size_t iconCount;
};

// The program's resources; set once, before any dialog is made.
void AfxSetResourceTable(const ResourceTable* pTable);
const DialogTemplate* AfxFindDialogTemplate(UINT nID);
LPCSTR AfxFindString(UINT nID);

// The program's texts are written in Japanese; AfxTranslate gives a text in
// the language chosen with AfxSetLanguage, through the "nimaru" message
// catalogue ("" keeps every text as written). Dialog templates, strings and
// the framework's own texts pass through it.
void AfxSetLanguage(const char* lpszLanguage);
LPCSTR AfxGetLanguage();
LPCSTR AfxTranslate(LPCSTR lpszText);
const IconResource* AfxFindIcon(UINT nID);

// The 16 colours of the classic icon palette, as RGB.
extern const COLORREF kIconPalette[16];
