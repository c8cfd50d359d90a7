#include "app/BinarizeDlg.h"
#include "app/AboutDlg.h"
#include "app/BinarizeApp.h"
#include "app/Messages.h"
#include "app/Resource.h"
#include "binarize/BinarizePipeline.h"
#include "imagefile/BmpFile.h"
#include "imagefile/Formats.h"
#include "imagefile/JpegFile.h"
#include "platform/core/Kernel.h"
#include "platform/core/Language.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/Resources.h"
#include "support/BmpBuilder.h"
#include "support/HeifFixtures.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"
#include "support/TiffGifFixtures.h"

#include <gtest/gtest.h>

#include "platform/ui/FileDialog.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

// The order of the members matters: m_dir is declared before m_dlg, so the folder outlives the
// dialog that works in it. m_boxes is destroyed before the dialog, which is why TearDown has to
// take the responder away first.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before Create, so a box raised while the dialog is being made is recorded too.
        // Answering IDOK at once keeps a box from waiting for a user.
        AfxSetMessageBoxResponder([this](const MessageBoxCall& call) {
            m_boxes.push_back(call);
            return IDOK;
        });
        // A fatal failure in SetUp keeps the test's body from running, so the bodies can rely on
        // an existing window.
        ASSERT_TRUE(m_dlg.Create());
    }
    void TearDown() override
    {
        AfxSetMessageBoxResponder(nullptr);
        // Turned off for every test, as an override left on would decide about the farewell box in
        // later ones.
        SetTickCountOverride(FALSE);
    }

    // The id must be one of the dialog's controls: the result of GetDlgItem is used directly.
    QWidget* Item(int id) { return AfxWidgetOf(m_dlg.GetDlgItem(id)->GetSafeHwnd()); }
    QWidget* Dialog() { return AfxWidgetOf(m_dlg.m_hWnd); }

    // Sends a drag-enter and then a drop, as a window system does. The paths pass through QString
    // and QUrl, so only UTF-8 names survive this way; a name in other bytes has to go in through
    // AfxCreateDrop.
    void Drop(const std::vector<std::string>& paths)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const auto& p : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(p));
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Dialog(), &enter);
        // A refused enter would never be followed by a drop in real use, so going on would prove
        // nothing. The events only point at mime, which therefore has to live until both are sent.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Dialog(), &drop);
    }

    // The paths in the list's first column from the top down. Index 0 is the head, the file that
    // is loaded and that IDOK saves.
    std::vector<std::string> Queue()
    {
        std::vector<std::string> items;
        for (int i = 0; i < m_dlg.m_listFiles.GetItemCount(); ++i)
            items.push_back(std::string(m_dlg.m_listFiles.GetItemText(i, 0)));
        return items;
    }

    // What the pipeline makes of a file with the dialog's settings.
    std::vector<BYTE> Expected(const std::string& path, int threshold, BOOL median = FALSE, BOOL rotate = FALSE)
    {
        CImage source, work;
        // The ending is searched for in the whole path and in these two spellings only; anything
        // else goes to the BMP reader. A BMP below a folder such as scans.jpg, a PNG or a .JPG
        // therefore cannot be passed here.
        const bool jpeg = path.find(".jpg") != std::string::npos || path.find(".Jpg") != std::string::npos;
        EXPECT_EQ(jpeg ? LoadJpegFile(path.c_str(), &source) : LoadBmpFile(&source, path.c_str()), ReadProblem::None)
            << path;
        EXPECT_EQ(MakePreviewImage(&source, threshold, median, rotate, &work), 0);
        // 196608 bytes are 256 rows of 256 pixels with 3 bytes each, the size of the working image
        // whatever the size of the source.
        return std::vector<BYTE>(work.GetBits(), work.GetBits() + 196608);
    }
    // What nimaru-batch writes for the file with the options.
    std::vector<BYTE> Batch(const std::vector<std::string>& options, const std::string& path)
    {
        // Each option and path is put in single quotes for the shell, so none may contain such a
        // quote itself. The "/" of TempDir binds tighter than "+", so the path is joined before
        // the strings around it.
        std::string cmd = NIMARU_BATCH_EXE;
        for (const std::string& o : options)
            cmd += " '" + o + "'";
        cmd += " -q -o '" + m_dir / "batch-out.bmp" + "' '" + path + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // The same output name is used on every call and is overwritten. The file stays in m_dir,
        // where it counts as an entry.
        return ReadBytes(m_dir / "batch-out.bmp");
    }
    // The file the dialog would save now.
    std::vector<BYTE> Shown() { return MonoBmpFileBytes(&m_dlg.m_imgWork); }
    // The pixels of the working image without a file header. The image must exist already: right
    // after Create it does not, as StartState checks.
    std::vector<BYTE> Work()
    {
        return std::vector<BYTE>(m_dlg.m_imgWork.GetBits(), m_dlg.m_imgWork.GetBits() + 196608);
    }

    void Click(int id)
    {
        // click() runs the handlers before it returns; the messages they posted are handled next,
        // so the caller sees the finished state.
        static_cast<QAbstractButton*>(Item(id))->click();
        AfxProcessPendingMessages();
    }

    TempDir m_dir;
    CBinarizeDlg m_dlg;
    std::vector<MessageBoxCall> m_boxes;
};

// Writes a gray ramp from left to right, shifted by shade and wrapped at 256. With w = 30 and
// shade = 90 the last column is 29 * 255 / 30 = 246, plus 90 is 336, which wraps to 80. Different
// shades give files whose pictures can be told apart.
void WriteBmp(const std::string& path, int w, int h, BYTE shade)
{
    CImage img;
    img.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memset(img.GetPixelPtr(x, y), BYTE((x * 255 / w + shade) & 0xFF), 3);
    ASSERT_EQ(SaveBmpFile(&img, path.c_str()), 0);
}

// Compares with opaque black, so a transparent pixel fails as well. An image without pixels counts
// as black.
bool AllBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                return false;
    return true;
}

}  // namespace

TEST_F(DialogTest, StartState)
{
    // Has to come before the grab() below, which forces the first paint even though the dialog is
    // not shown. Until then GetImage answers -1 and leaves its target uncreated.
    CImage before;
    EXPECT_EQ(m_dlg.m_preview.GetImage(&before), -1) << "no picture before the first paint";
    EXPECT_FALSE(before.IsCreated());

    EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), "127");
    EXPECT_EQ(m_dlg.m_sliderThreshold.GetPos(), 127);
    EXPECT_FALSE(static_cast<QCheckBox*>(Item(IDC_CHECK_ROTATE))->isChecked());
    EXPECT_FALSE(static_cast<QCheckBox*>(Item(IDC_CHECK_MEDIAN))->isChecked());
    EXPECT_STREQ(m_dlg.m_listFiles.GetColumnHeading(0), "ファイル名");
    EXPECT_EQ(m_dlg.m_listFiles.GetItemCount(), 0);
    EXPECT_FALSE(m_dlg.m_bLoaded);
    EXPECT_FALSE(m_dlg.m_imgWork.IsCreated()) << "the pipeline has not run";

    const QImage shown = Item(IDC_PREVIEW)->grab().toImage();
    EXPECT_TRUE(AllBlack(shown)) << "the first paint is black";
    CImage after;
    ASSERT_EQ(m_dlg.m_preview.GetImage(&after), 0);
    EXPECT_EQ(after.GetSize().cx, Item(IDC_PREVIEW)->width());
    EXPECT_EQ(after.GetSize().cy, Item(IDC_PREVIEW)->height());
    // By the formulas of DialogUnits, base units of 7 by 13 pixels give (291 * 7 + 2) / 4 = 509
    // and (313 * 13 + 4) / 8 = 509. Another font changes the base units and with them this size.
    EXPECT_EQ(Dialog()->size(), QSize(509, 509)) << "291 × 313 dialog units in IPAPGothic 9 pt";
}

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
    // The relative names below are meant from inside sub, so the working directory is changed for
    // the parsing. It belongs to the whole process and is set back right afterwards.
    std::filesystem::current_path(m_dir / "sub");
    // The names cover a parent step, a "./" in front, a detour through sub, doubled slashes in an
    // absolute path and a symbolic link.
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
    // The list lives in theApp, beyond this test, so it is emptied even when the check above
    // fails.
    theApp.m_notQueued.clear();
    std::vector<std::string> delivered;
    // Joining keeps an absolute name as it is and puts a relative one below sub; normalising then
    // works on the text alone. sub/../a.jpeg becomes a.jpeg, while link.jpg stays link.jpg because
    // no link is followed.
    for (const std::string& f : files)
        delivered.push_back((std::filesystem::path(m_dir / "sub") / f).lexically_normal().string());
    Drop(delivered);
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "a.jpeg", m_dir / "b.jpe", m_dir / "C.JPG", m_dir / "d.bmp",
                                                 m_dir / "link.jpg"}));
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Shown(), Batch({}, m_dir / "a.jpeg"));
}

