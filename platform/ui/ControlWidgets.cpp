/*
 * Builds the Qt widgets for the items of a dialog template and turns their Qt events into window
 * messages. CreateControl chooses the widget, connects its signals and binds it to a window
 * record; from then on its clicks, moves, picks and paint requests go through NotifyParent to the
 * object of the parent window. The dialog's own widget sends keys, close requests, dropped files
 * and system menu choices straight to its CDialog. Both routes end in AfxCallWndProc, and it is
 * the handlers, not the widgets, that decide what happens.
 */
#include "ControlWidgets.h"

#include "QtWindows.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/QtAccess.h"

#include "platform/ui/CommonControls.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <utility>

// The message goes to the parent's object, not to the control's. The call returns only after the
// handler has run, so callers may pass the address of a local structure in lParam. The handler's
// result is dropped.
void NotifyParent(QWidget* pControl, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND hWnd = AfxHwndOf(pControl);
    if (!IsWindow(hWnd))
        return;
    AfxCallWndProc(CWnd::FromHandle(hWnd->parent), message, wParam, lParam);
}

namespace {

// The style's own focus frame, a little inside the rectangle.
void DrawFocusFrame(QWidget* pWidget, QPainter* pPainter, const QRect& rc)
{
    QStyleOptionFocusRect option;
    option.initFrom(pWidget);
    // For a widget of 100 by 40 the frame's rectangle is 96 by 36, starting at (2, 2). The clip
    // then cuts out the middle 90 by 30, which leaves a ring three pixels wide.
    option.rect = rc.adjusted(2, 2, -2, -2);
    // Only the frame: some styles fill it with a tint, which would change
    // the picture inside.
    pPainter->save();
    pPainter->setClipRegion(QRegion(option.rect) - QRegion(option.rect.adjusted(3, 3, -3, -3)));
    pWidget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, pPainter, pWidget);
    // Takes the clip off again, so that it does not limit what the caller paints next.
    pPainter->restore();
}

}  // namespace

void OwnerDrawWidget::paintEvent(QPaintEvent*)
{
    HWND hWnd = AfxHwndOf(this);
    if (!IsWindow(hWnd))
        return;
    // The record is brought up to date first, because the device context and the client rectangle
    // below are both asked for by handle.
    SyncRecordGeometry(hWnd, this, true);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(hWnd->id);
    // Each paint asks for the whole picture. A focus change is not passed to the handler, since
    // the frame is added below.
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hwndItem = hWnd;
    dis.hDC = GetDC(hWnd);
    ::GetClientRect(hWnd, &dis.rcItem);
    // The parent's OnWndMsg hands this back to the control's OnChildNotify, and from there it
    // reaches CButton::DrawItem. The drawing goes to the window's surface through dis.hDC, not to
    // the widget.
    NotifyParent(this, WM_DRAWITEM, static_cast<WPARAM>(hWnd->id), reinterpret_cast<LPARAM>(&dis));
    ReleaseDC(hWnd, dis.hDC);
    // Tested again because the handler may have destroyed the window. The painter is opened only
    // now, to copy the finished surface to the widget in one go.
    if (IsWindow(hWnd)) {
        QPainter painter(this);
        painter.drawImage(0, 0, SurfaceImage(hWnd));
        if (hasFocus())
            DrawFocusFrame(this, &painter, rect());
    }
}

void OwnerDrawWidget::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // paintEvent looks at hasFocus each time, so a repaint is all it takes to show or remove the
    // frame.
    update();
}

void OwnerDrawWidget::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    update();
}

