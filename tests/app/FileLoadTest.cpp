// A load reads its file on a thread of its own and ends exactly once; one no
// longer wanted stops and gives its picture back. These run without the
// dialog, so that ThreadSanitizer watches the loads' threads themselves:
// several loads of every kind at once, abandoned while they read, and
// destroyed before they end.
#include "app/FileLoad.h"

#include "support/HeifFixtures.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/TempDir.h"
#include "support/TiffGifFixtures.h"
#include "support/WebpFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A small picture of each kind the dialog reads through a library of its own.
class FileLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto sample = [](int x, int y, int c) { return static_cast<unsigned>((x * 7 + y * 3 + c * 50) & 255); };
        WriteBytes(m_dir / "a.jpg", EncodeJpeg({}));
        WriteBytes(m_dir / "a.png", EncodePng({}, sample));
        WriteBytes(m_dir / "a.tif", EncodeTiff(37, 23));
        WriteBytes(m_dir / "a.gif", EncodeGif(37, 23));
        WriteBytes(m_dir / "a.webp", EncodeWebp({}, sample));
        std::string error;
        const std::vector<uint8_t> heif = EncodeHeif({}, sample, &error);
        ASSERT_FALSE(heif.empty()) << error;
        WriteBytes(m_dir / "a.heic", heif);
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> files;
        for (const char* name : {"a.jpg", "a.png", "a.tif", "a.gif", "a.webp", "a.heic"})
            files.push_back(m_dir / name);
        return files;
    }

    TempDir m_dir;
};

// Holds every load at the start of its picture until the test lets them go.
class BegunGate {
public:
    CFileLoad::Observer Observer()
    {
        return [this](CFileLoad::Stage stage, const CFileLoad&) {
            if (stage != CFileLoad::Stage::Begun)
                return;
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_begun;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        };
    }
    void WaitBegun(int n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_begun >= n; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_begun = 0;
    bool m_released = false;
};

TEST_F(FileLoad, LoadsOfEveryKindAtOnceEachEndOnceOnTheirOwnThread)
{
    const std::vector<std::string> files = Files();
    std::vector<std::atomic<int>> ended(files.size());
    std::vector<std::thread::id> threads(files.size());
    std::vector<std::unique_ptr<CFileLoad>> loads;
    for (size_t i = 0; i < files.size(); ++i)
        loads.push_back(std::make_unique<CFileLoad>(CString(files[i].c_str()), 0, [&, i] {
            threads[i] = std::this_thread::get_id();
            ++ended[i];
        }));
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        loads[i]->Wait();
        EXPECT_EQ(ended[i].load(), 1);
        EXPECT_NE(threads[i], std::this_thread::get_id());
        EXPECT_EQ(loads[i]->m_report.problem, ReadProblem::None) << loads[i]->m_report.detail;
        EXPECT_TRUE(loads[i]->m_gray.IsCreated());
        // Every row of a picture smaller than the working one is placed.
        EXPECT_EQ(loads[i]->m_nRowsPlaced, loads[i]->m_report.height);
    }
}

// Abandoned once its picture has begun, each load stops with the reason
// every reader gives, holds no picture and still ends once.
TEST_F(FileLoad, LoadsAbandonedWhileTheyReadStopAndGiveTheirPictureBack)
{
    const std::vector<std::string> files = Files();
    BegunGate gate;
    std::vector<std::atomic<int>> ended(files.size());
    std::vector<std::unique_ptr<CFileLoad>> loads;
    for (size_t i = 0; i < files.size(); ++i)
        loads.push_back(std::make_unique<CFileLoad>(
            CString(files[i].c_str()), 0, [&, i] { ++ended[i]; }, gate.Observer()));
    gate.WaitBegun(static_cast<int>(files.size()));
    for (auto& load : loads)
        load->Abandon();
    gate.Release();
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        loads[i]->Wait();
        EXPECT_EQ(ended[i].load(), 1);
        EXPECT_EQ(loads[i]->m_report.problem, ReadProblem::ReadFailed);
        EXPECT_EQ(loads[i]->m_report.osError, ECANCELED);
        EXPECT_FALSE(loads[i]->m_gray.IsCreated());
    }
}

// A load destroyed while it may still be reading (the user moving on at
// once) has ended, and told so, by the time it is gone.
TEST_F(FileLoad, ALoadDestroyedBeforeItEndsHasEndedWhenItIsGone)
{
    const std::vector<std::string> files = Files();
    for (int round = 0; round < 5; ++round)
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            std::atomic<int> ended{0};
            {
                CFileLoad load(CString(file.c_str()), 0, [&] { ++ended; });
            }
            EXPECT_EQ(ended.load(), 1);
        }
}

}  // namespace