// IDOK saves the head under its name with "_bw.bmp", takes it out of the queue and loads the next
// file. The settings are not reset between files, so q.bmp is also expected with the median and
// level 90, although they were chosen while p.jpg was shown.
TEST_F(DialogTest, SaveWritesWhatTheBatchConverterWritesAndMovesOn)
{
    WriteBytes(m_dir / "p.jpg", EncodeJpeg({320, 240, 3, false, 90}));
    WriteBmp(m_dir / "q.bmp", 50, 80, 30);
    Drop({m_dir / "p.jpg", m_dir / "q.bmp"});
    Click(IDC_CHECK_MEDIAN);
    // Moved without a release: the preview and the save follow it.
    m_dlg.m_sliderThreshold.SetPos(90);
    EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), "90");
    Click(IDOK);

    ASSERT_TRUE(std::filesystem::exists(m_dir / "p_bw.bmp"));
    // Compares whole files, so the header has to agree with the converter's as well as the pixels.
    EXPECT_EQ(ReadBytes(m_dir / "p_bw.bmp"), Batch({"-m", "-t", "90"}, m_dir / "p.jpg"));
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "q.bmp"}));
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Shown(), Batch({"-m", "-t", "90"}, m_dir / "q.bmp"));

    Click(IDOK);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "q_bw.bmp"));
    EXPECT_EQ(Queue(), std::vector<std::string>{});
    EXPECT_FALSE(m_dlg.m_bLoaded);
    // The working image still exists when the queue is empty, but it is filled with zeros, so
    // q.bmp's picture does not stay on screen.
    EXPECT_TRUE(SamePicture(std::vector<BYTE>(196608, 0), Work(), 768)) << "black when the queue is empty";
}

// A fax of several pages and an animation show and save their first page
// and frame, the bytes the converter writes of them.
TEST_F(DialogTest, TiffPagesAndGifFramesShowAndSaveWhatTheConverterWrites)
{
    WriteBytes(m_dir / "fax.tif", EncodeTiff(200, 280, 3, true));
    WriteBytes(m_dir / "anim.gif", EncodeGif(120, 90, 3));
    Drop({m_dir / "fax.tif", m_dir / "anim.gif"});
    ASSERT_TRUE(m_dlg.m_bLoaded);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Shown(), Batch({}, m_dir / "fax.tif"));
    Click(IDOK);
    EXPECT_EQ(ReadBytes(m_dir / "fax_bw.bmp"), Batch({}, m_dir / "fax.tif"));
    ASSERT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Shown(), Batch({}, m_dir / "anim.gif"));
    Click(IDOK);
    EXPECT_EQ(ReadBytes(m_dir / "anim_bw.bmp"), Batch({}, m_dir / "anim.gif"));
}

TEST_F(DialogTest, ReadFailureShowsTheErrorArtWithTheFileAndABlankPreview)
{
    // The reason is the converter's, in Japanese through the catalogue.
    AfxSetLanguage("ja");
    WriteBmp(m_dir / "good.bmp", 40, 40, 0);
    Drop({m_dir / "good.bmp"});
    WriteBytes(m_dir / "bad.jpg", {'n', 'o', 't'});
    Drop({m_dir / "bad.jpg"});
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_STREQ(m_boxes[0].caption, "エラー");
    EXPECT_EQ(m_boxes[0].type, 16u);
    CString expected;
    expected.Format(kErrorTemplate, "JPEG ファイルではありません", "JPEGファイルが読めねえぞゴルァ！");
    EXPECT_STREQ(m_boxes[0].text, expected + (m_dir / "bad.jpg : JPEG ファイルではありません").c_str());
    AfxSetLanguage("");
    EXPECT_FALSE(m_dlg.m_bLoaded);
    EXPECT_TRUE(SamePicture(std::vector<BYTE>(196608, 0), Work(), 768)) << "nothing of the previous file stays";

    // Saving now writes nothing for the bad file and moves on.
    Click(IDOK);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "bad_bw.bmp"));
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "good.bmp"}));
    EXPECT_TRUE(m_dlg.m_bLoaded);
}

TEST_F(DialogTest, ReaderFollowsTheEndingAndGetsThePathAsListed)
{
    // The folder's name has a JPEG ending and the file's name a BMP one in capitals. Only a choice
    // by the end of the whole path, whatever its case, finds the reader that can load it.
    std::filesystem::create_directory(m_dir / "scans.jpg");
    WriteBmp(m_dir / "scans.jpg/Page.BMP", 20, 30, 0);
    Drop({m_dir / "scans.jpg/Page.BMP"});
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(m_dlg.m_bLoaded);
}

TEST_F(DialogTest, FarewellShowsWhenTheTickCountIsAMultipleOfTen)
{
    // 12341 leaves 1 when divided by ten, so no box; 12340 below leaves 0 and brings the farewell.
    SetTickCountOverride(TRUE, 12341);
    Click(IDCANCEL);
    EXPECT_TRUE(m_boxes.empty());

    // Cancel has closed the fixture's dialog, so the second half needs one of its own. Its boxes
    // still arrive in m_boxes, because the responder is shared by the whole process.
    CBinarizeDlg second;
    ASSERT_TRUE(second.Create());
    SetTickCountOverride(TRUE, 12340);
    // Escape is used here instead of the button, which shows that both ways out reach the
    // farewell.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(AfxWidgetOf(second.m_hWnd), &escape);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_STREQ(m_boxes[0].text, kFarewell);
    EXPECT_STREQ(m_boxes[0].caption, AfxGetApp()->m_pszAppName) << "no caption of its own";
    EXPECT_EQ(m_boxes[0].type, 0u);
}

// Keys, page, Home/End and the wheel move the number and the preview with
// the handle, and the next file is made at the number shown.
TEST_F(DialogTest, EveryMoveOfTheSliderUpdatesLabelAndPreview)
{
    WriteBmp(m_dir / "g.bmp", 256, 256, 0);
    WriteBmp(m_dir / "h.bmp", 100, 60, 40);
    Drop({m_dir / "g.bmp", m_dir / "h.bmp"});
    auto* slider = static_cast<QSlider*>(Item(IDC_SLIDER_THRESHOLD));
    // pos is compared for End and Home only. After the other keys the handle may be anywhere: what
    // counts is that the label and the preview agree with the place it went to.
    struct Move {
        Qt::Key key;
        int pos;
    } moves[] = {{Qt::Key_End, 255}, {Qt::Key_Home, 0}, {Qt::Key_PageUp, 0}, {Qt::Key_Right, 0}, {Qt::Key_Left, 0}};
    for (const Move& m : moves) {
        QKeyEvent key(QEvent::KeyPress, m.key, Qt::NoModifier);
        QApplication::sendEvent(slider, &key);
        const int pos = m_dlg.m_sliderThreshold.GetPos();
        if (m.key == Qt::Key_End || m.key == Qt::Key_Home) {
            EXPECT_EQ(pos, m.pos);
        }
        EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), std::to_string(pos).c_str());
        // The preview is checked after every key, not once at the end, so a key that moves the
        // handle without a new picture is caught where it happens.
        EXPECT_EQ(Shown(), Batch({"-t", std::to_string(pos)}, m_dir / "g.bmp")) << "after key " << m.key;
    }
    // An angle of 120 is one notch of an ordinary wheel; the pixel delta is left empty.
    QWheelEvent wheel(QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    const int beforeWheel = m_dlg.m_sliderThreshold.GetPos();
    QApplication::sendEvent(slider, &wheel);
    const int wheeled = m_dlg.m_sliderThreshold.GetPos();
    // Without a real move the comparisons below would hold even if the wheel were ignored.
    ASSERT_NE(wheeled, beforeWheel);
    EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), std::to_string(wheeled).c_str());
    EXPECT_EQ(Shown(), Batch({"-t", std::to_string(wheeled)}, m_dir / "g.bmp"));
    Click(IDOK);
    EXPECT_EQ(ReadBytes(m_dir / "g_bw.bmp"), Batch({"-t", std::to_string(wheeled)}, m_dir / "g.bmp"));
    // h.bmp is loaded by the save itself, with no further move of the slider, so it has to take
    // the level from the handle's present position.
    EXPECT_EQ(Shown(), Batch({"-t", std::to_string(wheeled)}, m_dir / "h.bmp")) << "the next file at the number shown";

    // A drag reaches the far end: the number and the preview follow it.
    Drop({m_dir / "g.bmp"});
    // The last pixel column at half the height. The position reached there depends on the style,
    // so it is read back afterwards and not taken to be 255.
    const QPointF far(slider->width() - 1, slider->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, far, slider->mapToGlobal(far), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The release carries the left button as its cause and no button as still held, as Qt reports
    // a real one.
    QMouseEvent release(QEvent::MouseButtonRelease, far, slider->mapToGlobal(far), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(slider, &press);
    QApplication::sendEvent(slider, &release);
    const int pos = m_dlg.m_sliderThreshold.GetPos();
    EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), std::to_string(pos).c_str());
    EXPECT_EQ(Shown(), Batch({"-t", std::to_string(pos)}, m_dir / "g.bmp"));
}

