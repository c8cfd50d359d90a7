// The record behind an HWND. Only the platform layer includes this.
#pragma once

#include "platform/core/WinUser.h"

#include <string>
#include <vector>

struct GdiBitmap;

struct HWND__ {
    std::string className;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
    HWND parent = nullptr;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    WNDPROC proc = nullptr;
    GdiBitmap* surface = nullptr;  // the retained surface a window DC draws on; none until the window is shown
    std::vector<HDC> dcs;          // device contexts handed out by GetDC and not yet released
    void* binding = nullptr;       // the desktop part's widget for this window, if any
    void* object = nullptr;        // the framework's window object attached to it, if any
    int id = 0;                    // a control's id in its dialog
};

struct HICON__ {
    HINSTANCE instance = nullptr;
    int id = 0;
};

struct HCURSOR__ {
    int id = 0;
};

// Gives the window a retained surface of the given size (black), replacing the old one.
void SetWindowSurfaceSize(HWND hWnd, int nWidth, int nHeight);

// The desktop part of the layer installs what turns an invalidation into a repaint.
using InvalidateHook = void (*)(HWND hWnd);
void SetInvalidateHook(InvalidateHook hook);
