// How files join and leave the queue: drops, the command line, the menus, Delete.
#include "DialogFixture.h"

#include "app/BinarizeApp.h"
#include "platform/core/Language.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Resources.h"
#include "support/JpegFixtures.h"
#include "support/TiffGifFixtures.h"

#include <QContextMenuEvent>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

TEST_F(DialogTest, DropQueuesEveryEndingReadAsWrittenAndPreviewsTheHead)
{
    WriteBmp(m_dir / "A.BMP", 300, 200, 0);
    WriteBytes(m_dir / "b.Jpg", EncodeJpeg({64, 48, 3, false, 90}));
    WriteBytes(m_dir / "c.png", {1, 2, 3});
    WriteBytes(m_dir / "d.jpeg", EncodeJpeg({8, 8, 3, false, 90}));
    WriteBytes(m_dir / "e.JPE", EncodeJpeg({8, 8, 3, false, 90}));
    Drop({m_dir / "A.BMP", m_dir / "b.Jpg", m_dir / "c.png", m_dir / "d.jpeg", m_dir / "e.JPE", m_dir / "f.psd",
          m_dir / "g.TIF", m_dir / "h.tiff", m_dir / "i.Gif"});
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "A.BMP", m_dir / "b.Jpg", m_dir / "c.png", m_dir / "d.jpeg",
                                                 m_dir / "e.JPE", m_dir / "g.TIF", m_dir / "h.tiff", m_dir / "i.Gif"}));
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Shown(), Batch({}, m_dir / "A.BMP"));
    EXPECT_TRUE(m_boxes.empty());

    // A second drop goes in front, each file at its index within the drop.
    WriteBmp(m_dir / "x.bmp", 10, 10, 0);
    Drop({m_dir / "note.txt", m_dir / "x.bmp"});
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "A.BMP", m_dir / "x.bmp", m_dir / "b.Jpg", m_dir / "c.png",
                                                 m_dir / "d.jpeg", m_dir / "e.JPE", m_dir / "g.TIF", m_dir / "h.tiff",
                                                 m_dir / "i.Gif"}));
}

// Names typed in a terminal reach the dialog as the framework delivers
// them (absolute and normalised): each is queued however it was spelled.
TEST_F(DialogTest, CommandLineNamesAreQueuedHoweverTheyAreSpelled)
{
    std::filesystem::create_directories(m_dir / "sub");
    WriteBytes(m_dir / "a.jpeg", EncodeJpeg({64, 48, 3, false, 90}));
    WriteBytes(m_dir / "b.jpe", EncodeJpeg({64, 48, 3, false, 90}));
    WriteBytes(m_dir / "C.JPG", EncodeJpeg({64, 48, 3, false, 90}));
    WriteBmp(m_dir / "d.bmp", 20, 20, 0);
    WriteBytes(m_dir / "e.jpg", EncodeJpeg({16, 16, 3, false, 90}));
    std::filesystem::create_symlink(m_dir / "e.jpg", m_dir / "link.jpg");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(m_dir / "sub");
    std::vector<std::string> args = {"nimaru",     "../a.jpeg", "./../b.jpe", "../sub/../C.JPG", "/" + m_dir / "/d.bmp",
                                     "../link.jpg"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    std::vector<std::string> files;
    int exitCode = -1;
    ASSERT_TRUE(theApp.ParseCommandLine(int(argv.size()), argv.data(), &files, &exitCode));
    std::filesystem::current_path(before);
    EXPECT_TRUE(theApp.m_notQueued.empty());
    theApp.m_notQueued.clear();
    std::vector<std::string> delivered;
    for (const std::string& f : files)
        delivered.push_back((std::filesystem::path(m_dir / "sub") / f).lexically_normal().string());
    Drop(delivered);
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "a.jpeg", m_dir / "b.jpe", m_dir / "C.JPG", m_dir / "d.bmp",
                                                 m_dir / "link.jpg"}));
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Shown(), Batch({}, m_dir / "a.jpeg"));
}

// A file name that is not UTF-8 (café.jpg written in Latin-1), as the
// command line hands it over, reaches the reader byte for byte; the list
// shows it as well as it can.
TEST_F(DialogTest, ANameThatIsNotUtf8ReachesTheReaderByteForByte)
{
    const std::string name = m_dir / "caf\xe9.jpg";
    WriteBytes(name, EncodeJpeg({40, 30, 3, false, 90}));
    AfxCallWndProc(&m_dlg, WM_DROPFILES, reinterpret_cast<WPARAM>(AfxCreateDrop({name})), 0);
    WaitForLoad();
    EXPECT_TRUE(m_boxes.empty()) << (m_boxes.empty() ? "" : std::string(m_boxes[0].text));
    EXPECT_EQ(Queue(), std::vector<std::string>{name});
    EXPECT_EQ(Work(), Expected(name, 127));
}

