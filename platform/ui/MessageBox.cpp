// Message boxes, through one function that tests can answer, and the
// framework's error box for an exception that no handler caught.
#include "platform/ui/MessageBox.h"

#include "QtWindows.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/FrameworkTexts.h"
#include "platform/ui/QtAccess.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Empty means boxes are shown; otherwise this function answers for them.
std::function<int(const MessageBoxCall&)> g_responder;

}  // namespace

void AfxSetMessageBoxResponder(std::function<int(const MessageBoxCall&)> responder)
{
    g_responder = std::move(responder);
}

int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    // Null text and caption are replaced here, so a responder gets usable strings in either case.
    const MessageBoxCall call{hWnd, lpText ? lpText : "", lpCaption ? lpCaption : AfxTranslate(kDefaultCaption), uType};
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
    // Only the icon digit counts: MB_ICONEXCLAMATION, 0x30, must match as a whole, since it
    // contains the bits of both 0x10 and 0x20.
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

// Builds the text and shows it through MessageBox, so a responder sees these errors too. The
// exception is only read, not deleted. For a.bmp with cause accessDenied and system error EACCES
// the text is "a.bmp にアクセスできません。", then "(許可がありません)" on a second line.
void AfxReportException(CException* e)
{
    CString text;
    // Only a file exception carries the cause and file name the template needs; others get the
    // general sentence with their own reason.
    if (auto* fe = dynamic_cast<CFileException*>(e)) {
        text.Format(FileErrorTemplate(fe->m_cause), static_cast<LPCSTR>(fe->m_strFileName));
        text += "\n(" + FileErrorReason(*fe) + ")";
    } else {
        text = CString(AfxTranslate(kUnexpectedErrorText)) + "\n(" + e->GetReason() + ")";
    }
    CWinApp* app = AfxGetApp();
    // Before there is a main window, or without an application object, the box has no owner.
    HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
    ::MessageBox(owner, text, app ? AfxTranslate(app->m_pszAppName) : "", MB_ICONEXCLAMATION);
}