// Delete goes to the dialog, which decides what leaves the list.
void ListWidget::keyPressEvent(QKeyEvent* e)
{
    HWND hWnd = AfxHwndOf(this);
    // Delete with a modifier falls through to Qt, and so does the keypad's Delete, which Qt marks
    // with a keypad modifier.
    if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier && IsWindow(hWnd)) {
        // OnWndMsg matches a notification by the id and code in this header, not by wParam, so
        // both must be filled in.
        NMLVKEYDOWN key{{hWnd, static_cast<std::uintptr_t>(hWnd->id), LVN_KEYDOWN}, VK_DELETE, 0};
        NotifyParent(this, WM_NOTIFY, static_cast<WPARAM>(hWnd->id), reinterpret_cast<LPARAM>(&key));
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

void PushButtonWidget::paintEvent(QPaintEvent* e)
{
    QPushButton::paintEvent(e);
    if (hasFocus()) {
        QPainter painter(this);
        // One pixel here and two in DrawFocusFrame put the frame three pixels inside the button's
        // edge.
        DrawFocusFrame(this, &painter, rect().adjusted(1, 1, -1, -1));
    }
}

void ListWidget::paintEvent(QPaintEvent* e)
{
    QTreeWidget::paintEvent(e);
    // With items, the current one shows the focus; without, the list does.
    if (hasFocus() && topLevelItemCount() == 0) {
        // An item view paints on its viewport, so the painter must be opened there and not on the
        // list itself.
        QPainter painter(viewport());
        DrawFocusFrame(this, &painter, viewport()->rect());
    }
}

void ListWidget::focusInEvent(QFocusEvent* e)
{
    QTreeWidget::focusInEvent(e);
    // The rows and the frame are drawn on the viewport, which updating the list alone would not
    // repaint.
    viewport()->update();
}

void ListWidget::focusOutEvent(QFocusEvent* e)
{
    QTreeWidget::focusOutEvent(e);
    viewport()->update();
}

void OwnerDrawWidget::resizeEvent(QResizeEvent*)
{
    SyncRecordGeometry(AfxHwndOf(this), this, true);
}

void TrackbarWidget::mouseReleaseEvent(QMouseEvent* e)
{
    // The base class goes first, so that the slider has its final value when the handler asks for
    // the position. This marks the end of a mouse drag; the steps on the way arrive as WM_HSCROLL
    // from valueChanged.
    QSlider::mouseReleaseEvent(e);
    HWND hWnd = AfxHwndOf(this);
    if (!IsWindow(hWnd))
        return;
    NMHDR hdr{hWnd, static_cast<std::uintptr_t>(hWnd->id), NM_RELEASEDCAPTURE};
    NotifyParent(this, WM_NOTIFY, static_cast<WPARAM>(hWnd->id), reinterpret_cast<LPARAM>(&hdr));
}

DialogWidget::DialogWidget(CDialog* pDialog, const DialogTemplate& tmpl) : m_pDialog(pDialog)
{
    setWindowTitle(QString::fromUtf8(AfxTranslate(tmpl.caption)));
    setFont(DialogFont(tmpl));
    // Without this style Qt delivers no drag events, so dragEnterEvent and dropEvent stay idle.
    setAcceptDrops((tmpl.exStyle & WS_EX_ACCEPTFILES) != 0);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Shortcuts, not key presses: the focused drop-down list would take
    // Alt+Space as its own Space and open itself. Window managers keep
    // Alt+Space for their own menu; Shift+F10 is the desktop's key for a
    // context menu (the context-menu key arrives as a context menu event).
    auto* menuKey = new QAction(this);
    menuKey->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Space), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    menuKey->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(menuKey, &QAction::triggered, this, [this] { ShowSystemMenu(KeyboardMenuPosition()); });
    addAction(menuKey);
}

QPoint DialogWidget::KeyboardMenuPosition() const
{
    // By the control that has the focus, as the keyboard's user looks there.
    const QWidget* focused = focusWidget() ? focusWidget() : this;
    // The left edge at half height: for a control 24 pixels high, its point (0, 12). With no
    // focused control the dialog itself is measured.
    return focused->mapToGlobal(QPoint(0, focused->height() / 2));
}

void DialogWidget::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        // Handled here so that QDialog does not close the window on Escape by itself; the IDCANCEL
        // handler decides.
        AfxCallWndProc(m_pDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    } else if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        // Enter clicks the focused push button, else the default one.
        HWND focused = qobject_cast<QPushButton*>(focusWidget()) ? AfxHwndOf(focusWidget()) : nullptr;
        // IDOK is sent whenever no push button has the focus, whichever button the template marks
        // as default. An owner-drawn button is no QPushButton, so with the focus there Enter means
        // IDOK too.
        const int id = focused ? focused->id : IDOK;
        AfxCallWndProc(m_pDialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    } else if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
        AfxCallWndProc(m_pDialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_HELP), 0), 0);
    } else {
        QDialog::keyPressEvent(e);
    }
}

