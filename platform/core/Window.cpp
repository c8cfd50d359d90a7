/*
 * Keeps the table of window classes and the set of live windows, and carries a window from
 * creation to destruction by calling its procedure directly. A class must be registered before a
 * window can be made from it; the window copies the procedure from the class and then takes
 * messages until DestroyWindow frees its record. Calls that take a window handle mostly check it
 * against the live set first. Each window may hold a retained surface, which its device contexts
 * share and which the window alone frees. Icons, cursors, the quit state and the repaint hook are
 * kept apart from those tables.
 */
#include "platform/core/GdiObjects.h"
#include "platform/core/WinGdi.h"
#include "platform/core/WindowRecords.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace {

// A copy of the caller's class description; RegisterClassEx clears its two name pointers, and the
// map key holds the class name instead.
struct RegisteredClass {
    WNDCLASSEX wc;
    ATOM atom;
};

// Reached from static initialisation (the work window), so built on first use
// and never destroyed.
struct WindowTables {
    // Guards the members below. It is not recursive, so it must be released before a window
    // procedure is called: the procedure may well call back into functions that lock it.
    std::mutex mutex;
    std::map<std::string, RegisteredClass> classes;
    std::unordered_set<HWND> windows;
    ATOM nextAtom = 0xC000;
};

WindowTables& Tables()
{
    static auto* tables = new WindowTables;
    return *tables;
}

struct ThreadQuit {
    bool posted = false;
    int code = 0;
};
// One per thread, so a quit posted on one thread is not seen by another.
thread_local ThreadQuit t_quit;

// Only the address of the static byte matters: it is a non-null handle that stays the same for the
// whole run.
HINSTANCE__* ProgramModule()
{
    static char module;
    return reinterpret_cast<HINSTANCE__*>(&module);
}

}  // namespace

HMODULE GetModuleHandle(LPCSTR lpModuleName)
{
    return lpModuleName ? nullptr : ProgramModule();
}

ATOM RegisterClassEx(const WNDCLASSEX* lpwcx)
{
    // A wrong cbSize means the caller was built with another layout of the structure. Classes are
    // found by text alone, so a numbered name is refused too.
    if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEX) || !lpwcx->lpfnWndProc || !lpwcx->lpszClassName ||
        IS_INTRESOURCE(lpwcx->lpszClassName) || lpwcx->cbClsExtra < 0 || lpwcx->cbWndExtra < 0)
        return 0;
    std::lock_guard lock(Tables().mutex);
    std::string name = lpwcx->lpszClassName;
    if (Tables().classes.count(name))
        return 0;  // the class already exists
    RegisteredClass rc{*lpwcx, Tables().nextAtom++};
    rc.wc.lpszClassName = nullptr;  // the caller's string need not outlive the call
    rc.wc.lpszMenuName = nullptr;
    Tables().classes.emplace(name, rc);
    return rc.atom;
}

BOOL UnregisterClass(LPCSTR lpClassName, HINSTANCE)
{
    if (!lpClassName || IS_INTRESOURCE(lpClassName))
        return FALSE;
    std::lock_guard lock(Tables().mutex);
    // Windows already made from the class keep working, since each holds its own copy of the
    // procedure.
    return Tables().classes.erase(lpClassName) == 1;
}

// Returns null for an unknown class, a parent that is not live, or a procedure that answers
// WM_CREATE with -1. The last argument is ignored and does not reach the procedure.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x, int y, int nWidth,
                    int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID)
{
    if (!lpClassName || IS_INTRESOURCE(lpClassName))
        return nullptr;
    auto wnd = std::make_unique<HWND__>();
    {
        std::lock_guard lock(Tables().mutex);
        auto it = Tables().classes.find(lpClassName);
        if (it == Tables().classes.end())
            return nullptr;
        if (hWndParent && !Tables().windows.count(hWndParent))
            return nullptr;
        wnd->proc = it->second.wc.lpfnWndProc;
    }
    wnd->className = lpClassName;
    wnd->title = lpWindowName ? lpWindowName : "";
    wnd->style = dwStyle;
    wnd->exStyle = dwExStyle;
    wnd->rect = RECT{x, y, x + nWidth, y + nHeight};
    wnd->parent = hWndParent;
    wnd->menu = hMenu;
    wnd->instance = hInstance;

    // From here the record is owned by the window set and freed by DestroyWindow. It goes into the
    // set before WM_CREATE, so that the procedure can already use its handle in calls that check
    // IsWindow.
    HWND hWnd = wnd.release();
    {
        std::lock_guard lock(Tables().mutex);
        Tables().windows.insert(hWnd);
    }
    if (hWnd->proc(hWnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hWnd);
        return nullptr;
    }
    return hWnd;
}

BOOL IsWindow(HWND hWnd)
{
    std::lock_guard lock(Tables().mutex);
    return hWnd && Tables().windows.count(hWnd) == 1;
}

// The window hears WM_DESTROY while its children still exist, and WM_NCDESTROY once they are gone.
// It stays in the live set for both, so its handlers can still use the handle.
BOOL DestroyWindow(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return FALSE;
    hWnd->proc(hWnd, WM_DESTROY, 0, 0);

    // The children are listed first and destroyed after the lock is released, because each
    // DestroyWindow call takes the lock itself and changes the set being walked. A child that has
    // gone meanwhile fails the IsWindow check and is skipped.
    std::vector<HWND> children;
    {
        std::lock_guard lock(Tables().mutex);
        for (HWND w : Tables().windows)
            if (w->parent == hWnd)
                children.push_back(w);
    }
    for (HWND child : children)
        DestroyWindow(child);

    hWnd->proc(hWnd, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard lock(Tables().mutex);
        Tables().windows.erase(hWnd);
    }
    // Device contexts still held on the window die with it.
    for (HDC dc : hWnd->dcs) {
        dc->bitmap = nullptr;
        DeleteDC(dc);
    }
    if (hWnd->surface) {
        // The mark set in SetWindowSurfaceSize must be cleared before the surface can be deleted.
        hWnd->surface->selectedIn = 0;
        DeleteObject(hWnd->surface);
    }
    delete hWnd;
    return TRUE;
}