TEST_F(DialogTest, SystemMenuCommandSixteenOpensTheAboutBox)
{
    // The entry is looked for from the end of the menu: the last item has to be the about entry
    // and the one before it a separator, whatever stands above them.
    CMenu* menu = m_dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    const auto& items = menu->GetItems();
    ASSERT_GE(items.size(), 2u);
    EXPECT_TRUE(items[items.size() - 2].nFlags & MF_SEPARATOR);
    EXPECT_EQ(items.back().nID, 16u);
    EXPECT_STREQ(items.back().text, "Nimaru のﾊﾞｰｼﾞｮﾝ情報(&A)...");

    std::string caption;
    // The hook gets the dialog while it is open; ending it there lets the modal call return
    // without a user. The caption has to be copied out, as the dialog is gone afterwards.
    AfxSetModalDialogHook([&](CDialog* dlg) {
        caption = dlg->GetWindowText().str();
        dlg->EndDialog(IDOK);
    });
    AfxCallWndProc(&m_dlg, WM_SYSCOMMAND, 16, 0);
    AfxSetModalDialogHook(nullptr);
    EXPECT_EQ(caption, "Nimaruのﾊﾞｰｼﾞｮﾝ情報");
}

// A write that fails after the file was created: the layer reports it, the
// head stays loaded, the next file is not loaded and the old output is kept.
TEST_F(DialogTest, WriteFailureKeepsTheQueueAndTheOldOutput)
{
    WriteBmp(m_dir / "one.bmp", 30, 30, 0);
    WriteBmp(m_dir / "two.bmp", 30, 30, 90);
    // Recognisable old content under the output's name. It must come through the failed save byte
    // for byte.
    const std::vector<uint8_t> old(1000, 0x33);
    WriteBytes(m_dir / "one_bw.bmp", old);
    Drop({m_dir / "one.bmp", m_dir / "two.bmp"});
    // Copied before the save, to show afterwards that the picture in memory is still that of
    // one.bmp. two.bmp has another shade, so loading it would change the bytes.
    const std::vector<BYTE> shown = Work();

    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the program can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered; with the hard limit kept, an ordinary user may raise it
    // again. 4096 bytes has to stay below the size of the saved picture, or the write would
    // succeed.
    rlimit small{4096, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    Click(IDOK);
    // The limit holds for each file the process writes, so it is lifted before anything else
    // happens.
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(std::string(m_boxes[0].text).find(m_dir / "one_bw.bmp"), std::string::npos) << m_boxes[0].text;
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "one.bmp", m_dir / "two.bmp"}));
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_TRUE(SamePicture(shown, Work(), 768)) << "the next file was not loaded";
    EXPECT_EQ(ReadBytes(m_dir / "one_bw.bmp"), old);
    // The three entries are one.bmp, two.bmp and the old one_bw.bmp.
    EXPECT_EQ(m_dir.EntryCount(), 3u) << "no temporary file is left";
}

TEST(NimaruProgram, WithoutADisplayItSaysSoAndExitsWithOne)
{
    TempDir dir;
    // Removing QT_QPA_PLATFORM matters because the test's own main sets it to the offscreen
    // platform, with which the child would start without a display. "2>&1" stands after the
    // redirection of the output, so both streams land in the same file.
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(NIMARU_EXE) + " >" +
                            dir / "out.txt" + " 2>&1";
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, so it is taken apart before the code
    // is compared.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto out = ReadBytes(dir / "out.txt");
    const std::string text(out.begin(), out.end());
    EXPECT_NE(text.find("no display"), std::string::npos) << text;
    EXPECT_NE(text.find("neither DISPLAY nor WAYLAND_DISPLAY"), std::string::npos) << text;
    EXPECT_NE(text.find("nimaru-batch"), std::string::npos) << text;
    // One line break means one message: extra output from the toolkit would raise the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line";
}

// An output name that is a FIFO is written into, never replaced: the reader
// gets the picture and the queue moves on as after any save. A folder that
// cannot be written keeps today's error box and queue.
TEST_F(DialogTest, SaveIntoAPipeOrAClosedFolderKeepsTheQueueRules)
{
    WriteBmp(m_dir / "one.bmp", 30, 30, 0);
    WriteBmp(m_dir / "two.bmp", 30, 30, 90);
    ASSERT_EQ(mkfifo((m_dir / "one_bw.bmp").c_str(), 0644), 0);
    std::vector<uint8_t> got;
    // The reader has to be started before the save: opening a FIFO for writing normally waits
    // until someone opens it for reading. It ends by itself when the writer closes its end.
    std::thread reader([&] { got = ReadBytes(m_dir / "one_bw.bmp"); });
    Drop({m_dir / "one.bmp", m_dir / "two.bmp"});
    // Taken before the click, because the save goes on to two.bmp and replaces the working image.
    const std::vector<BYTE> first = Work();
    Click(IDOK);
    // got is written by the other thread and may be read only after the join.
    reader.join();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "two.bmp"}));
    EXPECT_TRUE(std::filesystem::is_fifo(m_dir / "one_bw.bmp"));
    // The pixels from before the save are written to an ordinary file by the same writer. What
    // came through the pipe has to equal that file byte for byte.
    CImage work;
    work.Create(256, 256);
    std::memcpy(work.GetBits(), first.data(), first.size());
    ASSERT_EQ(SaveMonoBmpFile(&work, (m_dir / "expected.bmp").c_str()), 0);
    EXPECT_EQ(got, ReadBytes(m_dir / "expected.bmp"));

    // Root writes into any folder: the save runs as nobody then (the real
    // user stays root, so the test can become root again).
    const bool root = geteuid() == 0;
    // Without write permission on the folder no new file can be made in it, while two.bmp can
    // still be read.
    chmod(m_dir.path().c_str(), 0555);
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    Click(IDOK);
    // The order matters: the folder belongs to the user who made it, so root has to be restored
    // before the chmod below can succeed. ASSERT stops the test if the change back fails.
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    chmod(m_dir.path().c_str(), 0755);
    // An output that cannot be created is the save-failed box, and the file
    // leaves the queue all the same (only a write that fails after the
    // file was made keeps it).
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(std::string(m_boxes[0].text).find("ファイルの保存に失敗したぞゴルァ！"), std::string::npos)
        << m_boxes[0].text;
    EXPECT_TRUE(Queue().empty());
    EXPECT_FALSE(std::filesystem::exists(m_dir / "two_bw.bmp"));
}

// A file name that is not UTF-8 (café.jpg written in Latin-1), as the
// command line hands it over, reaches the reader byte for byte; the list
// shows it as well as it can.
TEST_F(DialogTest, ANameThatIsNotUtf8ReachesTheReaderByteForByte)
{
    // The escape ends at the dot, which is no hexadecimal digit, so the name holds the single byte
    // E9. On its own that byte is not valid UTF-8.
    const std::string name = m_dir / "caf\xe9.jpg";
    WriteBytes(name, EncodeJpeg({40, 30, 3, false, 90}));
    // Drop() would send the name through QString, which replaces such a byte. Here the path goes
    // in as plain bytes with the message itself.
    AfxCallWndProc(&m_dlg, WM_DROPFILES, reinterpret_cast<WPARAM>(AfxCreateDrop({name})), 0);
    EXPECT_TRUE(m_boxes.empty()) << (m_boxes.empty() ? "" : std::string(m_boxes[0].text));
    EXPECT_EQ(Queue(), std::vector<std::string>{name});
    EXPECT_EQ(Work(), Expected(name, 127));
}

