/*
 * Ties window objects to window handles and routes messages to their handlers. A message for a
 * handle reaches AfxWndProc, which finds the object through the handle's object pointer and calls
 * WindowProc; OnWndMsg then walks the chain of message maps, and DefWindowProc takes what no
 * handler claimed. Attach and Detach change m_hWnd and the handle's object pointer together, and
 * the rest relies on the two agreeing. Messages that start with the user come in through
 * AfxCallWndProc, which keeps a CException from unwinding into Qt.
 */
#include "platform/ui/CWnd.h"

#include "QtWindows.h"
#include "platform/core/CException.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtAccess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QWidget>

#include <cerrno>
#include <cstring>

// The root of each chain: it has no entries and a null pBaseMap, which is what ends the loops in
// OnCmdMsg and OnWndMsg.
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    static const AFX_MSGMAP map{nullptr, nullptr, 0};
    return &map;
}

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // Clears the handle's pointer to this object, so that FromHandle cannot return it once it is
    // gone. The window itself stays.
    Detach();
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode)
{
    // Goes from the most derived map towards the root and stops at the first match, so a derived
    // class's entry hides a base entry with the same id and code.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pBaseMap)
        for (size_t i = 0; i < map->nCount; ++i) {
            const AFX_MSGMAP_ENTRY& e = map->lpEntries[i];
            if (e.nMessage == WM_COMMAND && e.nID == nID && e.nCode == static_cast<UINT>(nCode)) {
                e.pfn(this, MAKEWPARAM(static_cast<WORD>(nID), static_cast<WORD>(nCode)), 0);
                return TRUE;
            }
        }
    return FALSE;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const
{
    // The qualified call picks the base class's map. A virtual call would land in the most derived
    // override and break the chain.
    static const AFX_MSGMAP map{CCmdTarget::GetMessageMap(), nullptr, 0};
    return &map;
}

// Null both for a window that no longer exists and for a live one that has no object, so callers
// must expect null even with a good handle.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    return IsWindow(hWnd) ? static_cast<CWnd*>(hWnd->object) : nullptr;
}

BOOL CWnd::Attach(HWND hWnd)
{
    // One object per window and one window per object: a second binding on either side is refused,
    // not replaced.
    if (!IsWindow(hWnd) || m_hWnd || hWnd->object)
        return FALSE;
    m_hWnd = hWnd;
    hWnd->object = this;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    // The window may have gone already, so its record is read only after IsWindow. The comparison
    // keeps this object from clearing a binding that belongs to another.
    if (IsWindow(hWnd) && hWnd->object == this)
        hWnd->object = nullptr;
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    HWND hWnd = pParent ? ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)) : nullptr;
    if (!hWnd)
        return FALSE;
    // A temporary object handed out before gives way to the lasting one.
    if (CWnd* temp = FromHandle(hWnd); temp && temp->m_bTemporary) {
        // Attach refuses a window that still has an object, so the temporary one must let go
        // first. Pointers that GetDlgItem returned for this control are invalid from here on.
        temp->Detach();
        delete temp;
    }
    return Attach(hWnd);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !hWnd)
        return FALSE;
    // The lambda holds the handle and looks the object up only on delivery. wParam and lParam are
    // copied as plain numbers, so anything they point to must live until then. TRUE says that the
    // message was queued, not that it was handled.
    return QMetaObject::invokeMethod(
        app,
        [hWnd, message, wParam, lParam] {
            if (CWnd* pWnd = IsWindow(hWnd) ? CWnd::FromHandle(hWnd) : nullptr)
                AfxCallWndProc(pWnd, message, wParam, lParam);
        },
        Qt::QueuedConnection);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Pops the entry even when a handler throws; otherwise Default would later replay a message
    // that is no longer being handled. Messages nest: if a WM_COMMAND handler sends this window
    // WM_CLOSE, the stack holds two entries, and WM_COMMAND is on top again once the inner call
    // returns.
    struct Guard {
        std::vector<CurrentMessage>& stack;
        ~Guard() { stack.pop_back(); }
    };
    m_messages.push_back({message, wParam, lParam});
    Guard guard{m_messages};
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::Default()
{
    if (m_messages.empty())
        return 0;
    // A copy, because default processing can send this window further messages, and the push in
    // WindowProc may move the vector's storage.
    const CurrentMessage m = m_messages.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

// The base declines, which leaves the message to the parent's own message map.
BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Owner drawing goes back to the control that is drawn.
    if (message == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (CWnd* child = dis ? FromHandle(dis->hwndItem) : nullptr)
            if (child->OnChildNotify(message, wParam, lParam, pResult))
                return TRUE;
    }
    UINT code = 0, id = 0;
    if (message == WM_COMMAND) {
        // A wParam of 0x00010064 gives code 1 and id 100.
        code = HIWORD(wParam);
        id = LOWORD(wParam);
    } else if (message == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        code = hdr->code;
        id = static_cast<UINT>(hdr->idFrom);
    }
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pBaseMap)
        for (size_t i = 0; i < map->nCount; ++i) {
            const AFX_MSGMAP_ENTRY& e = map->lpEntries[i];
            if (e.nMessage != message)
                continue;
            // Commands and notifications must match on code and id as well; other messages match
            // by number alone.
            if ((message == WM_COMMAND || message == WM_NOTIFY) && (e.nCode != code || e.nID != id))
                continue;
            *pResult = e.pfn(this, wParam, lParam);
            return TRUE;
        }
    // A command no window handles goes last to the application object.
    if (message == WM_COMMAND && AfxGetApp() && AfxGetApp()->OnCmdMsg(id, static_cast<int>(code))) {
        *pResult = 0;
        return TRUE;
    }
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The low four bits are masked off before the comparison, so 0xF063 counts as 0xF060. The
    // command is sent on as WM_CLOSE, which gives a WM_CLOSE handler in the map the chance to keep
    // the window; only an unhandled one destroys it.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE)
        return SendMessage(WM_CLOSE);
    if (message == WM_CLOSE) {
        DestroyWindow();
        return 0;
    }
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

