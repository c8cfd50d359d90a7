// Save & Next: the converter's bytes beside the picture, and what a failed save keeps.
#include "DialogFixture.h"

#include "platform/core/Language.h"
#include "platform/ui/Resources.h"
#include "support/JpegFixtures.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
    EXPECT_EQ(ReadBytes(m_dir / "p_bw.bmp"), Batch({"-m", "-t", "90"}, m_dir / "p.jpg"));
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "q.bmp"}));
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_EQ(Shown(), Batch({"-m", "-t", "90"}, m_dir / "q.bmp"));

    Click(IDOK);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "q_bw.bmp"));
    EXPECT_EQ(Queue(), std::vector<std::string>{});
    EXPECT_FALSE(m_dlg.m_bLoaded);
    EXPECT_TRUE(SamePicture(std::vector<BYTE>(196608, 0), Work(), 768)) << "black when the queue is empty";
}

// A write that fails after the file was created: the layer reports it, the
// head stays loaded, the next file is not loaded and the old output is kept.
TEST_F(DialogTest, WriteFailureKeepsTheQueueAndTheOldOutput)
{
    WriteBmp(m_dir / "one.bmp", 30, 30, 0);
    WriteBmp(m_dir / "two.bmp", 30, 30, 90);
    const std::vector<uint8_t> old(1000, 0x33);
    WriteBytes(m_dir / "one_bw.bmp", old);
    Drop({m_dir / "one.bmp", m_dir / "two.bmp"});
    const std::vector<BYTE> shown = Work();

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small{4096, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    Click(IDOK);
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(std::string(m_boxes[0].text).find(m_dir / "one_bw.bmp"), std::string::npos) << m_boxes[0].text;
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "one.bmp", m_dir / "two.bmp"}));
    EXPECT_TRUE(m_dlg.m_bLoaded);
    EXPECT_TRUE(SamePicture(shown, Work(), 768)) << "the next file was not loaded";
    EXPECT_EQ(ReadBytes(m_dir / "one_bw.bmp"), old);
    EXPECT_EQ(m_dir.EntryCount(), 3u) << "no temporary file is left";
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
    std::thread reader([&] { got = ReadBytes(m_dir / "one_bw.bmp"); });
    Drop({m_dir / "one.bmp", m_dir / "two.bmp"});
    const std::vector<BYTE> first = Work();
    Click(IDOK);
    reader.join();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Queue(), (std::vector<std::string>{m_dir / "two.bmp"}));
    EXPECT_TRUE(std::filesystem::is_fifo(m_dir / "one_bw.bmp"));
    CImage work;
    work.Create(256, 256);
    std::memcpy(work.GetBits(), first.data(), first.size());
    ASSERT_EQ(SaveMonoBmpFile(&work, (m_dir / "expected.bmp").c_str()), 0);
    EXPECT_EQ(got, ReadBytes(m_dir / "expected.bmp"));

    // Root writes into any folder: the save runs as nobody then (the real
    // user stays root, so the test can become root again).
    const bool root = geteuid() == 0;
    chmod(m_dir.path().c_str(), 0555);
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    Click(IDOK);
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

// A save that fails names the file and the system's reason (here a folder
// with the output's name) in both languages; the Japanese box keeps its
// joke about a full disk above that line, as a failed load's box does.
TEST_F(DialogTest, AFailedSaveSaysWhyInBothLanguages)
{
    WriteBmp(m_dir / "one.bmp", 30, 30, 0);
    std::filesystem::create_directory(m_dir / "one_bw.bmp");
    for (const char* language : {"", "en"}) {
        SCOPED_TRACE(*language ? language : "ja");
        AfxSetLanguage(language);
        m_boxes.clear();
        Drop({m_dir / "one.bmp"});
        Click(IDOK);
        ASSERT_EQ(m_boxes.size(), 1u);
        const std::string text(m_boxes[0].text);
        if (*language) {
            EXPECT_NE(text.find(m_dir / "one_bw.bmp could not be saved: Is a directory."), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("ディスクがいっぱいじゃないですか？"), std::string::npos) << text;
            EXPECT_NE(text.find("ファイルの保存に失敗したぞゴルァ！"), std::string::npos) << text;
            const std::string line = m_dir / "one_bw.bmp : " + std::strerror(EISDIR);
            ASSERT_GE(text.size(), line.size());
            EXPECT_EQ(text.substr(text.size() - line.size()), line) << "the last line names the file and why";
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