// A save that fails: the Japanese box keeps its joke about a full disk; the
// English one names the file and the system's reason (here a folder with
// the output's name).
TEST_F(DialogTest, AFailedSaveSaysWhyInEnglish)
{
    WriteBmp(m_dir / "one.bmp", 30, 30, 0);
    // A folder under the output's name cannot be opened or replaced as a file, so the save fails
    // for root as well, unlike one that relies on permissions.
    std::filesystem::create_directory(m_dir / "one_bw.bmp");
    for (const char* language : {"", "en"}) {
        SCOPED_TRACE(*language ? language : "ja");
        // m_dlg was created before the language changed. The text of the box follows all the same,
        // as it is chosen when the box is raised.
        AfxSetLanguage(language);
        m_boxes.clear();
        // Dropped again in each round, so the save has a loaded head whatever the round before
        // left in the queue.
        Drop({m_dir / "one.bmp"});
        Click(IDOK);
        ASSERT_EQ(m_boxes.size(), 1u);
        const std::string text(m_boxes[0].text);
        if (*language) {
            EXPECT_NE(text.find(m_dir / "one_bw.bmp could not be saved: Is a directory."), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("ディスクがいっぱいじゃないですか？"), std::string::npos) << text;
        }
    }
    AfxSetLanguage("");
}

// A link that another user planted at the output's name in a shared folder
// (sticky, anyone may write) is not saved through: the box names the link in
// either language, and the file it points at keeps its bytes.
TEST_F(DialogTest, ASaveThroughAnotherUsersLinkInASharedFolderIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    const std::string shared = m_dir / "shared";
    std::filesystem::create_directory(shared);
    chmod(shared.c_str(), 01777);
    WriteBmp(shared + "/one.bmp", 30, 30, 0);
    WriteBytes(m_dir / "notes.txt", {'n', 'o', 't', 'e', 's'});
    std::filesystem::create_symlink(m_dir / "notes.txt", shared + "/one_bw.bmp");
    ASSERT_EQ(lchown((shared + "/one_bw.bmp").c_str(), 65534, 65534), 0);
    for (const char* language : {"", "en"}) {
        SCOPED_TRACE(*language ? language : "ja");
        AfxSetLanguage(language);
        m_boxes.clear();
        Drop({shared + "/one.bmp"});
        Click(IDOK);
        ASSERT_EQ(m_boxes.size(), 1u);
        const std::string text(m_boxes[0].text);
        const std::string link = shared + "/one_bw.bmp";
        const std::string expected =
            *language ? link + " could not be saved: not writing through the symbolic link " + link +
                            " owned by another user."
                      : "他のユーザーが所有するシンボリックリンク " + link + " を通しては書き込みません";
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        EXPECT_EQ(ReadBytes(m_dir / "notes.txt"), (std::vector<uint8_t>{'n', 'o', 't', 'e', 's'}));
    }
    AfxSetLanguage("");
}

// The preview and the empty list take the keyboard's focus, and show it.
TEST_F(DialogTest, ThePreviewAndTheEmptyListShowTheirFocus)
{
    Dialog()->show();
    Dialog()->activateWindow();
    // hasFocus() is true only inside the active window, so the dialog is made the active one by
    // hand.
    QApplication::setActiveWindow(Dialog());
    // Reached with Tab, as a keyboard user reaches them.
    for (int id : {IDC_PREVIEW, IDC_LIST_FILES}) {
        Item(IDOK)->setFocus();
        QApplication::processEvents();
        // Taken while IDOK has the focus, as the picture to compare with. Any visible mark makes
        // the later grab differ; its shape is not checked.
        const QImage without = Item(id)->grab().toImage();
        // At most eight steps, so a control that Tab never reaches ends in the failed check below
        // and not in an endless loop.
        for (int tabs = 0; tabs < 8 && !Item(id)->hasFocus(); ++tabs) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            // Asked for anew in each round, since every Tab moves the focus to another widget.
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
    // Nine entries for eight Tabs: IDOK stands at both ends, so the walk also has to close its
    // circle.
    const int expected[] = {IDOK,
                            IDCANCEL,
                            IDC_PREVIEW,
                            IDC_SLIDER_THRESHOLD,
                            IDC_COMBO_TONE,
                            IDC_LIST_FILES,
                            IDC_CHECK_ROTATE,
                            IDC_CHECK_MEDIAN,
                            IDOK};
    // A widget outside the table becomes -1, so an unexpected tab stop shows up in the compared
    // list and is not passed over.
    auto idOf = [&](QWidget* w) {
        for (int id : expected)
            if (Item(id) == w)
                return id;
        return -1;
    };
    Dialog()->show();
    Item(IDOK)->setFocus();
    // The dialog's own focusWidget() remembers the child that was last given the focus, even when
    // the window is not active, so no activation is needed here.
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
    // Stands in for the help and only counts. It refers to a local variable, so it has to be taken
    // away before the test returns.
    AfxSetHelpResponder([&] { ++requests; });
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(Dialog(), &f1);
    AfxSetHelpResponder(nullptr);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(m_boxes.empty()) << "nothing visible";
}

// The dialog in English: every control says what it does, and every text
// fits its control in the template's size, in both languages.
TEST(DialogLanguage, EveryTextIsTranslatedAndFitsItsControl)
{
    struct Expected {
        int id;
        const char* japanese;
        const char* english;
    };
    const Expected buttons[] = {
        {IDOK, "保存して次のファイルへ", "Save && Next"},  // a literal "&", as the framework writes one
        {IDCANCEL, "終了", "Quit"},
        {IDC_CHECK_ROTATE, "画像の回転", "Rotate 90° left"},
        {IDC_CHECK_MEDIAN, "ノイズ除去(メディアンフィルタ)", "Remove noise (median)"},
    };
    for (const char* language : {"", "en"}) {
        SCOPED_TRACE(*language ? language : "ja");
        AfxSetLanguage(language);
        // Created after the language is set, because the texts of the controls are fixed when the
        // dialog is made. A new one is needed for each round.
        CBinarizeDlg dlg;
        ASSERT_TRUE(dlg.Create());
        QWidget* dialog = AfxWidgetOf(dlg.m_hWnd);
        for (const auto& b : buttons) {
            auto* button = static_cast<QAbstractButton*>(AfxWidgetOf(dlg.GetDlgItem(b.id)->GetSafeHwnd()));
            EXPECT_EQ(button->text().toStdString(), *language ? b.english : b.japanese);
        }
        // The dialog names the version as the about box does.
        bool version = false;
        // It is enough that one label starts with the version line; the line break in the prefix
        // means that more text follows in the same label.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            version |= label->text().startsWith(*language ? "Nimaru Version 1.0\n" : "Nimaru Ver1.0\n");
        EXPECT_TRUE(version);
        // Each text against the control it stands in: labels, check boxes,
        // buttons and the group box's title.
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            // The width in pixels that the widget's text needs, worked out for each kind of widget
            // and then compared with its real width.
            int needed = 0;
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
                text = label->text();
                // A label may hold several lines, so its widest line counts. A label without text
                // matches none of the branches and is skipped.
                for (const QString& line : text.split('\n'))
                    needed = std::max(needed, label->fontMetrics().horizontalAdvance(line));
            } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
                text = box->text();
                // The size hint already includes the box and the gap beside it, so nothing is
                // added. The buttons and the group box below are measured by text alone and get 8
                // and 16 pixels for their frames.
                needed = box->sizeHint().width();
            } else if (auto* push = qobject_cast<QPushButton*>(w)) {
                text = push->text();
                needed = push->fontMetrics().horizontalAdvance(text) + 8;
            } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                text = group->title();
                needed = group->fontMetrics().horizontalAdvance(text) + 16;
            } else {
                // Widgets without a text to measure, such as the slider or the list, are left out.
                continue;
            }
            EXPECT_LE(needed, w->width())
                << "\"" << text.toStdString() << "\" needs " << needed << " px of " << w->width();
        }
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Nimaru");
        dlg.DestroyWindow();
    }
    AfxSetLanguage("");
}