void CWnd::DoDataExchange(CDataExchange*)
{
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    // The flag gives DoDataExchange its direction. The result is TRUE whenever DoDataExchange
    // returns.
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    HWND h = ::GetDlgItem(m_hWnd, nID);
    if (!h)
        return nullptr;
    if (CWnd* attached = FromHandle(h))
        return attached;
    // A temporary window object, as the framework hands out; it goes with its window.
    auto* temp = new CWnd;
    // The flag lets AfxWndProc delete the object along with its window and lets SubclassDlgItem
    // replace it, so callers must neither delete the pointer nor keep it for long.
    temp->m_bTemporary = true;
    temp->Attach(h);
    return temp;
}

CWnd* CWnd::GetParent() const
{
    // Unlike GetDlgItem, this makes no temporary object: a parent without one gives null.
    return IsWindow(m_hWnd) ? FromHandle(m_hWnd->parent) : nullptr;
}

// The state before, as Windows answers: nonzero when it was disabled.
BOOL CWnd::EnableWindow(BOOL bEnable)
{
    QWidget* w = AfxWidgetOf(m_hWnd);
    if (!w)
        return FALSE;
    // Must be read before the change. Qt also reports a widget as disabled while its parent is.
    const BOOL wasDisabled = !w->isEnabled();
    w->setEnabled(bEnable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    QWidget* w = AfxWidgetOf(m_hWnd);
    return w && w->isEnabled();
}

void CWnd::SetWindowText(LPCSTR lpszString)
{
    QWidget* w = AfxWidgetOf(m_hWnd);
    if (!w)
        return;
    const QString text = QString::fromUtf8(lpszString ? lpszString : "");
    m_hWnd->title = lpszString ? lpszString : "";
    // Qt keeps the caption in a different property for each kind of widget. GetWindowText tests
    // the same types, so a new kind must be added to both.
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(text);
    else
        w->setWindowTitle(text);
}

CString CWnd::GetWindowText() const
{
    QWidget* w = AfxWidgetOf(m_hWnd);
    if (!w)
        return CString();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text().toUtf8().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text().toUtf8().toStdString();
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return group->title().toUtf8().toStdString();
    return w->windowTitle().toUtf8().toStdString();
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::GetClientRect(m_hWnd, lpRect);
}

void CWnd::Invalidate(BOOL bErase)
{
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}

BOOL CWnd::IsIconic() const
{
    QWidget* w = AfxWidgetOf(m_hWnd);
    return w && w->isMinimized();
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    // Slot 1 is the big icon, slot 0 the small one. The handle is remembered even when there is no
    // widget to show it, and the previous one goes back to the caller undestroyed.
    HICON old = m_hIcons[bBigIcon ? 1 : 0];
    m_hIcons[bBigIcon ? 1 : 0] = hIcon;
    if (QWidget* w = AfxWidgetOf(m_hWnd)) {
        // Built again from both slots, so setting one size does not lose the other.
        QIcon icon;
        for (HICON h : m_hIcons)
            if (h) {
                icon.addPixmap(IconPixmap(h, 32));
                icon.addPixmap(IconPixmap(h, 16));
            }
        // The installed theme's icon where there is one; the resource's
        // artwork otherwise.
        const QString themed = AfxThemeIconName();
        const QIcon shown = themed.isEmpty() ? icon : QIcon::fromTheme(themed, icon);
        w->setWindowIcon(shown);
        // The program's other windows (the about box, message boxes) show
        // the same icon rather than the toolkit's.
        if (bBigIcon)
            QApplication::setWindowIcon(shown);
    }
    return old;
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    // The application's name, as the desktop's language writes it.
    if (!lpszCaption && AfxGetApp())
        lpszCaption = AfxTranslate(AfxGetApp()->m_pszAppName);
    return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

BOOL CWnd::DestroyWindow()
{
    return ::DestroyWindow(m_hWnd);
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandle(hWnd);
    if (!pWnd)
        return ::DefWindowProc(hWnd, message, wParam, lParam);
    // Dealt with here and not passed to WindowProc, so message maps do not see it. Only temporary
    // objects are deleted; the others belong to whoever made them.
    if (message == WM_NCDESTROY) {
        pWnd->Detach();
        if (pWnd->m_bTemporary)
            delete pWnd;
        return 0;
    }
    return pWnd->WindowProc(message, wParam, lParam);
}

LRESULT AfxCallWndProc(CWnd* pWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The exception is caught by pointer, so it must be released with Delete after the report.
    // Exceptions of other types pass through.
    try {
        return pWnd ? pWnd->SendMessage(message, wParam, lParam) : 0;
    } catch (CException* e) {
        AfxReportException(e);
        e->Delete();
        return 0;
    }
}
