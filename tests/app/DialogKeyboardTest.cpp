// The keyboard: focus marks, the tab order, the menu and F1.
#include "DialogFixture.h"

#include "platform/ui/CMenu.h"

#include <QKeyEvent>

TEST_F(DialogTest, SystemMenuCommandSixteenOpensTheAboutBox)
{
    CMenu* menu = m_dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    const auto& items = menu->GetItems();
    ASSERT_GE(items.size(), 2u);
    EXPECT_TRUE(items[items.size() - 2].nFlags & MF_SEPARATOR);
    EXPECT_EQ(items.back().nID, 16u);
    EXPECT_STREQ(items.back().text, "Nimaru のﾊﾞｰｼﾞｮﾝ情報(&A)...");

    std::string caption;
    AfxSetModalDialogHook([&](CDialog* dlg) {
        caption = dlg->GetWindowText().str();
        dlg->EndDialog(IDOK);
    });
    AfxCallWndProc(&m_dlg, WM_SYSCOMMAND, 16, 0);
    AfxSetModalDialogHook(nullptr);
    EXPECT_EQ(caption, "Nimaruのﾊﾞｰｼﾞｮﾝ情報");
}

// The preview and the empty list take the keyboard's focus, and show it.
TEST_F(DialogTest, ThePreviewAndTheEmptyListShowTheirFocus)
{
    Dialog()->show();
    Dialog()->activateWindow();
    QApplication::setActiveWindow(Dialog());
    // Reached with Tab, as a keyboard user reaches them.
    for (int id : {IDC_PREVIEW, IDC_LIST_FILES}) {
        Item(IDOK)->setFocus();
        QApplication::processEvents();
        const QImage without = Item(id)->grab().toImage();
        for (int tabs = 0; tabs < 8 && !Item(id)->hasFocus(); ++tabs) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(Dialog()->focusWidget(), &tab);
        }
        QApplication::processEvents();
        ASSERT_TRUE(Item(id)->hasFocus()) << id;
        EXPECT_NE(Item(id)->grab().toImage(), without) << "control " << id << " shows no focus";
    }
}

// Tab walks the controls in the template's order of tab stops; the preview
// button is one of them (it still reacts to no input).
TEST_F(DialogTest, TabOrderFollowsTheTemplate)
{
    const int expected[] = {IDOK,
                            IDCANCEL,
                            IDC_PREVIEW,
                            IDC_SLIDER_THRESHOLD,
                            IDC_COMBO_TONE,
                            IDC_LIST_FILES,
                            IDC_CHECK_ROTATE,
                            IDC_CHECK_MEDIAN,
                            IDOK};
    auto idOf = [&](QWidget* w) {
        for (int id : expected)
            if (Item(id) == w)
                return id;
        return -1;
    };
    Dialog()->show();
    Item(IDOK)->setFocus();
    std::vector<int> order{idOf(Dialog()->focusWidget())};
    for (size_t i = 1; i < std::size(expected); ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(Dialog()->focusWidget(), &tab);
        order.push_back(idOf(Dialog()->focusWidget()));
    }
    EXPECT_EQ(order, std::vector<int>(std::begin(expected), std::end(expected)));
}

// F1 is the framework's help command; the application's message map sends
// it to CWinApp::OnHelp, which shows nothing without help content.
TEST_F(DialogTest, F1ReachesTheApplicationsHelpHandler)
{
    int requests = 0;
    AfxSetHelpResponder([&] { ++requests; });
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(Dialog(), &f1);
    AfxSetHelpResponder(nullptr);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(m_boxes.empty()) << "nothing visible";
}

// Every control that takes the focus shows it, however it got there: the
// default button too, focused by the mouse, not only after Tab.
TEST_F(DialogTest, EveryControlShowsItsFocusMarkTheDefaultButtonIncluded)
{
    Dialog()->show();
    QApplication::setActiveWindow(Dialog());
    for (int id : {IDOK, IDCANCEL, IDC_CHECK_ROTATE, IDC_CHECK_MEDIAN, IDC_SLIDER_THRESHOLD, IDC_COMBO_TONE}) {
        const int other = id == IDCANCEL ? IDOK : IDCANCEL;
        Item(other)->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        const QImage without = Item(id)->grab().toImage();
        Item(id)->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(Item(id)->hasFocus()) << id;
        EXPECT_NE(Item(id)->grab().toImage(), without) << "control " << id << " shows no focus";
    }
}