// Contract: the language follows the environment as gettext reads it; the C
// locale and Japanese keep the texts as written, any language without a
// catalogue of its own gets English.
TEST(DialogLanguage, ChosenFromTheEnvironment)
{
    // A null pointer means that the variable is not set. The rows give the order: LANGUAGE comes
    // before LC_ALL, then LC_MESSAGES, then LANG, but a C or POSIX locale makes LANGUAGE count for
    // nothing. "fr:ja" is a list: there is no French catalogue, so its second entry is taken.
    struct Case {
        const char *language, *lcAll, *lcMessages, *lang;
        std::string chosen;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, "C", ""},
        {nullptr, nullptr, nullptr, "C.UTF-8", ""},
        {"en", nullptr, nullptr, "POSIX", ""},
        {nullptr, nullptr, nullptr, "ja_JP.UTF-8", "ja"},
        {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", "en"},
        {"fr:ja", nullptr, nullptr, "de_DE.UTF-8", "ja"},
        {"en", nullptr, nullptr, "ja_JP.UTF-8", "en"},
        {nullptr, "ja_JP.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8", "ja"},
        {nullptr, nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", "en"},
    };
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::string> saved;
    // The one-byte text marks a variable that was not set at all, which an empty string could not
    // do, as a variable may be set to nothing.
    for (const char* n : names)
        saved.push_back(std::getenv(n) ? std::getenv(n) : std::string("\x01"));
    for (const auto& c : cases) {
        const char* values[] = {c.language, c.lcAll, c.lcMessages, c.lang};
        for (int i = 0; i < 4; ++i)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        // The catalogues on offer are English and Japanese, with English as the fallback: de_DE
        // has no catalogue of its own and ends there. A failed row does not stop the loop, so the
        // environment is always restored below.
        EXPECT_EQ(ChooseLanguage({"en", "ja"}, "en"), c.chosen)
            << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
            << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
    }
    for (int i = 0; i < 4; ++i)
        saved[i] == "\x01" ? unsetenv(names[i]) : setenv(names[i], saved[i].c_str(), 1);
}

// Files on the command line that the dialog would not queue are named in
// one box with their reason, once the dialog is shown.
TEST(DialogLanguage, CommandLineFilesNotQueuedAreListed)
{
    TempDir dir;
    WriteBytes(dir / "a.jpg", EncodeJpeg({8, 8, 3, false, 90}));
    WriteBytes(dir / "b.jpeg", EncodeJpeg({8, 8, 3, false, 90}));
    WriteBytes(dir / "c.JPE", EncodeJpeg({8, 8, 3, false, 90}));
    WriteBytes(dir / "d.png", {0x89, 'P', 'N', 'G'});
    WriteBytes(dir / "e.psd", {'8', 'B', 'P', 'S'});
    std::vector<std::string> args = {"nimaru",      dir / "a.jpg", dir / "b.jpeg",   dir / "c.JPE", dir / "d.png",
                                     dir / "e.psd", dir.path(),    dir / "gone.bmp", "--",          "-x.jpg"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    for (const char* language : {"", "en"}) {
        AfxSetLanguage(language);
        std::vector<std::string> files;
        int exitCode = -1;
        ASSERT_TRUE(theApp.ParseCommandLine(int(argv.size()), argv.data(), &files, &exitCode));
        EXPECT_EQ(files,
                  (std::vector<std::string>{dir / "a.jpg", dir / "b.jpeg", dir / "c.JPE", dir / "d.png", dir.path()}))
            << "every ending the converter reads, and the folder to be walked";
        std::vector<MessageBoxCall> boxes;
        AfxSetMessageBoxResponder([&](const MessageBoxCall& call) {
            boxes.push_back(call);
            return IDOK;
        });
        theApp.OnMainWindowShown();
        AfxSetMessageBoxResponder(nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        const std::string text(boxes[0].text);
        EXPECT_EQ(text.find(dir / "b.jpeg"), std::string::npos) << text;
        const std::string notRead =
            *language ? "e.psd: its name does not end in " + FormatEndingsText(FormatRole::Dialog, ", ", " or ") +
                            " (the files read are " + FormatNamesText(FormatRole::Dialog, ", ", " or ") + ")"
                      : "e.psd : 名前が" + FormatEndingsText(FormatRole::Dialog, "、", "、または") +
                            "で終わっていません（読むのは" + FormatNamesText(FormatRole::Dialog, "、", "、または") +
                            "のファイルです）";
        EXPECT_NE(text.find(dir / notRead), std::string::npos) << text;
        EXPECT_EQ(text.find(dir.path() + (*language ? ": " : " : ")), std::string::npos) << text;
        EXPECT_NE(text.find(dir / (*language ? "gone.bmp: no such file" : "gone.bmp : ファイルがありません")),
                  std::string::npos)
            << text;
        EXPECT_EQ(std::string(boxes[0].caption), *language ? "Nimaru" : "nimaru")
            << "the program's name in each language";
        EXPECT_NE(text.find("-x.jpg"), std::string::npos) << "after --, a name that starts with a dash";
    }
    AfxSetLanguage("");
}

TEST(NimaruProgram, HelpVersionAndUsageErrorsNeedNoDisplay)
{
    TempDir dir;
    auto run = [&](const std::string& args) {
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(NIMARU_EXE) +
                                " " + args + " >" + dir / "out.txt" + " 2>" + dir / "err.txt";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto text = [&](const char* name) {
        const auto b = ReadBytes(dir / name);
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(run("--help"), 0);
    EXPECT_EQ(text("out.txt").rfind("Usage: nimaru", 0), 0u) << text("out.txt");
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(text("out.txt"), "nimaru (Nimaru) 1.0.0.1\n");
    EXPECT_EQ(run("--frobnicate"), 2);
    EXPECT_NE(text("err.txt").find("unrecognized option '--frobnicate'"), std::string::npos) << text("err.txt");
    EXPECT_EQ(run("--help"), 0);
    const std::string english = text("out.txt");
    std::string flowed = english;
    std::replace(flowed.begin(), flowed.end(), '\n', ' ');
    EXPECT_NE(flowed.find("FILEs (" + FormatEndingsText(FormatRole::Dialog) + ") are queued"), std::string::npos)
        << "the endings of the table: " << english;
    const std::string cmd = "env -u DISPLAY -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=ja_JP.UTF-8 " +
                            std::string(NIMARU_EXE) + " --help >" + dir / "out.txt";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(text("out.txt").rfind("使い方: nimaru", 0), 0u) << text("out.txt");
    // From the build tree, with no variable to say where the catalogues are.
    const std::string found =
        "env -u DISPLAY -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u NIMARU_LOCALEDIR "
        "LANG=ja_JP.UTF-8 " +
        std::string(NIMARU_EXE) + " -t 300 2>" + dir / "err.txt";
    const int refused = std::system(found.c_str());
    EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 2) << refused;
    EXPECT_EQ(text("err.txt"),
              "nimaru: 閾値 '300' は使えません（0 から 255、auto、paper、sauvola のどれか）\n"
              "詳しくは 'nimaru --help' を見てください。\n");
    // English comes from the build tree's catalogue, found the same way.
    const std::string inEnglish =
        "env -u DISPLAY -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u NIMARU_LOCALEDIR LANG=en_US.UTF-8 " +
        std::string(NIMARU_EXE) + " -t 300 2>" + dir / "err.txt";
    EXPECT_EQ(std::system(inEnglish.c_str()), 2 << 8);
    EXPECT_EQ(text("err.txt"),
              "nimaru: invalid threshold '300' (expected 0 to 255, auto, paper or sauvola)\n"
              "Try 'nimaru --help' for more information.\n");

    // A display that cannot be opened: a sentence and status 1, as the
    // manual says, not Qt's abort (134).
    const std::string unreachable = "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE LC_ALL=C DISPLAY=:4711 " +
                                    std::string(NIMARU_EXE) + " 2>" + dir / "err.txt";
    const int status = std::system(unreachable.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(text("err.txt").find("nimaru: cannot open the display (DISPLAY=:4711): "), std::string::npos)
        << text("err.txt");
    EXPECT_EQ(text("err.txt").find("einstall"), std::string::npos) << text("err.txt");
    const std::string japanese =
        "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE -u LC_ALL -u LC_MESSAGES "
        "LANG=ja_JP.UTF-8 DISPLAY=:4711 " +
        std::string(NIMARU_EXE) + " 2>" + dir / "err.txt";
    EXPECT_EQ(std::system(japanese.c_str()), 1 << 8);
    EXPECT_NE(text("err.txt").find("nimaru: ディスプレイを開けません（DISPLAY=:4711）。"), std::string::npos)
        << text("err.txt");
}

// The about box opens centred over the main window, and a dialog never
// opens beyond the screen's available area (the same test runs at twice
// the scale, where the main dialog is larger than the offscreen screen).
TEST_F(DialogTest, DialogsOpenOverTheirOwnerAndInsideTheScreen)
{
    // Makes the fixture's dialog the main window, over which the about box is to be centred. The
    // pointer is cleared again below, as m_dlg ends with the test while theApp goes on.
    theApp.m_pMainWnd = &m_dlg;
    // Moved away from its opening place, so that a box centred over the dialog is less likely to
    // be mistaken for one placed by the screen alone.
    Dialog()->move(40, 30);
    QRect about;
    AfxSetModalDialogHook([&](CDialog* dlg) {
        // The rectangle is read while the box is open; after EndDialog there may be no widget left
        // to ask.
        about = AfxWidgetOf(dlg->m_hWnd)->geometry();
        dlg->EndDialog(IDOK);
    });
    m_dlg.SendMessage(WM_SYSCOMMAND, 16, 0);
    AfxProcessPendingMessages();
    AfxSetModalDialogHook(nullptr);
    theApp.m_pMainWnd = nullptr;
    // An empty rectangle means that the hook never ran, and the comparisons below would say
    // nothing.
    ASSERT_FALSE(about.isEmpty());
    const QRect area = Dialog()->screen()->availableGeometry();
    EXPECT_GE(about.left(), area.left());
    EXPECT_GE(about.top(), area.top());
    // Centring can be demanded only while both windows are narrower than the screen. Otherwise
    // staying inside the available area comes first and may push the box aside.
    if (about.width() < area.width() && Dialog()->frameGeometry().width() < area.width()) {
        // Two pixels of play, because the centre of a width that cannot be halved evenly is
        // rounded.
        EXPECT_LE(std::abs(about.center().x() - Dialog()->frameGeometry().center().x()), 2)
            << "centred over the main window";
    }
}

// The about box names the licence where its English text has room; the
// Japanese texts stay as they are.
// Once the main dialog has its icon, the about box shows it too, not the
// toolkit's generic one.
TEST_F(DialogTest, TheAboutBoxShowsTheProgramsIcon)
{
    // Without an icon on the main dialog, two empty images would compare equal at the end.
    ASSERT_FALSE(Dialog()->windowIcon().isNull());
    QImage aboutIcon;
    AfxSetModalDialogHook([&](CDialog* dlg) {
        // Turned into an image while the box is open, as the comparison is made after it has
        // closed. Both icons are drawn at 32 by 32 pixels, so they are compared pixel by pixel.
        aboutIcon = AfxWidgetOf(dlg->m_hWnd)->windowIcon().pixmap(32, 32).toImage();
        dlg->EndDialog(IDOK);
    });
    CAboutDlg about;
    about.DoModal();
    AfxSetModalDialogHook(nullptr);
    EXPECT_EQ(aboutIcon, Dialog()->windowIcon().pixmap(32, 32).toImage());
}

TEST(DialogLanguage, TheAboutBoxNamesTheLicenceInEnglish)
{
    for (const char* language : {"", "en"}) {
        AfxSetLanguage(language);
        std::vector<std::string> texts;
        // Collects the text of each label and checks on the way that it fits its label. Ending the
        // box here lets DoModal return.
        AfxSetModalDialogHook([&](CDialog* dlg) {
            for (QLabel* label : AfxWidgetOf(dlg->m_hWnd)->findChildren<QLabel*>()) {
                texts.push_back(label->text().toStdString());
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << texts.back();
            }
            dlg->EndDialog(IDOK);
        });
        CAboutDlg about;
        about.DoModal();
        AfxSetModalDialogHook(nullptr);
        const bool named = std::find(texts.begin(), texts.end(), "Nimaru Version 1.0 (MIT License)") != texts.end();
        // Has to hold both ways: the line is there in English and must be absent in Japanese.
        EXPECT_EQ(named, *language != '\0');
    }
    AfxSetLanguage("");
}

// Each tone of the choice, with and without the median and the turn: the
// preview and the save are what nimaru-batch writes with the same options.
TEST_F(DialogTest, EveryToneSavesWhatTheConverterWrites)
{
    WriteBytes(m_dir / "p.jpg", EncodeJpeg({300, 200, 3, false, 90}));
    const struct {
        int choice;
        std::vector<std::string> options;
        bool sliderEnabled;
        const char* number = nullptr;  // beside the slider, where the tone fixes it
    } tones[] = {
        {0, {"-t", "127"}, true, "127"},
        {1, {"-t", "auto"}, false},
        {2, {"-t", "paper"}, false, "-"},
        {3, {"-t", "sauvola"}, false, "-"},
        {4, {"--dither", "-t", "127"}, true, "127"},
        {5, {"--dither=atkinson", "-t", "127"}, true, "127"},
    };
    auto* combo = static_cast<QComboBox*>(Item(IDC_COMBO_TONE));
    ASSERT_EQ(combo->count(), 6);
    for (const BOOL filters : {FALSE, TRUE})
        for (const auto& t : tones) {
            SCOPED_TRACE(std::to_string(t.choice) + (filters ? " -m -r" : ""));
            Drop({m_dir / "p.jpg"});
            if (filters != m_dlg.m_bMedian) {
                Click(IDC_CHECK_MEDIAN);
                Click(IDC_CHECK_ROTATE);
            }
            combo->setCurrentIndex(t.choice);
            emit combo->activated(t.choice);
            EXPECT_EQ(Item(IDC_SLIDER_THRESHOLD)->isEnabled(), t.sliderEnabled);
            if (t.number) {
                EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), t.number);
            }
            std::vector<std::string> options = t.options;
            if (filters)
                options.insert(options.end(), {"-m", "-r"});
            const std::vector<BYTE> expected = Batch(options, m_dir / "p.jpg");
            EXPECT_EQ(Shown(), expected) << "the preview";
            Click(IDOK);
            EXPECT_EQ(ReadBytes(m_dir / "p_bw.bmp"), expected) << "the save";
        }
}

// The dialog's command line takes the converter's tone options and presets
// the dialog with them; a refused value is a usage error (2).
TEST_F(DialogTest, CommandLineTonesPresetTheDialog)
{
    WriteBytes(m_dir / "p.jpg", EncodeJpeg({200, 300, 3, false, 90}));
    // Covers the spellings of one option, such as "-t90" without a space, "-mr" as two flags in
    // one and the long names with "=" or with a separate value.
    const std::vector<std::vector<std::string>> lines = {
        {"-t", "auto"},
        {"--dither"},
        {"--dither=atkinson", "-t90"},
        {"-mr", "-t", "sauvola:9,0.3"},
        {"--threshold=paper:15"},
        {"-t", "auto", "--dither", "-r"},
        {"--median", "--rotate", "-t", "60"},
    };
    for (const auto& line : lines) {
        std::vector<std::string> args = {"nimaru"};
        args.insert(args.end(), line.begin(), line.end());
        args.push_back(m_dir / "p.jpg");
        std::string shown;
        for (const auto& a : line)
            shown += a + " ";
        SCOPED_TRACE(shown);
        // The pointers are taken only when args is complete, because adding to the vector may move
        // its strings.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        std::vector<std::string> files;
        int exitCode = -1;
        // theApp keeps its values between calls, so each line starts from the defaults and does
        // not inherit the tone or the filters of the line before.
        theApp.m_tone = Tone{};
        theApp.m_bMedian = theApp.m_bRotate = FALSE;
        ASSERT_TRUE(theApp.ParseCommandLine(int(argv.size()), argv.data(), &files, &exitCode));
        ASSERT_EQ(files, std::vector<std::string>{m_dir / "p.jpg"});
        // Preset comes before the drop, so the file is already read with these settings and no
        // control has to be touched.
        m_dlg.Preset(theApp.m_tone, theApp.m_bMedian, theApp.m_bRotate);
        Drop(files);
        Click(IDOK);
        EXPECT_EQ(ReadBytes(m_dir / "p_bw.bmp"), Batch(line, m_dir / "p.jpg"));
    }
    // A level above 255, a parameter that is refused, an unknown kind of dithering, two choices
    // that exclude each other, and an option without its value. "auto" together with "--dither" is
    // accepted above, "sauvola" is not.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"-t", "256"}, {"-t", "paper:4"}, {"--dither=ordered"}, {"-t", "sauvola", "--dither"}, {"-t"}}) {
        std::vector<std::string> args = {"nimaru"};
        args.insert(args.end(), bad.begin(), bad.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        std::vector<std::string> files;
        // The start value -1 is no exit status, so finding 2 afterwards shows that the parser has
        // set it.
        int exitCode = -1;
        EXPECT_FALSE(theApp.ParseCommandLine(int(argv.size()), argv.data(), &files, &exitCode)) << bad[0];
        EXPECT_EQ(exitCode, 2) << bad[0];
    }
    theApp.m_tone = Tone{};
    theApp.m_bMedian = theApp.m_bRotate = FALSE;
}

// What only the converter read before: the dialog reads it through the
// same readers, to the same bytes.
TEST_F(DialogTest, EveryKindTheConverterReadsIsReadAlike)
{
    // A 4-bit and a run-length 8-bit BMP, a PNG, a CMYK JPEG, a photo held
    // on its side (Exif orientation 6), and a phone's HEIC held so too
    // (its rotation), an AVIF with transparency.
    BmpBuilder four;
    four.bitCount = 4;
    four.width = 6;
    four.height = 4;
    four.palette = RampPalette(16);
    four.rows = {{0x01, 0x23, 0x45, 0}, {0x67, 0x89, 0xAB, 0}, {0xCD, 0xEF, 0x01, 0}, {0xF0, 0x0F, 0x55, 0}};
    WriteBytes(m_dir / "four.bmp", four.Build());
    BmpBuilder rle;
    rle.bitCount = 8;
    rle.compression = 1;
    rle.width = 5;
    rle.height = 2;
    rle.palette = RampPalette(256);
    rle.rows = {{3, 200, 2, 10, 0, 0}, {5, 90, 0, 1}};
    WriteBytes(m_dir / "rle.bmp", rle.Build());
    WriteBytes(m_dir / "cmyk.jpg", EncodeJpeg({40, 30, 4, false, 90}));
    WriteBytes(m_dir / "side.jpg", WithExif(EncodeJpeg({60, 20, 3, false, 90}), ExifTiff(6)));
    WriteBytes(m_dir / "p.png", EncodePng(PngShape{30, 20, 2, 8, false, {}, {}, {}},
                                          [](int x, int y, int c) { return unsigned(x * 8 + y * c * 5); }));
    auto sample = [](int x, int y, int c) { return unsigned(x * 8 + y * c * 5); };
    WriteBytes(m_dir / "side.heic", EncodeHeif({30, 20, false, false, false, 70, 6}, sample));
    WriteBytes(m_dir / "clear.avif", EncodeHeif({30, 20, true, true, false, 70}, sample));
    for (const char* name : {"four.bmp", "rle.bmp", "cmyk.jpg", "side.jpg", "p.png", "side.heic", "clear.avif"}) {
        m_boxes.clear();
        Drop({m_dir / name});
        EXPECT_TRUE(m_boxes.empty()) << name << ": " << (m_boxes.empty() ? "" : m_boxes[0].text);
        EXPECT_TRUE(m_dlg.m_bLoaded) << name;
        EXPECT_EQ(Shown(), Batch({}, m_dir / name)) << name;
        Click(IDOK);
    }
}

// A file that cannot be read is named with the true reason, in both
// languages, and leaves the preview blank.
TEST_F(DialogTest, AFailedLoadNamesTheFileAndTheReason)
{
    WriteBytes(m_dir / "denied.jpg", EncodeJpeg({8, 8, 3, false, 90}));
    ::chmod((m_dir / "denied.jpg").c_str(), 0);
    // Root reads every file: the denied one is read as nobody then (the
    // real user stays root, so the test can become root again).
    const bool root = geteuid() == 0;
    WriteBytes(m_dir / "cut.bmp", {'B', 'M', 1, 2, 3});
    WriteBytes(m_dir / "jpeginside.bmp", [] {
        BmpBuilder b;
        b.width = b.height = 2;
        b.bitCount = 24;
        b.compression = 4;
        return b.Build();
    }());
    // A PNG that fails after its size is known: the picture had been
    // begun, and none of it may show.
    std::vector<uint8_t> damaged = EncodePng({}, [](int x, int, int) { return x * 16u; });
    const std::string idat = "IDAT";
    const auto at = std::search(damaged.begin(), damaged.end(), idat.begin(), idat.end());
    ASSERT_NE(at, damaged.end());
    at[6] ^= 0xFF;
    WriteBytes(m_dir / "damaged.png", damaged);
    const struct {
        const char* name;
        const char* ja;
        const char* en;
        int osError = 0;  // its words follow, in the language shown
    } cases[] = {
        {"gone.png", "開けません: ", "cannot open: ", ENOENT},
        {"damaged.png", "壊れた PNG ファイルです", "damaged PNG file"},
        {"denied.jpg", "開けません: ", "cannot open: ", EACCES},
        {"cut.bmp", "BMP ファイルではありません", "not a BMP file"},
        {"jpeginside.bmp", "中身が JPEG のもの の BMP ファイルは読めません",
         "a BMP file with JPEG data inside is not read"},
    };
    for (const char* language : {"ja", "en"}) {
        AfxSetLanguage(language);
        const bool english = *language == 'e';
        for (const auto& c : cases) {
            WriteBmp(m_dir / "good.bmp", 40, 40, 0);
            Drop({m_dir / "good.bmp"});
            ASSERT_TRUE(m_dlg.m_bLoaded);
            m_boxes.clear();
            const bool asNobody = root && std::string(c.name) == "denied.jpg";
            if (asNobody) {
                ASSERT_EQ(seteuid(65534), 0);
            }
            Drop({m_dir / c.name});
            if (asNobody) {
                ASSERT_EQ(seteuid(0), 0);
            }
            ASSERT_EQ(m_boxes.size(), 1u) << c.name;
            const std::string text(m_boxes[0].text);
            const std::string line = english ? m_dir / c.name + " could not be read: " : m_dir / c.name + " : ";
            EXPECT_NE(text.find(line), std::string::npos) << text;
            const std::string reason = std::string(english ? c.en : c.ja) + (c.osError ? std::strerror(c.osError) : "");
            EXPECT_NE(text.find(reason), std::string::npos) << text;
            EXPECT_FALSE(m_dlg.m_bLoaded);
            EXPECT_TRUE(SamePicture(std::vector<BYTE>(196608, 0), Work(), 768)) << c.name;
            Click(IDOK);
            Click(IDOK);
        }
    }
    AfxSetLanguage("");
}

// The preview shows the whole 256 x 256 picture at 1:1, centred, before
// and after the slider's End and Home; the focus mark stays off it.
TEST_F(DialogTest, ThePreviewShowsEveryPixelCentred)
{
    Dialog()->show();
    QApplication::processEvents();
    WriteBytes(m_dir / "p.jpg", EncodeJpeg({300, 300, 3, false, 90}));
    Drop({m_dir / "p.jpg"});
    auto* slider = static_cast<QSlider*>(Item(IDC_SLIDER_THRESHOLD));
    // Escape is never sent; it stands for the round before any key, in which the picture is
    // checked as it was loaded.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_End, Qt::Key_Home}) {
        if (key != Qt::Key_Escape) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(slider, &press);
        }
        for (const bool focused : {false, true}) {
            if (focused)
                Item(IDC_PREVIEW)->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            const QImage shown = Item(IDC_PREVIEW)->grab().toImage();
            // On a scaled screen the grab has more pixels than the widget has units. Dividing by
            // the ratio gives widget units, and the product below goes back to the grab's pixels.
            const int scale = int(shown.devicePixelRatio());
            // Half of what is left around the picture: a preview 260 wide would start it at 2. A
            // negative value means that the picture does not fit, and the checks below stop there.
            const int x0 = (shown.width() / scale - 256) / 2, y0 = (shown.height() / scale - 256) / 2;
            ASSERT_GE(x0, 0);
            ASSERT_GE(y0, 0);
            int wrong = 0;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    // One channel is enough, since a pixel of the finished picture is gray with
                    // three equal bytes.
                    const BYTE v = m_dlg.m_imgWork.GetPixelPtr(x, y)[0];
                    if (shown.pixel((x0 + x) * scale, (y0 + y) * scale) != qRgb(v, v, v))
                        ++wrong;
                }
            // Differences are counted and reported once, as a check for each of the 65536 pixels
            // would flood the output.
            EXPECT_EQ(wrong, 0) << "key " << key << (focused ? ", focused" : "") << " " << shown.width() << "x"
                                << shown.height() << " at " << scale;
        }
    }
}

