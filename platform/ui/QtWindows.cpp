/*
 * Joins window records to Qt widgets and runs the Qt side of the program. BindWidget makes the
 * link in both directions, and AfxWidgetOf and AfxHwndOf follow it. Surfaces, fonts and icons are
 * turned into Qt's types here for painting and layout. AfxStartDesktop sets up classes, hooks, the
 * message handler and fonts before the application object exists, and loads Qt's translations
 * after it.
 */
#include "QtWindows.h"

#include "platform/ui/CWnd.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/Resources.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Only schedules a repaint; the painting happens when events are next handled. A record without a
// widget is ignored.
void InvalidateWidget(HWND hWnd)
{
    if (QWidget* w = AfxWidgetOf(hWnd))
        w->update();
}

// Translated at each lookup, so a string follows the language in force when it is asked for.
LPCSTR LookUpString(UINT nID)
{
    return AfxTranslate(AfxFindString(nID));
}

}  // namespace

QWidget* AfxWidgetOf(HWND hWnd)
{
    return IsWindow(hWnd) ? static_cast<QWidget*>(hWnd->binding) : nullptr;
}

HWND AfxHwndOf(const QWidget* pWidget)
{
    if (!pWidget)
        return nullptr;
    // A widget that was never bound gives an invalid variant, and so a null handle.
    const QVariant v = pWidget->property("nimaru.hwnd");
    return v.isValid() ? reinterpret_cast<HWND>(v.value<quintptr>()) : nullptr;
}

// Sets both directions together; hWnd is not checked, so it must be a live record.
void BindWidget(HWND hWnd, QWidget* pWidget)
{
    hWnd->binding = pWidget;
    pWidget->setProperty("nimaru.hwnd", QVariant::fromValue(reinterpret_cast<quintptr>(hWnd)));
}

void SyncRecordGeometry(HWND hWnd, const QWidget* pWidget, bool bSurface)
{
    if (!IsWindow(hWnd))
        return;
    const QRect g = pWidget->geometry();
    // RECT's right and bottom are exclusive, while QRect::right() is one less: left 10 and width
    // 100 must give 110, not 109.
    hWnd->rect = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    if (bSurface && (!hWnd->surface || hWnd->surface->width != g.width() || hWnd->surface->height != g.height()))
        SetWindowSurfaceSize(hWnd, g.width(), g.height());
}

QImage SurfaceImage(HWND hWnd)
{
    const GdiBitmap* s = IsWindow(hWnd) ? hWnd->surface : nullptr;
    if (!s)
        return QImage();
    QImage image(s->width, s->height, QImage::Format_BGR888);
    // Copied row by row because QImage pads its lines to four bytes: 5 pixels are 15 bytes in a
    // line of 16.
    for (int y = 0; y < s->height; ++y)
        std::memcpy(image.scanLine(y), s->Row(y), 3 * static_cast<size_t>(s->width));
    return image;
}

QFont DialogFont(const DialogTemplate& tmpl)
{
    QFont font(QString::fromUtf8(tmpl.fontName));
    // Points to pixels at 96 dpi, rounded to nearest: 11 points give 1092 / 72 = 15.
    font.setPixelSize((tmpl.pointSize * 96 + 36) / 72);
    return font;
}

DialogUnits DialogUnitsFor(const QFont& font)
{
    const QFontMetrics fm(font);
    const int cx = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The 52 letters' average width, rounded: cx / 26 is twice the average, so 338 gives 13, then
    // (13 + 1) / 2 = 7.
    return DialogUnits{(cx / 26 + 1) / 2, fm.height()};
}

