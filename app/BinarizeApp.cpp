#include "app/BinarizeApp.h"

#include "app/BinarizeDlg.h"
#include "app/NimaruResources.h"

CBinarizeApp theApp;

CBinarizeApp::CBinarizeApp()
{
    AfxSetResourceTable(&NimaruResources());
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