// Files come in by keyboard and menu too: Ctrl+O, the dialog's menu (Alt+Space)
// and the list's context menu ask for files among what the converter reads,
// and queue the chosen ones after those already queued.
class AddFilesTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Takes the place of the file dialog: it records how it was asked and returns m_answer,
        // which a test sets beforehand. An empty answer means that the user cancelled.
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
        // Undoes SetUp in the opposite order; the responder refers to this object and must not
        // outlive it.
        AfxSetFileDialogResponder(nullptr);
        DialogTest::TearDown();
    }
    // Opens a popup menu with open() and picks its entry starting with prefix.
    void PickFromMenu(const std::function<void()>& open, const QString& prefix)
    {
        bool picked = false;
        // open() does not return while the menu is up, so the choice has to be queued before it.
        // The timer fires inside the menu's own event loop.
        QTimer::singleShot(0, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            for (QAction* action : popup->actions())
                if (action->text().startsWith(prefix)) {
                    picked = true;
                    action->trigger();
                }
            // Closes the menu even if no entry matched. Otherwise open() would never return and
            // the check below it would not be reached.
            popup->close();
        });
        open();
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

TEST_F(AddFilesTest, TheMenuEntryIsInEnglishThroughTheCatalogue)
{
    AfxSetLanguage("en");
    // A second dialog, because the fixture's own was created before the change of language and has
    // its menu already.
    CBinarizeDlg dlg;
    ASSERT_TRUE(dlg.Create());
    bool found = false;
    for (const CMenu::Item& item : dlg.GetSystemMenu(FALSE)->GetItems())
        found |= item.nID == IDM_ADDFILES && item.text == "&Add files…\tCtrl+O";
    EXPECT_TRUE(found);
    AfxSetLanguage("");
}

