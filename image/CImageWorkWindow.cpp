/*
 * Keeps one hidden window and its device context alive for the whole program. The global object
 * tries to create both when it is constructed; GetDC returns the held context from then on, and
 * the destructor gives both back.
 */
#include "image/CImageWorkWindow.h"

#include "platform/core/WinUser.h"

static LRESULT CALLBACK WorkWindowProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_DESTROY) {
        // Destroying this window also posts a quit message to its thread.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hWnd, nMsg, wParam, lParam);
}

CImageWorkWindow theWorkWindow;

CImageWorkWindow::CImageWorkWindow() : m_bReady(FALSE), m_hWnd(nullptr), m_hDC(nullptr)
{
    // A failure is not reported here; m_bReady simply stays FALSE.
    GetDC();
}

CImageWorkWindow::~CImageWorkWindow()
{
    if (m_bReady) {
        ::ReleaseDC(m_hWnd, m_hDC);
        ::DestroyWindow(m_hWnd);
    }
}

HDC CImageWorkWindow::GetDC()
{
    // Every caller gets the same context, so none of them may release it.
    if (m_bReady)
        return m_hDC;

    HINSTANCE hInstance = ::GetModuleHandle(nullptr);
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(WNDCLASSEX);
    wc.style = 0;
    wc.lpfnWndProc = WorkWindowProc;
    wc.hInstance = hInstance;
    wc.hIcon = ::LoadIcon(nullptr, IDI_APPLICATION);
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "CImage";
    if (::RegisterClassEx(&wc) == 0)
        return nullptr;

    // WS_CAPTION alone: the window is never visible.
    m_hWnd = ::CreateWindowEx(0, "CImage", "CImage work window (Do not see me!)", WS_CAPTION, 10, 10, 300, 50, nullptr,
                              nullptr, hInstance, nullptr);
    if (!m_hWnd)
        return nullptr;
    m_hDC = ::GetDC(m_hWnd);
    // Set only once the window exists, so the destructor never acts on one that was not made.
    m_bReady = TRUE;
    return m_hDC;
}
