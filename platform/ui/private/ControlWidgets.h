// Private: the widgets that stand for the controls of a dialog template.
#pragma once

#include "platform/ui/Resources.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <vector>

class CDialog;

// Sends a message from the user to the dialog the widget belongs to.
void NotifyParent(QWidget* pControl, UINT message, WPARAM wParam, LPARAM lParam);

// An owner-drawn button: the owner paints its retained surface, which is
// then put on screen.
// With the keyboard's focus it shows a focus frame over what the owner drew.
class OwnerDrawWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

// A report-view list; empty, it still shows that it has the keyboard's focus.
// A push button that marks its focus inside its frame: the style draws a
// focused button as it draws the default one, so on the default button the
// focus would not show.
class PushButtonWidget : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class ListWidget : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

// A trackbar that tells its dialog of every change of its position
// (WM_HSCROLL: keys, wheel, page and drag alike) and when the mouse lets go
// of it.
class TrackbarWidget : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class DialogWidget : public QDialog {
public:
    DialogWidget(CDialog* pDialog, const DialogTemplate& tmpl);
    bool m_bEnding = false;
    // Runs once the dialog and its controls have been painted for the first time.
    std::function<void()> m_afterFirstPaint;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void ShowSystemMenu(const QPoint& globalPos);
    QPoint KeyboardMenuPosition() const;
    // The system menu's items that name a key after a tab ("...\tCtrl+O")
    // answer that key anywhere in the dialog.
    void MakeMenuShortcuts();
    std::vector<QAction*> m_menuShortcuts;
    CDialog* m_pDialog;
};

// Makes the widget and the window record of one template item.
QWidget* CreateControl(DialogWidget* pParent, HWND hParent, const DialogItemTemplate& item,
                       const struct DialogUnits& du);
