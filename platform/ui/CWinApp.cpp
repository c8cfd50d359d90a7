#include "platform/ui/CWinApp.h"

namespace {

CWinApp* g_app = nullptr;
std::function<void()> g_helpResponder;

}  // namespace

CWinApp::CWinApp(LPCSTR lpszAppName)
{
    g_app = this;
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return ::LoadIcon(GetModuleHandle(nullptr), MAKEINTRESOURCE(nIDResource));
}

CWinApp* AfxGetApp()
{
    return g_app;
}

void CWinApp::OnHelp()
{
    if (g_helpResponder)
        g_helpResponder();
}

void AfxSetHelpResponder(std::function<void()> responder)
{
    g_helpResponder = std::move(responder);
}