// A dropped folder's pictures take its place in the drop, in name order,
// subfolders included; what is not a picture stays out.
TEST_F(DialogTest, ADroppedFolderQueuesThePicturesBelowItInNameOrder)
{
    const std::string pics = m_dir / "pics";
    ASSERT_EQ(mkdir(pics.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((pics + "/sub").c_str(), 0755), 0);
    // A folder with the ending of a picture: it may be searched, but must not be queued as a file.
    ASSERT_EQ(mkdir((pics + "/empty.jpg").c_str(), 0755), 0);
    WriteBmp(pics + "/a.bmp", 40, 30, 10);
    // The content is a BMP under every name. That does no harm here, as only the head, a.bmp, is
    // ever read.
    WriteBmp(pics + "/b.jpg", 40, 30, 20);
    WriteBmp(pics + "/sub/c.png", 40, 30, 30);
    WriteBmp(pics + "/z.PNG", 40, 30, 40);
    WriteBmp(pics + "/notes.txt", 40, 30, 50);
    const std::string first = m_dir / "first.bmp", after = m_dir / "after.bmp";
    WriteBmp(first, 40, 30, 60);
    WriteBmp(after, 40, 30, 70);
    Drop({first});
    Drop({pics, after});
    // The folder was the first item of the drop, so its four pictures come before after.bmp, and
    // the whole drop comes before first.bmp. sub/c.png sorts between b.jpg and z.PNG.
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
        // Shades from the first letter, cut to a byte: h gives 104 * 3 = 312, so 56, and u gives
        // 351, so 95. All four differ, so the picture tells which file is loaded.
        WriteBmp(files.back(), 40, 30, BYTE(name[0] * 3));
    }
    Drop(files);
    auto* list = static_cast<QTreeWidget*>(Item(IDC_LIST_FILES));
    // Replaces the selection. The row numbers are those of the list at the time of the call, so
    // they shift after each deletion.
    auto select = [&](std::initializer_list<int> rows) {
        list->clearSelection();
        for (int row : rows)
            list->topLevelItem(row)->setSelected(true);
    };
    select({1});
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Queue(), (std::vector<std::string>{files[0], files[2], files[3]}));
    EXPECT_EQ(Work(), Expected(files[0], kDefaultThreshold));

    // Two rows at once, the head among them: removing row 0 moves the other one up, and still
    // exactly these two files must go. The list is h, t, u by now, so u is left.
    select({0, 1});
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Queue(), std::vector<std::string>{files[3]});
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Work(), Expected(files[3], kDefaultThreshold));

    // Deleting the last file empties the queue; nothing is loaded any more, and no box complains.
    select({0});
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(Queue().empty());
    EXPECT_FALSE(m_dlg.m_bLoaded);
    EXPECT_TRUE(m_boxes.empty());
}

