// The application object and the program's entry point.
#pragma once

#include "platform/ui/CWnd.h"

#include <functional>
#include <string>
#include <vector>

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The program's own command line, read before any window exists: FALSE
    // ends the program with *pExitCode (help, version, a usage error);
    // otherwise *pFiles are the files to open. By default every argument is
    // a file.
    virtual BOOL ParseCommandLine(int argc, char** argv, std::vector<std::string>* pFiles, int* pExitCode);
    // The main window has been painted and the command line's files
    // delivered to it.
    virtual void OnMainWindowShown();
    // The framework's help command. The program carries no help content
    // and this platform has no help viewer, so nothing visible happens; a
    // responder set by AfxSetHelpResponder sees the request.
    void OnHelp();
    HICON LoadIcon(UINT nIDResource) const;

    // The executable's file name without its extension unless a name was given.
    LPCSTR m_pszAppName = nullptr;
    CWnd* m_pMainWnd = nullptr;

private:
    CString m_strAppName;
    friend int AfxWinMain(int argc, char** argv);
};

CWinApp* AfxGetApp();
void AfxSetHelpResponder(std::function<void()> responder);

// How the desktop knows the program: the name of its desktop entry (so a
// Wayland compositor matches its windows to it) and its icon in the
// installed theme, which windows prefer to their resource icon.
void AfxSetDesktopIdentity(LPCSTR lpszDesktopFileName, LPCSTR lpszThemeIcon);
BOOL AfxEnableControlContainer();
void Enable3dControls();

// The framework's main routine: chooses the language from the environment,
// reads the command line, starts the desktop (or says why it cannot), then
// runs the application object's InitInstance. Files named on the command
// line reach the main window as a drop of those files.
int AfxWinMain(int argc, char** argv);
