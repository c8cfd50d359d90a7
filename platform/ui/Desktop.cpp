// Message boxes, drops, icons and paint contexts.
#include "platform/ui/CPaintDC.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/QtWindows.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// While this is empty, MessageBox shows real boxes; once set, it answers each call and no Qt
// object is touched.
std::function<int(const MessageBoxCall&)> g_responder;

}  // namespace

// The list is built on first use and returned by reference, so what AfxWinMain appends is what a
// later caller reads or clears.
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

// The display check and the path handling come before AfxStartDesktop, which creates the
// QApplication. The return value is 1 without an application object or a display, and otherwise
// what ExitInstance gives.
int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    // A name set beforehand is kept. Otherwise it is the program's file name without directory or
    // last extension, so "/opt/bin/tool.run" gives "tool".
    if (app->m_strAppName.IsEmpty()) {
        app->m_strAppName = std::filesystem::path(argv[0]).stem().string();
        app->m_pszAppName = app->m_strAppName;
    }
    // Without a display Qt would abort; say what to do instead.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // A non-empty QT_QPA_PLATFORM is enough to go on, so QT_QPA_PLATFORM=offscreen runs with no
    // display at all.
    if ((!platform || !*platform) && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "%s: no display found: run it in a desktop session (or set DISPLAY), "
                     "or convert files from the command line with nimaru-batch\n",
                     app->m_pszAppName);
        return 1;
    }
    // Paths are fixed against the working directory at start, so a later change of directory
    // cannot redirect them. From /work/x, "../a.bmp" is stored as /work/a.bmp.
    for (int i = 1; i < argc; ++i)
        PendingCommandLineFiles().push_back(std::filesystem::absolute(argv[i]).lexically_normal().string());
    AfxStartDesktop(argc, argv);
    // When InitInstance returns false the event loop is skipped, but ExitInstance still runs.
    if (app->InitInstance())
        QApplication::exec();
    return app->ExitInstance();
}

void AfxSetMessageBoxResponder(std::function<int(const MessageBoxCall&)> responder)
{
    g_responder = std::move(responder);
}

// The result is the responder's answer if there is one, 0 when no Qt application exists to show a
// box, and 1 once a shown box is closed.
int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    const MessageBoxCall call{hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "エラー", uType};
    if (g_responder)
        return g_responder(call);
    if (!QApplication::instance())
        return 0;
    QMessageBox box(AfxWidgetOf(hWnd));
    box.setWindowTitle(QString::fromUtf8(lpCaption ? lpCaption : ""));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromUtf8(static_cast<LPCSTR>(call.text)));
    // The dialog font, so the text art lines up as it was drawn.
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    box.setFont(font);
    // The icon kinds are values in one hex digit, not separate flags: 0x30 is also 0x10 | 0x20.
    // The digit is therefore masked out and compared whole; 0 leaves the box without an icon.
    switch (uType & 0xF0) {
    case MB_ICONHAND:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONASTERISK:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return 1;  // IDOK
}

// What an HDROP points to. The handle owns its copy of the paths from AfxCreateDrop until
// DragFinish deletes it.
struct HDROP__ {
    std::vector<std::string> paths;
};

HDROP AfxCreateDrop(const std::vector<std::string>& paths)
{
    return new HDROP__{paths};
}

// Serves three requests: the count for index 0xFFFFFFFF, a path's length in bytes when there is no
// buffer, and otherwise a copy. A null handle or an index past the end gives 0.
UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch)
{
    if (!hDrop)
        return 0;
    if (iFile == 0xFFFFFFFF)
        return static_cast<UINT>(hDrop->paths.size());
    if (iFile >= hDrop->paths.size())
        return 0;
    const std::string& path = hDrop->paths[iFile];
    if (!lpszFile || cch == 0)
        return static_cast<UINT>(path.size());
    // One byte is kept for the terminator: a 10-byte path with cch 4 copies 3 bytes and returns 3.
    // The subtraction cannot wrap, as cch 0 has returned above.
    const size_t n = std::min<size_t>(path.size(), cch - 1);
    std::memcpy(lpszFile, path.data(), n);
    lpszFile[n] = '\0';
    return static_cast<UINT>(n);
}

void DragFinish(HDROP hDrop)
{
    delete hDrop;
}

int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}

// Copies the icon straight into the context's bitmap with its top left corner at x, y. Nothing is
// drawn, and FALSE returned, unless the context is live, has a bitmap and the icon is not null.
BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon)
{
    if (!IsLiveDC(hDC) || !hDC->bitmap || !hIcon)
        return FALSE;
    const QImage image = IconPixmap(hIcon, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    GdiBitmap* target = hDC->bitmap;
    for (int row = 0; row < image.height(); ++row)
        for (int col = 0; col < image.width(); ++col) {
            const QRgb c = image.pixel(col, row);
            const int tx = x + col, ty = y + row;
            // Clips pixel by pixel, so an icon may hang over any edge. Pixels with alpha 0 leave
            // the background; the others replace it without blending.
            if (qAlpha(c) == 0 || tx < 0 || ty < 0 || tx >= target->width || ty >= target->height)
                continue;
            // The bitmap holds three bytes per pixel, blue first, hence the factor 3 and the order
            // of the writes below.
            BYTE* p = target->Row(ty) + 3 * tx;
            p[0] = static_cast<BYTE>(qBlue(c));
            p[1] = static_cast<BYTE>(qGreen(c));
            p[2] = static_cast<BYTE>(qRed(c));
        }
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr)
{
    // A window without a surface gets one of its client size before the context is fetched; an
    // existing surface is left as it is.
    if (IsWindow(m_hWnd) && !m_hWnd->surface) {
        RECT rc{};
        ::GetClientRect(m_hWnd, &rc);
        SetWindowSurfaceSize(m_hWnd, rc.right, rc.bottom);
    }
    m_hDC = GetDC(m_hWnd);
}

CPaintDC::~CPaintDC()
{
    ReleaseDC(m_hWnd, m_hDC);
}