// Every control that takes the focus shows it, however it got there: the
// default button too, focused by the mouse, not only after Tab.
TEST_F(DialogTest, EveryControlShowsItsFocusMarkTheDefaultButtonIncluded)
{
    Dialog()->show();
    QApplication::setActiveWindow(Dialog());
    for (int id : {IDOK, IDCANCEL, IDC_CHECK_ROTATE, IDC_CHECK_MEDIAN, IDC_SLIDER_THRESHOLD, IDC_COMBO_TONE}) {
        // The focus has to start somewhere else so that the first picture is one without it.
        // Cancel needs another partner than itself.
        const int other = id == IDCANCEL ? IDOK : IDCANCEL;
        Item(other)->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        const QImage without = Item(id)->grab().toImage();
        // The mouse is given as the reason because styles may show the focus only after a move by
        // the keyboard. The mark has to appear without that.
        Item(id)->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(Item(id)->hasFocus()) << id;
        EXPECT_NE(Item(id)->grab().toImage(), without) << "control " << id << " shows no focus";
    }
}

// Dithering spreads the gray around the slider's level: each move of the
// slider moves that level, its number and the preview, as for the cut.
TEST_F(DialogTest, TheSliderMovesTheDitheringLevel)
{
    WriteBmp(m_dir / "g.bmp", 256, 256, 0);
    auto* combo = static_cast<QComboBox*>(Item(IDC_COMBO_TONE));
    auto* slider = static_cast<QSlider*>(Item(IDC_SLIDER_THRESHOLD));
    for (const auto& [choice, option] : {std::pair{4, "--dither"}, {5, "--dither=atkinson"}}) {
        SCOPED_TRACE(option);
        Drop({m_dir / "g.bmp"});
        combo->setCurrentIndex(choice);
        emit combo->activated(choice);
        // Dithering uses the slider's level, unlike the tones that find their own, so the slider
        // must be enabled before the keys are sent.
        ASSERT_TRUE(slider->isEnabled());
        for (const Qt::Key k : {Qt::Key_End, Qt::Key_Home, Qt::Key_PageUp, Qt::Key_Right}) {
            QKeyEvent key(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(slider, &key);
            const int pos = m_dlg.m_sliderThreshold.GetPos();
            EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), std::to_string(pos).c_str());
            // Compared after each key, so a dithered preview left at the old level is noticed at
            // once.
            EXPECT_EQ(Shown(), Batch({option, "-t", std::to_string(pos)}, m_dir / "g.bmp")) << "after key " << k;
        }
        Click(IDOK);
        // Goes back to the plain cut, so the second kind of dithering is chosen from the same
        // state as the first.
        combo->setCurrentIndex(0);
        emit combo->activated(0);
    }
}

// The tone list shows the tone the command line gave, whichever it is.
TEST_F(DialogTest, TheToneListShowsThePresetTone)
{
    auto* combo = static_cast<QComboBox*>(Item(IDC_COMBO_TONE));
    const struct {
        Tone tone;
        int choice;
    } tones[] = {
        {FixedThreshold{90}, 0},
        {AutoThreshold{}, 1},
        {PaperParams{}, 2},
        {SauvolaParams{}, 3},
        {DitherTone{DitherMethod::FloydSteinberg, 90}, 4},
        {DitherTone{DitherMethod::Atkinson, std::nullopt}, 5},
    };
    for (const auto& t : tones) {
        m_dlg.Preset(t.tone, FALSE, FALSE);
        EXPECT_EQ(combo->currentIndex(), t.choice);
    }
    m_dlg.Preset(Tone{}, FALSE, FALSE);
}
