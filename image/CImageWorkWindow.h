// The hidden window that lends every picture its reference device context.
#pragma once

#include "platform/core/WinTypes.h"

class CImageWorkWindow {
public:
    CImageWorkWindow();
    virtual ~CImageWorkWindow();
    CImageWorkWindow(const CImageWorkWindow&) = delete;
    CImageWorkWindow& operator=(const CImageWorkWindow&) = delete;

    // The held device context, creating the window first if needed; null on failure.
    HDC GetDC();

    BOOL m_bReady;
    HWND m_hWnd;
    HDC m_hDC;
};

extern CImageWorkWindow theWorkWindow;
