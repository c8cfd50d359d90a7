// Window messages, notifications and message maps. A message map is a plain
// table of {message, notification code, control id, handler}; the helpers
// below build entries from member functions of the usual signatures.
#pragma once

#include "platform/core/WinUser.h"

#include <functional>

// Declarations are enough here, but T must be a complete type derived from CCmdTarget where a
// template below is instantiated, because of the static_cast.
class CCmdTarget;
class CWnd;

constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_HSCROLL = 0x0114;

constexpr UINT BN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;
// Notification codes are compared as UINT, so the negative value wraps: with a 32-bit UINT, -16
// becomes 0xFFFFFFF0.
constexpr UINT NM_RELEASEDCAPTURE = static_cast<UINT>(-16);

constexpr UINT SC_CLOSE = 0xF060;
constexpr int IDOK = 1;
// The framework's help command (F1).
constexpr UINT ID_HELP = 0xE146;
constexpr int IDCANCEL = 2;

constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

constexpr WORD LOWORD(std::uintptr_t v)
{
    return static_cast<WORD>(v & 0xFFFF);
}
// Takes bits 16 to 31 and drops higher ones: for 0x00010002 HIWORD gives 1 and LOWORD gives 2.
constexpr WORD HIWORD(std::uintptr_t v)
{
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
// The inverse of LOWORD and HIWORD: 0x03E9 and 1 give 0x000103E9. The high word is widened before
// the shift, so the shift is not done in a signed int.
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi)
{
    return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16);
}

// The block a WM_NOTIFY handler receives through lParam; OnNotify casts lParam back to a pointer
// to it.
struct NMHDR {
    HWND hwndFrom;
    std::uintptr_t idFrom;
    UINT code;
};

constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 1;

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    std::uintptr_t itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// Handlers belong to windows or to the application object: both are command targets.
using AFX_PMSG = std::function<LRESULT(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam)>;

// One row of a message map. Entries made by OnMessage leave the code and id at 0, as these matter
// only for WM_COMMAND and WM_NOTIFY.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;  // WM_COMMAND and WM_NOTIFY: the notification code
    UINT nID;    // WM_COMMAND and WM_NOTIFY: the control id
    AFX_PMSG pfn;
};

// Points at its entries and at its base map without owning either, so both must outlive it. The
// base pointer links maps into a chain.
struct AFX_MSGMAP {
    const AFX_MSGMAP* pBaseMap;
    const AFX_MSGMAP_ENTRY* lpEntries;
    size_t nCount;
};

// Entries for the handler signatures of the framework.
template <class T>
AFX_MSGMAP_ENTRY OnMessage(UINT nMessage, void (T::*pfn)())
{
    // The lambda keeps the member pointer by value and casts the target without a check. An entry
    // may thus only be called with a target that really is a T, which holds for every helper
    // below.
    return {nMessage, 0, 0, [pfn](CCmdTarget* w, WPARAM, LPARAM) -> LRESULT {
                (static_cast<T*>(w)->*pfn)();
                return 0;
            }};
}

template <class T>
AFX_MSGMAP_ENTRY OnMessage(UINT nMessage, void (T::*pfn)(UINT, LPARAM))
{
    // wParam is narrowed to UINT, while lParam passes at full width.
    return {nMessage, 0, 0, [pfn](CCmdTarget* w, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (static_cast<T*>(w)->*pfn)(static_cast<UINT>(wParam), lParam);
                return 0;
            }};
}

template <class T>
AFX_MSGMAP_ENTRY OnMessage(UINT nMessage, void (T::*pfn)(HDROP))
{
    // The drop handle travels in wParam; the helper does not release it, so DragFinish is left to
    // others.
    return {nMessage, 0, 0, [pfn](CCmdTarget* w, WPARAM wParam, LPARAM) -> LRESULT {
                (static_cast<T*>(w)->*pfn)(reinterpret_cast<HDROP>(wParam));
                return 0;
            }};
}

template <class T>
AFX_MSGMAP_ENTRY OnMessage(UINT nMessage, HCURSOR (T::*pfn)())
{
    return {nMessage, 0, 0, [pfn](CCmdTarget* w, WPARAM, LPARAM) -> LRESULT {
                // The returned cursor handle becomes the message's result, where the void handlers
                // above give 0.
                return reinterpret_cast<LRESULT>((static_cast<T*>(w)->*pfn)());
            }};
}

template <class T>
AFX_MSGMAP_ENTRY OnCommand(UINT nCode, UINT nID, void (T::*pfn)())
{
    return {WM_COMMAND, nCode, nID, [pfn](CCmdTarget* w, WPARAM, LPARAM) -> LRESULT {
                (static_cast<T*>(w)->*pfn)();
                return 0;
            }};
}

// These handlers report through a pointer instead of a return value.
template <class T>
AFX_MSGMAP_ENTRY OnNotify(UINT nCode, UINT nID, void (T::*pfn)(NMHDR*, LRESULT*))
{
    return {WM_NOTIFY, nCode, nID, [pfn](CCmdTarget* w, WPARAM, LPARAM lParam) -> LRESULT {
                // Starts at 0, so a handler that never writes its result answers 0.
                LRESULT result = 0;
                (static_cast<T*>(w)->*pfn)(reinterpret_cast<NMHDR*>(lParam), &result);
                return result;
            }};
}

// N is deduced from the array, so the count cannot drift from the table. It needs a real array,
// not a pointer, and one that lives as long as the map, which keeps only its address.
template <size_t N>
AFX_MSGMAP MakeMessageMap(const AFX_MSGMAP* pBaseMap, const AFX_MSGMAP_ENTRY (&entries)[N])
{
    return AFX_MSGMAP{pBaseMap, entries, N};
}
