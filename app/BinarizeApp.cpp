#include "app/BinarizeApp.h"

#include "app/BinarizeDlg.h"
#include "app/NimaruResources.h"
#include "imagefile/FileNames.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "util/PathUtil.h"
#include "version/VersionInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CBinarizeApp theApp;

CBinarizeApp::CBinarizeApp()
{
    AfxSetResourceTable(&NimaruResources());
    AfxSetDesktopIdentity("io.github.nimaru.Nimaru", "nimaru");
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

namespace {

const char kHelp[] =
    "Usage: nimaru [OPTIONS] [FILE...]\n"
    "Open the Nimaru dialog: turn photographs and scans into 256 x 256 two-colour\n"
    "BMP files one after another, watching a black-and-white preview. FILEs (.bmp,\n"
    ".jpg, .jpeg or .jpe) are queued as if dropped on the dialog.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "The dialog speaks the language of the desktop (LANGUAGE, LC_ALL, LC_MESSAGES,\n"
    "LANG): Japanese for Japanese and the C locale, English for the rest.\n"
    "To convert files from the command line, use nimaru-batch.\n";

}  // namespace

BOOL CBinarizeApp::ParseCommandLine(int argc, char** argv, std::vector<std::string>* pFiles, int* pExitCode)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            std::fputs(AfxTranslate(kHelp), stdout);
            *pExitCode = 0;
            return FALSE;
        }
        if (!optionsEnded && arg == "--version") {
            std::printf("nimaru (Nimaru) %u.%u.%u.%u\n", kVersionInfo.fileVersion[0], kVersionInfo.fileVersion[1],
                        kVersionInfo.fileVersion[2], kVersionInfo.fileVersion[3]);
            *pExitCode = 0;
            return FALSE;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr,
                         AfxTranslate("nimaru: unrecognized option '%s'\nTry 'nimaru --help' for more information.\n"),
                         arg.c_str());
            *pExitCode = 2;
            return FALSE;
        }
        const int kind = GetPathKind(arg.c_str());
        CString reason = kind == 0   ? AfxTranslate("ファイルがありません")
                         : kind == 2 ? AfxTranslate("フォルダです")
                                     : "";
        if (reason.IsEmpty() && !DialogReads(ImageFileKindOf(arg.c_str())))
            reason.Format(AfxTranslate("BMP、JPEGファイルではありません（%s）"),
                          FormatEndingsText(FormatRole::Dialog, AfxTranslate("、"), AfxTranslate("、")).c_str());
        if (!reason.IsEmpty()) {
            CString line;
            line.Format(AfxTranslate("%s : %s"), arg.c_str(), static_cast<LPCSTR>(reason));
            m_notQueued.push_back(line.str());
        } else {
            pFiles->push_back(arg);
            m_commandLineFiles.push_back(arg);
        }
    }
    return TRUE;
}

bool CBinarizeApp::TakesDroppedFile(const std::string& path)
{
    const auto named = std::find(m_commandLineFiles.begin(), m_commandLineFiles.end(), path);
    if (named != m_commandLineFiles.end()) {
        m_commandLineFiles.erase(named);
        return true;
    }
    return DialogFileKindOf(path.c_str()) != ImageFileKind::Unknown;
}

void CBinarizeApp::OnMainWindowShown()
{
    if (m_notQueued.empty())
        return;
    std::string text = AfxTranslate("次のファイルは開けません。");
    for (const std::string& line : m_notQueued)
        text += "\n" + line;
    m_notQueued.clear();
    ::MessageBox(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, text.c_str(), AfxTranslate(m_pszAppName),
                 MB_ICONEXCLAMATION);
}