void DialogWidget::closeEvent(QCloseEvent* e)
{
    // The window manager's close button is the system menu's Close command;
    // the dialog decides whether it ends.
    if (m_bEnding) {
        QDialog::closeEvent(e);
        return;
    }
    // Refusing the event keeps the window open whatever the handler does. An unhandled SC_CLOSE
    // becomes WM_CLOSE in CWnd::DefWindowProc, and a WM_CLOSE handler can still turn it down.
    e->ignore();
    AfxCallWndProc(m_pDialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* e)
{
    // A keyboard request opens the menu by the focused control, a mouse request at the pointer.
    ShowSystemMenu(e->reason() == QContextMenuEvent::Keyboard ? KeyboardMenuPosition() : e->globalPos());
}

void DialogWidget::ShowSystemMenu(const QPoint& globalPos)
{
    CMenu* menu = m_pDialog->GetSystemMenu(FALSE);
    if (!menu)
        return;
    QMenu popup(this);
    // Zero stands for a menu closed without a choice, so an item with id 0 sends no command. The
    // lambdas may write to this local because exec does not return before the menu has closed.
    UINT chosen = 0;
    for (const CMenu::Item& item : menu->GetItems()) {
        if (item.nFlags & MF_SEPARATOR) {
            popup.addSeparator();
            continue;
        }
        // The text may hold a tab and a key name; Qt shows the part after the tab in the menu's
        // shortcut column.
        QAction* action = popup.addAction(QString::fromUtf8(static_cast<LPCSTR>(item.text)));
        QObject::connect(action, &QAction::triggered, &popup, [&chosen, id = item.nID] { chosen = id; });
    }
    // The command runs once the menu has closed, as a chosen item's does.
    popup.exec(globalPos);
    if (chosen)
        AfxCallWndProc(m_pDialog, WM_SYSCOMMAND, chosen, 0);
}

void DialogWidget::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Focus marks from the start: the style would otherwise draw them only
    // once the keyboard has moved the focus, and a mouse user would never
    // see which button Enter presses. (Set here: making the window clears it.)
    setAttribute(Qt::WA_KeyboardFocusChange);
    // Done at each show, so items added to the system menu before then get their shortcuts.
    MakeMenuShortcuts();
}

void DialogWidget::MakeMenuShortcuts()
{
    // The old actions must go before new ones are made: two actions with the same key are
    // ambiguous to Qt, and neither would fire. Deleting an action also takes it off the widget.
    qDeleteAll(std::exchange(m_menuShortcuts, {}));
    CMenu* menu = m_pDialog->GetSystemMenu(FALSE);
    if (!menu)
        return;
    for (const CMenu::Item& item : menu->GetItems()) {
        const QString text = QString::fromUtf8(static_cast<LPCSTR>(item.text));
        const int tab = text.indexOf(QLatin1Char('\t'));
        if ((item.nFlags & MF_SEPARATOR) || tab < 0)
            continue;
        auto* action = new QAction(this);
        // With the text "Open\tCtrl+O" the tab is at 4 and the key is read from position 5,
        // "Ctrl+O". PortableText reads the same key names in every language.
        action->setShortcut(QKeySequence(text.mid(tab + 1), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WindowShortcut);
        // Sends the same command as choosing the item in ShowSystemMenu, but without opening the
        // menu. The id is copied, as the loop's item does not outlive this function.
        QObject::connect(action, &QAction::triggered, this,
                         [this, id = item.nID] { AfxCallWndProc(m_pDialog, WM_SYSCOMMAND, id, 0); });
        addAction(action);
        m_menuShortcuts.push_back(action);
    }
}

namespace {

// Paths in the order of the drag, as UTF-8. Links that are not local files are left out, and
// missing data gives an empty list.
std::vector<std::string> LocalFiles(const QMimeData* mime)
{
    std::vector<std::string> files;
    if (mime)
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                files.push_back(url.toLocalFile().toStdString());
    return files;
}

}  // namespace

void DialogWidget::dragEnterEvent(QDragEnterEvent* e)
{
    // Qt sends the drop only if the drag was accepted here, so a drag without local files is
    // turned away at the edge of the window.
    if (!LocalFiles(e->mimeData()).empty())
        e->acceptProposedAction();
}

void DialogWidget::dropEvent(QDropEvent* e)
{
    const std::vector<std::string> files = LocalFiles(e->mimeData());
    if (files.empty())
        return;
    e->acceptProposedAction();
    AfxCallWndProc(m_pDialog, WM_DROPFILES, reinterpret_cast<WPARAM>(AfxCreateDrop(files)), 0);
}

void DialogWidget::paintEvent(QPaintEvent* e)
{
    // The callback is taken out of m_afterFirstPaint as the timer is set, so it runs once however
    // many paints follow. The timer is tied to this widget and does not fire if the widget goes
    // first.
    QDialog::paintEvent(e);
    // Children paint after their parent in the same pass; run after all of them.
    if (m_afterFirstPaint)
        QTimer::singleShot(0, this, std::exchange(m_afterFirstPaint, nullptr));
}

void DialogWidget::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    SyncRecordGeometry(AfxHwndOf(this), this, false);
}