// A dropped folder's pictures take its place in the drop, in name order,
// subfolders included; what is not a picture stays out.
TEST_F(DialogTest, ADroppedFolderQueuesThePicturesBelowItInNameOrder)
{
    const std::string pics = m_dir / "pics";
    ASSERT_EQ(mkdir(pics.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((pics + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((pics + "/empty.jpg").c_str(), 0755), 0);
    WriteBmp(pics + "/a.bmp", 40, 30, 10);
    WriteBmp(pics + "/b.jpg", 40, 30, 20);
    WriteBmp(pics + "/sub/c.png", 40, 30, 30);
    WriteBmp(pics + "/z.PNG", 40, 30, 40);
    WriteBmp(pics + "/notes.txt", 40, 30, 50);
    const std::string first = m_dir / "first.bmp", after = m_dir / "after.bmp";
    WriteBmp(first, 40, 30, 60);
    WriteBmp(after, 40, 30, 70);
    Drop({first});
    Drop({pics, after});
    EXPECT_EQ(Queue(), (std::vector<std::string>{pics + "/a.bmp", pics + "/b.jpg", pics + "/sub/c.png", pics + "/z.PNG",
                                                 after, first}));
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Work(), Expected(pics + "/a.bmp", kDefaultThreshold));
    EXPECT_TRUE(m_boxes.empty());
}

// Delete takes the selected rows out of the queue; when the head goes, the
// next file is loaded and shown.
TEST_F(DialogTest, DeleteRemovesTheSelectedRowsAndTheHeadsRemovalLoadsTheNext)
{
    std::vector<std::string> files;
    for (const char* name : {"h.bmp", "m.bmp", "t.bmp", "u.bmp"}) {
        files.push_back(m_dir / name);
        WriteBmp(files.back(), 40, 30, BYTE(name[0] * 3));
    }
    Drop(files);
    auto* list = static_cast<QTreeWidget*>(Item(IDC_LIST_FILES));
    auto select = [&](std::initializer_list<int> rows) {
        list->clearSelection();
        for (int row : rows)
            list->topLevelItem(row)->setSelected(true);
    };
    select({1});
    QTest::keyClick(list, Qt::Key_Delete);
    WaitForLoad();
    EXPECT_EQ(Queue(), (std::vector<std::string>{files[0], files[2], files[3]}));
    EXPECT_EQ(Work(), Expected(files[0], kDefaultThreshold));

    select({0, 1});
    QTest::keyClick(list, Qt::Key_Delete);
    WaitForLoad();
    EXPECT_EQ(Queue(), std::vector<std::string>{files[3]});
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Work(), Expected(files[3], kDefaultThreshold));

    select({0});
    QTest::keyClick(list, Qt::Key_Delete);
    WaitForLoad();
    EXPECT_TRUE(Queue().empty());
    EXPECT_FALSE(m_dlg.m_bLoaded);
    EXPECT_TRUE(m_boxes.empty());
}

// Files come in by keyboard and menu too: Ctrl+O, the dialog's menu (Alt+Space)
// and the list's context menu ask for files among what the converter reads,
// and queue the chosen ones after those already queued.
class AddFilesTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        AfxSetFileDialogResponder([this](const FileDialogCall& call) {
            m_calls.push_back(call);
            return m_answer;
        });
        Dialog()->show();
        QApplication::setActiveWindow(Dialog());
        AfxProcessPendingMessages();
    }
    void TearDown() override
    {
        AfxSetFileDialogResponder(nullptr);
        DialogTest::TearDown();
    }
    // Opens a popup menu with open() and picks its entry starting with prefix.
    void PickFromMenu(const std::function<void()>& open, const QString& prefix)
    {
        bool picked = false;
        QTimer::singleShot(0, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            for (QAction* action : popup->actions())
                if (action->text().startsWith(prefix)) {
                    picked = true;
                    action->trigger();
                }
            popup->close();
        });
        open();
        WaitForLoad();
        EXPECT_TRUE(picked) << prefix.toStdString();
        // The offscreen platform gives the activation back to no window.
        QApplication::setActiveWindow(Dialog());
    }

    std::vector<FileDialogCall> m_calls;
    std::vector<std::string> m_answer;
};

