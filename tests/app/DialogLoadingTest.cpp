// Reading off the window's thread: the dialog answers while a picture loads,
// and a load no longer wanted stops.
#include "DialogFixture.h"

#include "platform/ui/FileDialog.h"
#include "platform/ui/Resources.h"
#include "support/BmpBuilder.h"
#include "support/HeifFixtures.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/TiffGifFixtures.h"
#include "support/WebpFixtures.h"

#include <QDialog>
#include <QKeyEvent>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace {

// Holds the load of one file at its start until the test lets it go, and
// keeps what its end reported.
class LoadGate {
public:
    explicit LoadGate(std::string path) : m_path(std::move(path)) {}
    CFileLoad::Observer Observer()
    {
        return [this](CFileLoad::Stage stage, const CFileLoad& load) {
            if (load.m_strPath.str() != m_path)
                return;
            std::unique_lock<std::mutex> lock(m_mutex);
            if (stage == CFileLoad::Stage::Begun) {
                m_begun = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_released; });
            } else if (!m_ended) {
                // The first load of the file to end is the one told.
                m_ended = true;
                m_report = load.m_report;
                m_rows = load.m_nRowsPlaced;
                m_kept = load.m_gray.IsCreated();
                m_changed.notify_all();
            }
        };
    }
    void WaitBegun()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_begun; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    void WaitEnded()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ended; });
    }

    ReadReport m_report;
    int m_rows = -1;
    bool m_kept = true;

private:
    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_begun = false, m_released = false, m_ended = false;
};

class LoadingTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Large enough that decoding it whole takes a while; interlaced, so
        // that every pass runs over the whole picture before any row is placed.
        m_big = m_dir / "big.png";
        WriteBytes(m_big, EncodePng(PngShape{1200, 900, 2, 8, true, {}, {}, {}},
                                    [](int x, int y, int c) { return unsigned((x * 3 + y * 5 + c * 70) & 0xFF); }));
        WriteBmp(m_dir / "next.bmp", 40, 30, 90);
    }
    void TearDown() override
    {
        m_gate.Release();
        WaitForLoad();
        DialogTest::TearDown();
    }

    std::string m_big;
    LoadGate m_gate{m_dir / "big.png"};
};

}  // namespace

// While the picture loads the preview says so, and the slider answers; Quit
// ends the dialog at once, and the load stops before the picture was read
// whole, keeping nothing of it.
TEST_F(LoadingTest, QuitWhileALargeInterlacedPngLoadsEndsAtOnceAndTheReadStops)
{
    Dialog()->show();
    m_dlg.m_loadObserver = m_gate.Observer();
    Drop({m_big}, false);
    m_gate.WaitBegun();
    EXPECT_TRUE(m_dlg.m_bLoading);
    EXPECT_FALSE(m_dlg.m_bLoaded);
    // Gray, which no result is, with a word in the middle.
    ASSERT_TRUE(m_dlg.m_imgWork.IsCreated());
    EXPECT_EQ(m_dlg.m_imgWork.GetPixelPtr(0, 0)[0], 192);
    int dark = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            dark += m_dlg.m_imgWork.GetPixelPtr(x, y)[0] < 100;
    EXPECT_GT(dark, 20) << "the preview says it is loading";

    auto* slider = static_cast<QSlider*>(Item(IDC_SLIDER_THRESHOLD));
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(slider, &end);
    EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), "255");
    EXPECT_EQ(m_dlg.m_imgWork.GetPixelPtr(0, 0)[0], 192) << "still loading";

    // The load is held at its start: a Quit that waited for it would never
    // return. (No farewell box: the tick count is not a multiple of ten.)
    SetTickCountOverride(TRUE, 12341);
    Click(IDCANCEL);
    EXPECT_FALSE(Dialog()->isVisible());
    EXPECT_EQ(static_cast<QDialog*>(Dialog())->result(), IDCANCEL);

    m_gate.Release();
    m_gate.WaitEnded();
    EXPECT_EQ(m_gate.m_report.problem, ReadProblem::ReadFailed);
    EXPECT_EQ(m_gate.m_report.osError, ECANCELED);
    EXPECT_EQ(m_gate.m_rows, 0) << "no row of the picture was placed";
    EXPECT_FALSE(m_gate.m_kept) << "its memory is given back";
    EXPECT_TRUE(m_boxes.empty());
}

// Delete of the head while it loads abandons that load and loads the next
// file, which is then shown; nothing of the abandoned one appears.
TEST_F(LoadingTest, DeletingTheHeadWhileItLoadsAbandonsItAndShowsTheNext)
{
    m_dlg.m_loadObserver = m_gate.Observer();
    Drop({m_big, m_dir / "next.bmp"}, false);
    m_gate.WaitBegun();
    auto* list = static_cast<QTreeWidget*>(Item(IDC_LIST_FILES));
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Queue(), std::vector<std::string>{m_dir / "next.bmp"});
    WaitForLoad();
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Shown(), Batch({}, m_dir / "next.bmp"));

    m_gate.Release();
    m_gate.WaitEnded();
    EXPECT_EQ(m_gate.m_report.osError, ECANCELED);
    EXPECT_FALSE(m_gate.m_kept);
    // The abandoned load's end changes nothing shown.
    AfxProcessPendingMessages();
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Shown(), Batch({}, m_dir / "next.bmp"));
    EXPECT_TRUE(m_boxes.empty());
}

