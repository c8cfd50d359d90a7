// The about box and the farewell: where they open and what they show.
#include "DialogFixture.h"

#include "app/AboutDlg.h"
#include "app/BinarizeApp.h"

#include <QKeyEvent>
#include <QScreen>

TEST_F(DialogTest, FarewellShowsWhenTheTickCountIsAMultipleOfTen)
{
    SetTickCountOverride(TRUE, 12341);
    Click(IDCANCEL);
    EXPECT_TRUE(m_boxes.empty());

    CBinarizeDlg second;
    ASSERT_TRUE(second.Create());
    SetTickCountOverride(TRUE, 12340);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(AfxWidgetOf(second.m_hWnd), &escape);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_STREQ(m_boxes[0].text, kFarewell);
    EXPECT_STREQ(m_boxes[0].caption, AfxGetApp()->m_pszAppName) << "no caption of its own";
    EXPECT_EQ(m_boxes[0].type, 0u);
}

// The about box opens centred over the main window, and a dialog never
// opens beyond the screen's available area (the same test runs at twice
// the scale, where the main dialog is larger than the offscreen screen).
TEST_F(DialogTest, DialogsOpenOverTheirOwnerAndInsideTheScreen)
{
    theApp.m_pMainWnd = &m_dlg;
    Dialog()->move(40, 30);
    QRect about;
    AfxSetModalDialogHook([&](CDialog* dlg) {
        about = AfxWidgetOf(dlg->m_hWnd)->geometry();
        dlg->EndDialog(IDOK);
    });
    m_dlg.SendMessage(WM_SYSCOMMAND, 16, 0);
    AfxProcessPendingMessages();
    AfxSetModalDialogHook(nullptr);
    theApp.m_pMainWnd = nullptr;
    ASSERT_FALSE(about.isEmpty());
    const QRect area = Dialog()->screen()->availableGeometry();
    EXPECT_GE(about.left(), area.left());
    EXPECT_GE(about.top(), area.top());
    if (about.width() < area.width() && Dialog()->frameGeometry().width() < area.width()) {
        EXPECT_LE(std::abs(about.center().x() - Dialog()->frameGeometry().center().x()), 2)
            << "centred over the main window";
    }
}

// Once the main dialog has its icon, the about box shows it too, not the
// toolkit's generic one.
TEST_F(DialogTest, TheAboutBoxShowsTheProgramsIcon)
{
    ASSERT_FALSE(Dialog()->windowIcon().isNull());
    QImage aboutIcon;
    AfxSetModalDialogHook([&](CDialog* dlg) {
        aboutIcon = AfxWidgetOf(dlg->m_hWnd)->windowIcon().pixmap(32, 32).toImage();
        dlg->EndDialog(IDOK);
    });
    CAboutDlg about;
    about.DoModal();
    AfxSetModalDialogHook(nullptr);
    EXPECT_EQ(aboutIcon, Dialog()->windowIcon().pixmap(32, 32).toImage());
}