TEST_F(AddFilesTest, CtrlOAndBothMenusQueueTheChosenFiles)
{
    const std::string a = m_dir / "a.bmp", b = m_dir / "b.bmp", c = m_dir / "c.bmp", d = m_dir / "d.bmp";
    for (const std::string& path : {a, b, c, d})
        WriteBmp(path, 40, 30, BYTE(path.size()));

    m_answer = {a};
    QTest::keyClick(Item(IDC_SLIDER_THRESHOLD), Qt::Key_O, Qt::ControlModifier);
    WaitForLoad();
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(Queue(), std::vector<std::string>{a});
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Work(), Expected(a, kDefaultThreshold));
    // Filtered by what is read, every ending of it, and a way to all files.
    ASSERT_EQ(m_calls[0].filters.size(), 2u);
    const std::vector<std::string>& patterns = m_calls[0].filters[0].patterns;
    for (const char* p : {"*.bmp", "*.jpg", "*.jpeg", "*.jpe", "*.png", "*.tif", "*.tiff", "*.gif", "*.webp", "*.heic",
                          "*.heif", "*.avif"})
        EXPECT_NE(std::find(patterns.begin(), patterns.end(), p), patterns.end()) << p;
    EXPECT_EQ(m_calls[0].filters[1].patterns, std::vector<std::string>{"*"});

    // Added after the queue: the head and its picture stay.
    m_answer = {b, c};
    PickFromMenu(
        [&] {
            QWidget* viewport = static_cast<QTreeWidget*>(Item(IDC_LIST_FILES))->viewport();
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(viewport, &menu);
        },
        QString::fromUtf8("ファイルを追加"));
    EXPECT_EQ(Queue(), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(Work(), Expected(a, kDefaultThreshold));

    m_answer = {d};
    PickFromMenu([&] { QTest::keyClick(Item(IDC_COMBO_TONE), Qt::Key_Space, Qt::AltModifier); },
                 QString::fromUtf8("ファイルを追加"));
    EXPECT_EQ(Queue(), (std::vector<std::string>{a, b, c, d}));

    // Cancelled: nothing changes.
    m_answer = {};
    QTest::keyClick(Item(IDC_LIST_FILES), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(m_calls.size(), 4u);
    EXPECT_EQ(Queue(), (std::vector<std::string>{a, b, c, d}));
}

// Window managers take Alt+Space for their own menu: the dialog's menu also
// opens with Shift+F10 and the context-menu key (which the platform turns
// into a context menu event for the focused control), whichever control has
// the focus.
TEST_F(AddFilesTest, ShiftF10AndTheContextMenuKeyOpenTheMenu)
{
    const std::string a = m_dir / "a.bmp";
    WriteBmp(a, 40, 30, 10);
    m_answer = {a};
    size_t queued = 0;
    for (const int id : {IDC_SLIDER_THRESHOLD, IDC_LIST_FILES, IDC_COMBO_TONE, IDOK}) {
        SCOPED_TRACE(id);
        Item(id)->setFocus(Qt::TabFocusReason);
        PickFromMenu([&] { QTest::keyClick(Item(id), Qt::Key_F10, Qt::ShiftModifier); },
                     QString::fromUtf8("ファイルを追加"));
        EXPECT_EQ(Queue().size(), ++queued);
        Item(id)->setFocus(Qt::TabFocusReason);
        PickFromMenu(
            [&] {
                QWidget* focused = QApplication::focusWidget();
                ASSERT_NE(focused, nullptr);
                QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(0, 0), focused->mapToGlobal(QPoint(0, 0)));
                QApplication::sendEvent(focused, &menu);
            },
            QString::fromUtf8("ファイルを追加"));
        EXPECT_EQ(Queue().size(), ++queued);
    }
}

// Each entry of the menu has an access key of its own, in both languages.
TEST_F(AddFilesTest, TheMenusAccessKeysAreUnique)
{
    for (const char* language : {"", "en"}) {
        SCOPED_TRACE(*language ? language : "ja");
        AfxSetLanguage(language);
        CBinarizeDlg dlg;
        ASSERT_TRUE(dlg.Create());
        std::vector<char> keys;
        for (const CMenu::Item& item : dlg.GetSystemMenu(FALSE)->GetItems()) {
            const std::string text = item.text.str();
            const size_t amp = text.find('&');
            if (item.nFlags & MF_SEPARATOR)
                continue;
            ASSERT_NE(amp, std::string::npos) << text;
            ASSERT_LT(amp + 1, text.size()) << text;
            const char key = char(std::tolower(static_cast<unsigned char>(text[amp + 1])));
            EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 0) << text;
            keys.push_back(key);
        }
        EXPECT_EQ(keys.size(), 3u);
        dlg.DestroyWindow();
    }
    AfxSetLanguage("");
}

TEST_F(AddFilesTest, TheMenuEntryIsInEnglishThroughTheCatalogue)
{
    AfxSetLanguage("en");
    CBinarizeDlg dlg;
    ASSERT_TRUE(dlg.Create());
    bool found = false;
    for (const CMenu::Item& item : dlg.GetSystemMenu(FALSE)->GetItems())
        found |= item.nID == IDM_ADDFILES && item.text == "Add &files…\tCtrl+O";
    EXPECT_TRUE(found);
    AfxSetLanguage("");
}

