// The dialog under test on the offscreen platform, with its boxes caught and
// the converter at hand to say what each picture should become.
#pragma once

#include "app/BinarizeApp.h"
#include "app/BinarizeDlg.h"
#include "app/Messages.h"
#include "app/Resource.h"
#include "binarize/BinarizePipeline.h"
#include "binarize/WholePicture.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
#include "platform/core/Kernel.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtAccess.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Until the files queued are counted, and the head's load has ended and its
// picture or its box is shown.
inline void WaitForDialogLoad(const CBinarizeDlg& dlg)
{
    while (dlg.m_bLoading || dlg.IsCounting())
        AfxWaitForMessages();
}

// Holds the counting of queued files' pages at its first file until the
// test lets it go, and notes a count made on the window's thread.
class CountGate {
public:
    CPageCounts::Observer Observer()
    {
        return [this](const CString&) {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_files;
            if (std::this_thread::get_id() == m_window) {
                m_onWindowThread = true;
                return;
            }
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        };
    }
    // false when the count was made on the window's thread instead.
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_onWindowThread)
            return false;
        m_changed.wait(lock, [this] { return m_held; });
        return true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // The files whose count has begun.
    int Files()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_files;
    }

private:
    const std::thread::id m_window = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false, m_released = false, m_onWindowThread = false;
    int m_files = 0;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetMessageBoxResponder([this](const MessageBoxCall& call) {
            m_boxes.push_back(call);
            return IDOK;
        });
        ASSERT_TRUE(m_dlg.Create());
    }
    void TearDown() override
    {
        AfxSetMessageBoxResponder(nullptr);
        SetTickCountOverride(FALSE);
    }

    QWidget* Item(int id) { return AfxWidgetOf(m_dlg.GetDlgItem(id)->GetSafeHwnd()); }
    QWidget* Dialog() { return AfxWidgetOf(m_dlg.m_hWnd); }

    // Drops the files as the desktop does, and waits for the head's picture
    // unless bWait is false.
    void Drop(const std::vector<std::string>& paths, bool bWait = true)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const auto& p : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(p));
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Dialog(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Dialog(), &drop);
        if (bWait)
            WaitForLoad();
    }

    void WaitForLoad() { WaitForDialogLoad(m_dlg); }

    // Drops the files and presses Save & Next while the first is still
    // counted, then waits for the queue.
    void DropAndSaveBeforeCounted(const std::vector<std::string>& paths)
    {
        CountGate gate;
        m_dlg.m_countObserver = gate.Observer();
        Drop(paths, false);
        ASSERT_TRUE(gate.WaitHeld());
        static_cast<QAbstractButton*>(Item(IDOK))->click();
        gate.Release();
        WaitForLoad();
        m_dlg.m_countObserver = nullptr;
    }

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
        const bool jpeg = path.find(".jpg") != std::string::npos || path.find(".Jpg") != std::string::npos;
        EXPECT_EQ(jpeg ? LoadJpegFile(path.c_str(), &source) : LoadBmpFile(&source, path.c_str()), ReadProblem::None)
            << path;
        EXPECT_EQ(MakePreviewImage(&source, threshold, median, rotate, &work), 0);
        return std::vector<BYTE>(work.GetBits(), work.GetBits() + 196608);
    }
    // What nimaru-batch writes for the file with the options.
    std::vector<BYTE> Batch(const std::vector<std::string>& options, const std::string& path)
    {
        std::string cmd = NIMARU_BATCH_EXE;
        for (const std::string& o : options)
            cmd += " '" + o + "'";
        cmd += " -q -o '" + m_dir / "batch-out.bmp" + "' '" + path + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return ReadBytes(m_dir / "batch-out.bmp");
    }
    // The file the dialog would save now.
    std::vector<BYTE> Shown() { return MonoBmpFileBytes(&m_dlg.m_imgWork); }
    std::vector<BYTE> Work()
    {
        return std::vector<BYTE>(m_dlg.m_imgWork.GetBits(), m_dlg.m_imgWork.GetBits() + 196608);
    }

    void Click(int id)
    {
        static_cast<QAbstractButton*>(Item(id))->click();
        AfxProcessPendingMessages();
        WaitForLoad();
    }

    TempDir m_dir;
    CBinarizeDlg m_dlg;
    std::vector<MessageBoxCall> m_boxes;
};

inline void WriteBmp(const std::string& path, int w, int h, BYTE shade)
{
    CImage img;
    img.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memset(img.GetPixelPtr(x, y), BYTE((x * 255 / w + shade) & 0xFF), 3);
    ASSERT_EQ(SaveBmpFile(&img, path.c_str()), 0);
}

// nimaru's command line of these words as the program reads it.
inline BOOL ParseNimaruCommandLine(const std::vector<std::string>& words, std::vector<std::string>* pFiles,
                                   int* pExitCode)
{
    std::vector<std::string> args = {"nimaru"};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    return theApp.ParseCommandLine(int(argv.size()), argv.data(), pFiles, pExitCode);
}

inline bool AllBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                return false;
    return true;
}