// A JPEG stops as the PNG does, whether its scans come one after another or
// progressively, and so do a TIFF, a GIF's frame, a WebP and a HEIF; a BMP,
// whose reader reads only the rows asked for, is asked for none once
// abandoned.
TEST_F(DialogTest, AFileNoLongerWantedStopsAtItsNextRow)
{
    BmpBuilder bmp;
    bmp.bitCount = 24;
    bmp.width = 1200;
    bmp.height = 900;
    bmp.rows.assign(900, std::vector<uint8_t>(3600, 0x80));
    WriteBytes(m_dir / "b.bmp", bmp.Build());
    WriteBytes(m_dir / "s.jpg", EncodeJpeg({1200, 900, 3, false, 90}));
    WriteBytes(m_dir / "p.jpg", EncodeJpeg({1200, 900, 3, true, 90}));
    WriteBytes(m_dir / "t.tif", EncodeTiff(1200, 900));
    WriteBytes(m_dir / "g.gif", EncodeGif(600, 400, 3));
    const auto sample = [](int x, int y, int c) { return unsigned((x + y * 2 + c * 60) & 0xFF); };
    WriteBytes(m_dir / "w.webp", EncodeWebp({600, 400, false, false, 75}, sample));
    WriteBytes(m_dir / "h.heic", EncodeHeif({96, 64, false, false, false, 80}, sample));
    for (const char* name : {"s.jpg", "p.jpg", "t.tif", "g.gif", "w.webp", "h.heic", "b.bmp"}) {
        SCOPED_TRACE(name);
        const std::string path = m_dir / name;
        LoadGate gate(path);
        m_dlg.m_loadObserver = gate.Observer();
        Drop({path}, false);
        gate.WaitBegun();
        SetTickCountOverride(TRUE, 12341);
        Click(IDCANCEL);
        gate.Release();
        gate.WaitEnded();
        if (std::string(name) != "b.bmp") {
            EXPECT_EQ(gate.m_report.problem, ReadProblem::ReadFailed);
            EXPECT_EQ(gate.m_report.osError, ECANCELED);
        }
        EXPECT_EQ(gate.m_rows, 0);
        EXPECT_FALSE(gate.m_kept);
        m_dlg.m_loadObserver = nullptr;
    }
}

// Files added behind a head that is loading, and a drop of nothing to
// queue, leave its load alone: it ends and is shown.
TEST_F(LoadingTest, FilesAddedBehindTheHeadLeaveItsLoadAlone)
{
    m_dlg.m_loadObserver = m_gate.Observer();
    Drop({m_big}, false);
    m_gate.WaitBegun();
    AfxSetFileDialogResponder([&](const FileDialogCall&) { return std::vector<std::string>{m_dir / "next.bmp"}; });
    AfxCallWndProc(&m_dlg, WM_SYSCOMMAND, IDM_ADDFILES, 0);
    AfxSetFileDialogResponder(nullptr);
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_big, m_dir / "next.bmp"}));
    EXPECT_TRUE(m_dlg.m_bLoading);
    // A drop of nothing the dialog reads leaves the head as it is, loading.
    WriteBytes(m_dir / "notes.txt", {'n'});
    Drop({m_dir / "notes.txt"}, false);
    EXPECT_EQ(Queue().size(), 2u);
    EXPECT_TRUE(m_dlg.m_bLoading);
    m_gate.Release();
    WaitForLoad();
    m_gate.WaitEnded();
    EXPECT_EQ(m_gate.m_report.problem, ReadProblem::None);
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Shown(), Batch({}, m_big));
}

// Save & Next while the head loads moves on (nothing of it to save) and
// abandons its load.
TEST_F(LoadingTest, TheNextFileWhileTheHeadLoadsAbandonsIt)
{
    m_dlg.m_loadObserver = m_gate.Observer();
    Drop({m_big, m_dir / "next.bmp"}, false);
    m_gate.WaitBegun();
    Click(IDOK);
    EXPECT_EQ(Queue(), std::vector<std::string>{m_dir / "next.bmp"});
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "big_bw.bmp"));
    m_gate.Release();
    m_gate.WaitEnded();
    EXPECT_EQ(m_gate.m_report.osError, ECANCELED);
}

// A FIFO in the queue (chosen with Add files, which queues as chosen) would
// block its load until a writer comes: the load refuses it, and the dialog
// goes on.
TEST_F(DialogTest, AFifoInTheQueueIsRefusedWithoutBlocking)
{
    const std::string fifo = m_dir / "pipe.jpg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const char* language : {"", "en"}) {
        SCOPED_TRACE(*language ? language : "ja");
        AfxSetLanguage(language);
        m_boxes.clear();
        AfxSetFileDialogResponder([&](const FileDialogCall&) { return std::vector<std::string>{fifo}; });
        AfxCallWndProc(&m_dlg, WM_SYSCOMMAND, IDM_ADDFILES, 0);
        AfxSetFileDialogResponder(nullptr);
        WaitForLoad();
        ASSERT_EQ(m_boxes.size(), 1u);
        const std::string text(m_boxes[0].text);
        EXPECT_NE(text.find(fifo), std::string::npos) << text;
        EXPECT_NE(text.find("FIFO"), std::string::npos) << text;
        EXPECT_FALSE(m_dlg.m_bLoaded);
        Click(IDOK);
    }
    AfxSetLanguage("");
}