// A dropped folder's pages are counted off the window's thread: while a count
// is held, the queue lists the folder's files, the preview says it is
// loading and Delete answers; once counted, each file's pages take its
// place, named as ever, and a file taken out meanwhile stays out.
TEST_F(DialogTest, AFoldersPagesAreCountedWhileTheWindowAnswers)
{
    std::filesystem::create_directory(m_dir / "scans");
    WriteBytes(m_dir / "scans/a.tif", EncodeTiff(300, 400, 2));
    WriteBmp(m_dir / "scans/b.bmp", 20, 20, 0);
    WriteBytes(m_dir / "scans/c.gif", EncodeGif(30, 20, 3));
    WriteBytes(m_dir / "scans/d.tif", EncodeTiff(30, 20, 2));
    CountGate gate;
    m_dlg.m_countObserver = gate.Observer();
    Drop({m_dir / "scans"}, false);
    ASSERT_TRUE(gate.WaitHeld()) << "counted on the window's thread";
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "scans/a.tif", m_dir / "scans/b.bmp", m_dir / "scans/c.gif",
                                                 m_dir / "scans/d.tif"}));
    EXPECT_TRUE(m_dlg.m_bLoading);
    EXPECT_TRUE(m_dlg.IsCounting());
    auto* list = static_cast<QTreeWidget*>(Item(IDC_LIST_FILES));
    list->clearSelection();
    list->topLevelItem(2)->setSelected(true);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Queue().size(), 3u);
    gate.Release();
    WaitForLoad();
    m_dlg.m_countObserver = nullptr;
    EXPECT_FALSE(m_dlg.IsCounting());
    EXPECT_EQ(Queue(),
              (std::vector<std::string>{m_dir / "scans/a.tif (page 1 of 2)", m_dir / "scans/a.tif (page 2 of 2)",
                                        m_dir / "scans/b.bmp", m_dir / "scans/d.tif (page 1 of 2)",
                                        m_dir / "scans/d.tif (page 2 of 2)"}));
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Shown(), Batch({}, m_dir / "scans/a.tif"));
    EXPECT_TRUE(m_boxes.empty());
}

// A fax read before its pages are counted is shown once they are, as its
// first page's entry: Save & Next meanwhile could not name its output. A
// picture passed over by Save & Next while it is counted leaves the queue
// unsaved, as a page entry's would.
TEST_F(DialogTest, AHeadReadBeforeItsPagesAreCountedIsShownOnceTheyAre)
{
    const std::string fax = m_dir / "fax.tif", one = m_dir / "one.bmp";
    WriteBytes(fax, EncodeTiff(60, 40, 2));
    WriteBmp(one, 20, 20, 0);
    {
        CountGate gate;
        m_dlg.m_countObserver = gate.Observer();
        Drop({fax}, false);
        ASSERT_TRUE(gate.WaitHeld());
        while (m_dlg.IsReadingHead())
            AfxWaitForMessages();
        EXPECT_FALSE(m_dlg.m_bLoaded);
        EXPECT_TRUE(m_dlg.m_bLoading);
        EXPECT_EQ(Queue(), std::vector<std::string>{fax});
        gate.Release();
        WaitForLoad();
    }
    EXPECT_EQ(Queue(), (std::vector<std::string>{fax + " (page 1 of 2)", fax + " (page 2 of 2)"}));
    ASSERT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Shown(), Batch({}, fax));
    Click(IDOK);
    Click(IDOK);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "fax_p1_bw.bmp"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "fax_p2_bw.bmp"));

    DropAndSaveBeforeCounted({one, fax});
    EXPECT_EQ(Queue(), (std::vector<std::string>{fax + " (page 1 of 2)", fax + " (page 2 of 2)"}));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "one_bw.bmp"));
}

// Quit does not wait for the pages of every file dropped to be counted: the
// count under way ends, and no file after it is begun.
TEST(DialogCounting, QuitAbandonsTheFilesNotYetCounted)
{
    AfxSetMessageBoxResponder([](const MessageBoxCall&) { return IDOK; });
    TempDir dir;
    std::vector<std::string> files;
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        files.push_back(dir / name);
        WriteBytes(files.back(), EncodeTiff(30, 20, 2));
    }
    CountGate gate;
    {
        CBinarizeDlg dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.m_countObserver = gate.Observer();
        AfxCallWndProc(&dlg, WM_DROPFILES, reinterpret_cast<WPARAM>(AfxCreateDrop(files)), 0);
        ASSERT_TRUE(gate.WaitHeld());
        static_cast<QAbstractButton*>(AfxWidgetOf(dlg.GetDlgItem(IDCANCEL)->GetSafeHwnd()))->click();
        gate.Release();
    }
    EXPECT_EQ(gate.Files(), 1);
    AfxSetMessageBoxResponder(nullptr);
}