QPixmap IconPixmap(HICON hIcon, int nSize)
{
    const IconResource* res = hIcon ? AfxFindIcon(static_cast<UINT>(hIcon->id)) : nullptr;
    // A null hIcon leaves res null, so the test stops before reading its instance.
    if (!res || hIcon->instance == nullptr)
        return QApplication::style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(nSize);
    // nSize only picks the drawing; the pixmap keeps that drawing's own size.
    const IconImage& img = nSize <= 16 ? res->small : res->large;
    QImage image(img.size, img.size, QImage::Format_ARGB32);
    for (int y = 0; y < img.size; ++y)
        for (int x = 0; x < img.size; ++x) {
            const char c = img.rows[y][x];
            // 'c' becomes 12, the palette's blue; '.' or any other character becomes -1, a
            // transparent pixel.
            const int index = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            const COLORREF rgb = index >= 0 ? kIconPalette[index] : 0;
            image.setPixel(x, y, index >= 0 ? qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)) : qRgba(0, 0, 0, 0));
        }
    return QPixmap::fromImage(image);
}

void EnsureWindowClasses()
{
    // The static's initialiser runs once, so repeated calls register nothing twice.
    static const bool registered = [] {
        for (const char* name : {"#32770", "Button", "Static", "msctls_trackbar32", "SysListView32", "ComboBox"}) {
            WNDCLASSEX wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = AfxWndProc;
            wc.hInstance = GetModuleHandle(nullptr);
            wc.lpszClassName = name;
            RegisterClassEx(&wc);
        }
        SetInvalidateHook(InvalidateWidget);
        SetStringTableLookup(LookUpString);
        return true;
    }();
    (void)registered;
}

namespace {

QtMessageHandler g_qtHandler = nullptr;
std::string g_programName;

// A display that cannot be opened is a fatal message of Qt's, which would
// abort (status 134); the program says so and ends with status 1 instead.
void EndOnFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        // Messages that are not fatal go on to the handler that was installed before.
        if (g_qtHandler)
            g_qtHandler(type, context, message);
        return;
    }
    // Qt's own words advise reinstalling, which would not help: say which
    // display was tried instead, as the environment names it.
    std::string display;
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(name);
        // Unset and empty variables are skipped; the others are joined by commas, as in
        // "DISPLAY=:4711".
        if (value && *value)
            display += (display.empty() ? "" : ", ") + std::string(name) + "=" + value;
    }
    std::fprintf(stderr,
                 AfxTranslate("%s: cannot open the display (%s): run it in a desktop session, or convert files "
                              "from the command line with nimaru-batch\n"),
                 g_programName.c_str(), display.c_str());
    // Must not return, since Qt aborts after a fatal message; _Exit also skips exit handlers and
    // static destructors.
    std::_Exit(1);
}

}  // namespace

void AfxStartDesktop(int& argc, char** argv)
{
    EnsureWindowClasses();
    g_programName = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "nimaru";
    // Installed before QApplication is made, because its constructor is what opens the display;
    // the handler prints g_programName, so that is set first.
    g_qtHandler = qInstallMessageHandler(EndOnFatalMessage);
    // The dialogs' font, metric-compatible with the one they were laid out for.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"));
    // QApplication keeps a reference to argc, so the caller's variable must outlive it.
    if (!QApplication::instance())
        new QApplication(argc, argv);
    LoadToolkitTranslations();
}

// Called at start and at each language change. A language set before the application exists has no
// effect here until AfxStartDesktop calls again.
void LoadToolkitTranslations()
{
    if (!QApplication::instance())
        return;
    static QTranslator* translator = nullptr;
    if (translator) {
        // Removed before the English return below, so that changing to English brings back Qt's
        // built-in texts.
        QApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    // The program's texts are written in Japanese: "" is Japanese too. English
    // is Qt's own.
    const std::string language = *AfxGetLanguage() ? AfxGetLanguage() : "ja";
    if (language == "en")
        return;
    auto* loaded = new QTranslator;
    if (loaded->load(QStringLiteral("qtbase_") + QString::fromStdString(language),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(loaded);
        // Kept only once installed; when loading fails, Qt's texts stay English.
        translator = loaded;
    } else {
        delete loaded;
    }
}

void AfxProcessPendingMessages()
{
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

void AfxWaitForMessages()
{
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The first event handled may have posted others, so the queue is worked through again.
    AfxProcessPendingMessages();
}