void SetWindowSurfaceSize(HWND hWnd, int nWidth, int nHeight)
{
    if (!IsWindow(hWnd))
        return;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // A width or height of zero or less becomes 1, so a surface always has at least one pixel.
    bmi.bmiHeader.biWidth = std::max(1, nWidth);
    bmi.bmiHeader.biHeight = std::max(1, nHeight);
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    auto* surface = static_cast<GdiBitmap*>(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0));
    // On failure the window keeps its old surface.
    if (!surface)
        return;
    GdiBitmap* old = hWnd->surface;
    hWnd->surface = surface;
    surface->selectedIn = 1;  // the window holds it; nobody may delete or select it
    // Contexts already handed out move to the new surface before the old one is deleted; otherwise
    // they would go on drawing on a freed bitmap.
    for (HDC dc : hWnd->dcs)
        dc->bitmap = surface;
    if (old) {
        old->selectedIn = 0;
        DeleteObject(old);
    }
}

// A null window gives a context for the screen, which no window's list holds. For a window without
// a surface yet, the bitmap stays null until SetWindowSurfaceSize fills it in.
static HDC NewWindowDC(HWND hWnd)
{
    auto* dc = new HDC__;
    if (hWnd) {
        dc->kind = DcKind::Window;
        dc->hwnd = hWnd;
        dc->bitmap = hWnd->surface;
        hWnd->dcs.push_back(dc);
    } else {
        dc->kind = DcKind::Screen;
    }
    InitDCDefaults(dc);
    RegisterDC(dc);
    return dc;
}

HDC GetDC(HWND hWnd)
{
    if (hWnd && !IsWindow(hWnd))
        return nullptr;
    return NewWindowDC(hWnd);
}

HDC GetWindowDC(HWND hWnd)
{
    return GetDC(hWnd);
}

int ReleaseDC(HWND hWnd, HDC hDC)
{
    // Memory contexts are not released this way, and the window must be the one the context was
    // made for.
    if (!IsLiveDC(hDC) || hDC->kind == DcKind::Memory || hDC->hwnd != hWnd)
        return 0;
    if (hWnd) {
        auto& dcs = hWnd->dcs;
        dcs.erase(std::remove(dcs.begin(), dcs.end(), hDC), dcs.end());
    }
    hDC->bitmap = nullptr;  // the surface belongs to the window
    DeleteDC(hDC);
    return 1;
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hWnd))
        return 0;
    return hWnd->proc(hWnd, Msg, wParam, lParam);
}

void PostQuitMessage(int nExitCode)
{
    t_quit.posted = true;
    t_quit.code = nExitCode;
}

// Reading does not clear the flag. The code is 0 as long as nothing was posted.
BOOL GetPostedQuit(int* pExitCode)
{
    if (pExitCode)
        *pExitCode = t_quit.code;
    return t_quit.posted;
}

HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName)
{
    if (!IS_INTRESOURCE(lpIconName))
        return nullptr;
    // One record per icon, shared, as icons loaded this way are never destroyed.
    static std::mutex mutex;
    static std::map<std::pair<HINSTANCE, int>, std::unique_ptr<HICON__>> icons;
    const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(lpIconName));
    std::lock_guard lock(mutex);
    // The lookup adds an empty entry for a new pair, filled just below. The map owns the records,
    // and their addresses stay put as it grows.
    auto& icon = icons[{hInstance, id}];
    if (!icon)
        icon.reset(new HICON__{hInstance, id});
    return icon.get();
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR lpCursorName)
{
    if (!IS_INTRESOURCE(lpCursorName))
        return nullptr;
    static HCURSOR__ arrow{32512};
    return reinterpret_cast<std::uintptr_t>(lpCursorName) == 32512 ? &arrow : nullptr;
}

// The client area is the whole window moved to the origin: a window from 10, 20 to 110, 70 gives
// 0, 0, 100, 50.
BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    if (!IsWindow(hWnd) || !lpRect)
        return FALSE;
    *lpRect = RECT{0, 0, hWnd->rect.right - hWnd->rect.left, hWnd->rect.bottom - hWnd->rect.top};
    return TRUE;
}

namespace {
InvalidateHook g_invalidateHook = nullptr;
}

void SetInvalidateHook(InvalidateHook hook)
{
    g_invalidateHook = hook;
}

// The whole window is repainted whatever the rectangle; the erase flag is ignored (every paint draws it all).
BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL)
{
    if (!IsWindow(hWnd))
        return FALSE;
    // Without a hook nothing is repainted, yet the call still succeeds.
    if (g_invalidateHook)
        g_invalidateHook(hWnd);
    return TRUE;
}

// Finds direct children only. The set has no order, so with duplicate ids any one of them may be
// returned.
HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    std::lock_guard lock(Tables().mutex);
    for (HWND w : Tables().windows)
        if (w->parent == hDlg && hDlg && w->id == nIDDlgItem)
            return w;
    return nullptr;
}
