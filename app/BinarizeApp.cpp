#include "app/BinarizeApp.h"

#include "app/BinarizeDlg.h"
#include "app/NimaruResources.h"

CBinarizeApp theApp;

CBinarizeApp::CBinarizeApp()
{
    AfxSetResourceTable(&NimaruResources());
}

const AFX_MSGMAP* CBinarizeApp::GetMessageMap() const
{
    static const AFX_MSGMAP_ENTRY entries[] = {
        OnCommand(0, ID_HELP, &CWinApp::OnHelp),
    };
    static const AFX_MSGMAP map = MakeMessageMap(CWinApp::GetMessageMap(), entries);
    return &map;
}

BOOL CBinarizeApp::InitInstance()
{
    AfxEnableControlContainer();
    Enable3dControls();

    CBinarizeDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // The dialog has closed: end the application instead of running a message loop.
    return FALSE;
}
