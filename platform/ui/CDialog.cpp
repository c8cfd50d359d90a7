/*
 * Builds a dialog from its template as a Qt widget paired with a window record, runs it modally or
 * just shows it, and moves values between its controls and the program's variables. DoModal and
 * Create both go through CreateWindows and then send WM_INITDIALOG, whose default handling fills
 * the controls. OK and Cancel arrive as commands and end in EndDialog, which stores the result and
 * closes the widget but frees nothing. The record and the widget are separate objects, released in
 * that order by DoModal or, for a dialog still open, by the destructor.
 */
#include "platform/ui/CDialog.h"

#include "ControlWidgets.h"
#include "QtWindows.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/QtAccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include <filesystem>

namespace {

std::function<void(CDialog*)> g_modalHook;

}  // namespace

// Files named on the program's command line, for the main window (CWinApp.cpp).
std::vector<std::string>& PendingCommandLineFiles();

void AfxSetModalDialogHook(std::function<void(CDialog*)> hook)
{
    g_modalHook = std::move(hook);
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog()
{
    // The widget is looked up first, because the record that leads to it is gone after
    // DestroyWindow.
    if (QWidget* w = AfxWidgetOf(m_hWnd)) {
        ::DestroyWindow(m_hWnd);
        delete w;
    }
}

const AFX_MSGMAP* CDialog::GetMessageMap() const
{
    static const AFX_MSGMAP_ENTRY entries[] = {
        OnCommand(BN_CLICKED, IDOK, &CDialog::OnOK),
        OnCommand(BN_CLICKED, IDCANCEL, &CDialog::OnCancel),
    };
    static const AFX_MSGMAP map = MakeMessageMap(CWnd::GetMessageMap(), entries);
    return &map;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Closing a dialog is its Cancel command.
    if (message == WM_CLOSE)
        return SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // Sent through the virtual method, so a derived dialog sets itself up by overriding
    // OnInitDialog.
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    return CWnd::DefWindowProc(message, wParam, lParam);
}

BOOL CDialog::CreateWindows()
{
    const DialogTemplate* tmpl = AfxFindDialogTemplate(m_nIDTemplate);
    if (!tmpl || !QApplication::instance())
        return FALSE;
    // CreateWindowEx returns null for a class that is not registered, so this has to come first.
    EnsureWindowClasses();

    auto* widget = new DialogWidget(this, *tmpl);
    // Template sizes are in dialog units, which depend on the font, so the same conversion serves
    // the dialog and its controls.
    const DialogUnits du = DialogUnitsFor(widget->font());
    widget->setFixedSize(du.X(tmpl->cx), du.Y(tmpl->cy));
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    HWND hWnd = CreateWindowEx(tmpl->exStyle, "#32770", AfxTranslate(tmpl->caption), tmpl->style, 0, 0, widget->width(),
                               widget->height(), parent, nullptr, GetModuleHandle(nullptr), nullptr);
    BindWidget(hWnd, widget);
    SyncRecordGeometry(hWnd, widget, false);
    // WM_CREATE has already been sent by now, and the controls are made only below; set-up that
    // needs them belongs in OnInitDialog.
    Attach(hWnd);
    for (size_t i = 0; i < tmpl->itemCount; ++i)
        CreateControl(widget, hWnd, tmpl->items[i], du);
    // A group box is drawn behind the controls inside it, and takes no clicks from them.
    for (QGroupBox* group : widget->findChildren<QGroupBox*>())
        group->lower();
    return TRUE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    // A zero id or null parent keeps what the constructor was given.
    if (nIDTemplate)
        m_nIDTemplate = nIDTemplate;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    if (m_hWnd || !CreateWindows())
        return FALSE;
    AfxCallWndProc(this, WM_INITDIALOG, 0, 0);
    // Looked up only now, as the WM_INITDIALOG handler may have destroyed the window.
    if (QWidget* w = AfxWidgetOf(m_hWnd))
        w->show();
    return m_hWnd != nullptr;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

INT_PTR CDialog::DoModal()
{
    if (m_hWnd || !CreateWindows())
        return -1;
    auto* widget = static_cast<DialogWidget*>(AfxWidgetOf(m_hWnd));
    widget->setModal(true);
    // Must be set before InvokeInitDialog, which takes a cleared flag as the sign that EndDialog
    // was called during initialisation.
    m_bModal = TRUE;
    m_nResult = -1;
    // The template stands at 0, 0: the dialog opens centred over its owner
    // (the main window, when none was named), else on the screen, and never
    // beyond the screen's available area, whatever the scale.
    CWinApp* owner = AfxGetApp();
    QWidget* over = m_pParentWnd                                              ? AfxWidgetOf(m_pParentWnd->m_hWnd)
                    : owner && owner->m_pMainWnd && owner->m_pMainWnd != this ? AfxWidgetOf(owner->m_pMainWnd->m_hWnd)
                                                                              : nullptr;
    if (QScreen* screen = over ? over->screen() : QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QPoint centre = over ? over->frameGeometry().center() : area.center();
        QPoint at = centre - widget->rect().center();
        // QRect::right() is the last column inside the area, hence the + 1: on columns 0 to 1919 a
        // dialog 400 wide can start at 1520 at most. For a dialog wider than the area, the inner
        // max keeps the upper bound from falling below the lower one, which std::clamp requires,
        // and the left edge stays visible.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - widget->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - widget->height())));
        widget->move(at);
    }

    // The result is what EndDialog was given, or still -1 if the window went away without it.
    if (!InvokeInitDialog()) {
        ::DestroyWindow(m_hWnd);
        delete widget;
        return m_nResult;
    }
    widget->show();

    // Files named on the command line arrive as a drop once the main window
    // has been painted, as a drop from a file manager would.
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        widget->m_afterFirstPaint = [this, app] {
            std::vector<std::string> files;
            // The swap empties the pending list, so the files are delivered only once.
            files.swap(PendingCommandLineFiles());
            if (!files.empty() && m_hWnd && (m_hWnd->exStyle & WS_EX_ACCEPTFILES))
                AfxCallWndProc(this, WM_DROPFILES, reinterpret_cast<WPARAM>(AfxCreateDrop(files)), 0);
            app->OnMainWindowShown();
        };
    }
    // The timer fires once the event loop runs, normally inside exec below. With the widget as its
    // context, it is dropped if the widget is deleted first.
    if (g_modalHook)
        QTimer::singleShot(0, widget, [this] {
            if (g_modalHook && m_bModal)
                g_modalHook(this);
        });
    // Skipped when EndDialog has already run, since exec would show the dialog again and wait for
    // a second end.
    if (m_bModal)
        widget->exec();

    m_bModal = FALSE;
    ::DestroyWindow(m_hWnd);
    delete widget;
    return m_nResult;
}

BOOL CDialog::InvokeInitDialog()
{
    AfxCallWndProc(this, WM_INITDIALOG, 0, 0);
    return m_hWnd != nullptr && m_bModal;
}

// The flag and result are set before done() makes exec return, because DoModal returns m_nResult
// and not the value from exec. A dialog made by Create is only hidden here; its window lives on
// until the destructor.
void CDialog::EndDialog(int nResult)
{
    m_nResult = nResult;
    m_bModal = FALSE;
    if (auto* widget = static_cast<DialogWidget*>(AfxWidgetOf(m_hWnd))) {
        widget->m_bEnding = true;
        widget->done(nResult);
        widget->hide();
    }
}

void CDialog::OnOK()
{
    // The controls are read into the variables before the dialog closes.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // Attaches on the first exchange only; later ones, in either direction, find the handle set
    // and do nothing.
    if (!rControl.m_hWnd)
        rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd);
}

// Saving copies control to variable, otherwise variable to control. A missing control leaves the
// variable unchanged.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    CWnd* item = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (!item)
        return;
    if (pDX->m_bSaveAndValidate)
        value = item->GetWindowText();
    else
        item->SetWindowText(value);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    CWnd* item = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    // The cast gives null for a control that is not a check box, and the value is then left alone.
    auto* box = item ? qobject_cast<QCheckBox*>(AfxWidgetOf(item->GetSafeHwnd())) : nullptr;
    if (!box)
        return;
    // Only two states exist here: a value of 2 shows as unchecked and is saved back as 0.
    if (pDX->m_bSaveAndValidate)
        value = box->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    else
        box->setChecked(value == BST_CHECKED);
}
