// The application object and the framework's entry point.
#include "platform/ui/CWinApp.h"

#include "QtWindows.h"
#include "platform/core/Language.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/Resources.h"

#include <QApplication>
#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

CWinApp* g_app = nullptr;

// Set from the application object's constructor, during static
// initialisation: built on first use, whatever the order of the files.
struct DesktopIdentity {
    std::string desktopFileName, themeIcon;
};
DesktopIdentity& Identity()
{
    static DesktopIdentity identity;
    return identity;
}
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

// Files named on the command line, delivered to the main dialog as a drop.
std::vector<std::string>& PendingCommandLineFiles()
{
    static std::vector<std::string> files;
    return files;
}

BOOL AfxEnableControlContainer()
{
    return TRUE;
}

void Enable3dControls()
{
}

BOOL CWinApp::ParseCommandLine(int argc, char** argv, std::vector<std::string>* pFiles, int*)
{
    for (int i = 1; i < argc; ++i)
        pFiles->push_back(argv[i]);
    return TRUE;
}

void CWinApp::OnMainWindowShown()
{
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    if (app->m_strAppName.IsEmpty()) {
        app->m_strAppName = std::filesystem::path(argv[0]).stem().string();
        app->m_pszAppName = app->m_strAppName;
    }
    // Japanese is the source language; English is the catalogue for every
    // language that has none of its own, and, as gettext has it, for the C
    // and POSIX locales.
    const std::string language = ChooseLanguage({"en", "ja"}, "en");
    AfxSetLanguage(language.empty() ? "en" : language.c_str());
    std::vector<std::string> files;
    int exitCode = 0;
    if (!app->ParseCommandLine(argc, argv, &files, &exitCode))
        return exitCode;
    // Without a display Qt would abort; say what to do instead.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((!platform || !*platform) && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     AfxTranslate("%s: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set): run it in "
                                  "a desktop session, or convert files from the command line with nimaru-batch\n"),
                     app->m_pszAppName);
        return 1;
    }
    for (const std::string& file : files)
        PendingCommandLineFiles().push_back(std::filesystem::absolute(file).lexically_normal().string());
    AfxStartDesktop(argc, argv);
    if (!Identity().desktopFileName.empty())
        QGuiApplication::setDesktopFileName(QString::fromStdString(Identity().desktopFileName));
    if (app->InitInstance())
        QApplication::exec();
    return app->ExitInstance();
}

void AfxSetDesktopIdentity(LPCSTR lpszDesktopFileName, LPCSTR lpszThemeIcon)
{
    Identity().desktopFileName = lpszDesktopFileName ? lpszDesktopFileName : "";
    Identity().themeIcon = lpszThemeIcon ? lpszThemeIcon : "";
    if (QGuiApplication::instance())
        QGuiApplication::setDesktopFileName(QString::fromStdString(Identity().desktopFileName));
}

QString AfxThemeIconName()
{
    return QString::fromStdString(Identity().themeIcon);
}