// Makes the widget first and the window record after it, since the record takes over the widget's
// final geometry. The signal lambdas look the handle up when they fire, so they can be connected
// before the record exists. The widget belongs to pParent, as Qt children do.
QWidget* CreateControl(DialogWidget* pParent, HWND hParent, const DialogItemTemplate& item, const DialogUnits& du)
{
    const char* translated = AfxTranslate(item.text ? item.text : "");
    const QString text = QString::fromUtf8(translated);
    const std::string cls = item.className;
    QWidget* widget = nullptr;
    if (cls == "Button") {
        switch (item.style & BS_TYPEMASK) {
        case BS_OWNERDRAW:
            widget = new OwnerDrawWidget(pParent);
            break;
        case BS_AUTOCHECKBOX: {
            auto* box = new QCheckBox(text, pParent);
            // Qt emits clicked for the user's action but not for setChecked, so code that sets the
            // box sends no BN_CLICKED.
            QObject::connect(box, &QCheckBox::clicked, box, [box, id = item.id] {
                NotifyParent(box, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
            });
            widget = box;
            break;
        }
        case BS_GROUPBOX:
            widget = new QGroupBox(text, pParent);
            break;
        default: {
            auto* button = new PushButtonWidget(text, pParent);
            // Push buttons in a QDialog start out as auto-default, which would move the default
            // mark to whichever has the focus. Here it stays with the template's BS_DEFPUSHBUTTON.
            button->setAutoDefault(false);
            button->setDefault((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            QObject::connect(button, &QPushButton::clicked, button, [button, id = item.id] {
                NotifyParent(button, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
            });
            widget = button;
            break;
        }
        }
    } else if (cls == "Static") {
        auto* label = new QLabel(pParent);
        if ((item.style & 0x1F) == SS_ICON) {
            // An icon's text is its resource number after a hash sign: "#128" gives 128, and text
            // without the sign gives 0.
            const int iconId = text.startsWith('#') ? text.mid(1).toInt() : 0;
            label->setPixmap(IconPixmap(LoadIcon(GetModuleHandle(nullptr), MAKEINTRESOURCE(iconId)), 32));
        } else {
            label->setText(text);
            // Left to itself, QLabel would read text that looks like markup as rich text.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        widget = label;
    } else if (cls == "msctls_trackbar32") {
        auto* slider = new TrackbarWidget(Qt::Horizontal, pParent);
        slider->setTickPosition((item.style & TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBothSides);
        // Fires for any change of value, including one made by SetPos. The position travels in 16
        // bits, so a handler that reads it from wParam needs a range within 0 to 65535; GetPos
        // returns the full number.
        QObject::connect(slider, &QSlider::valueChanged, slider, [slider](int value) {
            NotifyParent(slider, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, static_cast<WORD>(value)),
                         reinterpret_cast<LPARAM>(AfxHwndOf(slider)));
        });
        widget = slider;
    } else if (cls == "ComboBox") {
        auto* combo = new QComboBox(pParent);
        // Qt's drop-down list would swallow the context menu event (a right
        // click, the context-menu key) that the dialog's menu answers.
        combo->setContextMenuPolicy(Qt::NoContextMenu);
        // activated also fires when the user picks the entry that is already chosen, so the
        // handler may see no change.
        QObject::connect(combo, &QComboBox::activated, combo, [combo, id = item.id] {
            NotifyParent(combo, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(AfxHwndOf(combo)));
        });
        widget = combo;
    } else if (cls == "SysListView32") {
        auto* list = new ListWidget(pParent);
        list->setRootIsDecorated(false);
        // QTreeWidget starts with one column; zero lets InsertColumn count only those it has
        // added.
        list->setColumnCount(0);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Sorting would move rows and make the index that InsertItem returned point at another
        // item.
        list->setSortingEnabled(false);
        list->header()->setSectionsClickable(false);
        list->setHeaderLabels({});
        widget = list;
    } else {
        // An unknown class still gets a plain widget, so it keeps its place and its id in the
        // dialog.
        widget = new QWidget(pParent);
    }
    // The template measures in dialog units, which the converter turns into pixels.
    widget->setGeometry(du.X(item.x), du.Y(item.y), du.X(item.cx), du.Y(item.cy));
    // Without WS_TABSTOP a control takes no focus at all, not even by a click.
    if (!(item.style & WS_TABSTOP))
        widget->setFocusPolicy(Qt::NoFocus);
    else if (dynamic_cast<OwnerDrawWidget*>(widget))
        widget->setFocusPolicy(Qt::StrongFocus);  // a plain widget takes no focus; a button does

    HWND hWnd = CreateWindowEx(0, item.className, translated, item.style, widget->x(), widget->y(), widget->width(),
                               widget->height(), hParent, nullptr, GetModuleHandle(nullptr), nullptr);
    // Handlers are found by this id, and the paint and notification code reads it from the record.
    hWnd->id = item.id;
    BindWidget(hWnd, widget);
    // The class is tested too, because the same low style bits mean something else for controls
    // that are not buttons.
    SyncRecordGeometry(hWnd, widget, (item.style & BS_TYPEMASK) == BS_OWNERDRAW && cls == "Button");
    return widget;
}
