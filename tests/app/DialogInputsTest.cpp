// What the dialog takes as an input, and why it refuses one: the
// converter's input rule, folder walk and words, in the dialog's language.
#include "DialogFixture.h"

#include "app/BinarizeApp.h"
#include "app/BinarizeDlg.h"
#include "imagefile/Formats.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/Resources.h"
#include "support/BmpBuilder.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/TempDir.h"
#include "support/TooLarge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DialogInputs : public DialogTest {
protected:
    void TearDown() override
    {
        DialogTest::TearDown();
        AfxSetLanguage("");
    }

    void Drop(const std::vector<std::string>& paths)
    {
        AfxCallWndProc(&m_dlg, WM_DROPFILES, reinterpret_cast<WPARAM>(AfxCreateDrop(paths)), 0);
        WaitForLoad();
    }
    // Queues path at the head, whatever its name (as "Add files" does), and
    // loads it: the text of the box it gave, or "" for none.
    std::string Load(const std::string& path)
    {
        m_boxes.clear();
        m_dlg.m_listFiles.InsertItem(0, path.c_str());
        m_dlg.LoadCurrentFile();
        WaitForLoad();
        m_dlg.m_listFiles.DeleteItem(0);
        return m_boxes.empty() ? std::string() : std::string(m_boxes.back().text);
    }
    // Why nimaru-batch refuses path, in Japanese or in English.
    std::string ConverterReason(const std::string& path, bool japanese)
    {
        const std::string cmd = std::string(japanese ? "LANGUAGE=ja LANG=ja_JP.UTF-8 " : "LANGUAGE= LC_ALL=C ") +
                                NIMARU_BATCH_EXE + " -q -o '" + m_dir / "out.bmp" + "' '" + path + "' 2>'" +
                                m_dir / "err.txt" + "'";
        EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1) << cmd;
        std::string err = ReadText(m_dir / "err.txt");
        const std::string prefix = "nimaru-batch: " + path + ": ";
        EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
        if (err.rfind(prefix, 0) != 0 || err.empty() || err.back() != '\n')
            return "(" + err + ")";
        return err.substr(prefix.size(), err.size() - prefix.size() - 1);
    }
};

// An empty file, a format only written and a picture too large for any
// reader get the converter's reason in the dialog's box, in Japanese and in
// English; the three readers refuse a picture too large in the same words.
TEST_F(DialogInputs, ARefusedFileGetsTheConvertersReasonInEitherLanguage)
{
    WriteBytes(m_dir / "empty.png", {});
    WriteBytes(m_dir / "empty.jpg", {});
    WriteBytes(m_dir / "drawn.pbm", {'P', '4', '\n', '1', ' ', '1', '\n', 0});
    WriteTooLargePictures(m_dir);
    const std::string tooLarge = kTooLargeReason;
    const struct {
        const char* name;
        std::string english;
    } cases[] = {
        {"empty.png", "the file is empty"},
        {"empty.jpg", "the file is empty"},
        {"drawn.pbm", "holds PBM data; only " + FormatNamesText(FormatRole::Read) + " files are read"},
        {"huge.jpg", tooLarge},
        {"huge.png", tooLarge},
        {"huge.bmp", tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir / c.name;
        for (const char* language : {"ja", "en"}) {
            SCOPED_TRACE(language);
            AfxSetLanguage(language);
            const bool english = *language == 'e';
            const std::string reason = ConverterReason(path, !english);
            if (english) {
                EXPECT_EQ(reason, c.english);
            } else {
                EXPECT_NE(reason, c.english) << "in Japanese";
            }
            const std::string box = Load(path);
            const std::string line = english ? path + " could not be read: " + reason + "." : path + " : " + reason;
            EXPECT_NE(box.find(line), std::string::npos) << box;
            EXPECT_FALSE(m_dlg.m_bLoaded);
        }
    }
}

// A FIFO is refused with its reason before it is opened: the dialog never
// waits on it, even where a writer holds a whole picture in it.
TEST_F(DialogInputs, AFifoIsRefusedAndNeverWaitedOn)
{
    const std::string path = m_dir / "pipe.png";
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    const int writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const auto png = EncodePng({}, [](int x, int, int) { return x * 16u; });
    ASSERT_EQ(::write(writer, png.data(), png.size()), static_cast<ssize_t>(png.size()));
    for (const char* language : {"ja", "en"}) {
        AfxSetLanguage(language);
        m_boxes.clear();
        Drop({path});
        ASSERT_EQ(m_boxes.size(), 1u);
        const std::string box(m_boxes[0].text);
        EXPECT_NE(box.find(*language == 'e' ? path + " could not be read: a FIFO, not a regular file"
                                            : path + " : FIFO で、通常のファイルではありません"),
                  std::string::npos)
            << box;
        EXPECT_FALSE(m_dlg.m_bLoaded);
        m_dlg.m_listFiles.DeleteItem(0);
    }
    ::close(writer);
}

// A dropped folder is walked as the converter's -R walks it: its outputs
// passed over, the paths in byte order, links to folders not entered, and
// what looks like a picture but is no file said once, in one box.
TEST_F(DialogInputs, ADroppedFolderIsWalkedAsTheConverterWalksIt)
{
    namespace fs = std::filesystem;
    const std::string pics = m_dir / "pics";
    fs::create_directories(pics + "/a");
    fs::create_directories(m_dir / "elsewhere");
    const auto jpeg = EncodeJpeg({16, 16, 3, false, 90});
    for (const char* name : {"a b.jpg", "a/x.jpg", "a.jpg", "a_bw.bmp", "a_bw.png", "notes.txt"})
        WriteBytes(pics + "/" + name, jpeg);
    WriteBytes(m_dir / "elsewhere/hidden.jpg", jpeg);
    fs::create_directory_symlink(m_dir / "elsewhere", pics + "/link");
    ASSERT_EQ(mkfifo((pics + "/pipe.jpg").c_str(), 0644), 0);
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        AfxSetLanguage(language);
        const bool english = *language == 'e';
        m_boxes.clear();
        Drop({pics});
        EXPECT_EQ(Queue(), (std::vector<std::string>{pics + "/a b.jpg", pics + "/a.jpg", pics + "/a/x.jpg"}));
        ASSERT_EQ(m_boxes.size(), 1u) << "what was passed over, said once";
        const std::string box(m_boxes[0].text);
        EXPECT_EQ(box, std::string(english ? "These files cannot be opened:\n" : "次のファイルは開けません。\n") +
                           pics +
                           (english ? "/pipe.jpg: a FIFO, not a regular file (give it as standard input: "
                                      "- < NAME)"
                                    : "/pipe.jpg : FIFO で、通常のファイルではありません（標準入力として渡して"
                                      "ください: - < 名前）"));
        EXPECT_TRUE(m_dlg.m_bLoaded);
        while (m_dlg.m_listFiles.GetItemCount() > 0)
            m_dlg.m_listFiles.DeleteItem(0);
    }
}

// A folder on the command line is queued to be walked when it arrives, as
// a dropped one is, not refused.
TEST_F(DialogInputs, AFolderOnTheCommandLineIsWalkedAsADroppedOne)
{
    const std::string pics = m_dir / "pics";
    std::filesystem::create_directories(pics + "/sub");
    const auto jpeg = EncodeJpeg({16, 16, 3, false, 90});
    WriteBytes(pics + "/sub/b.jpg", jpeg);
    WriteBytes(pics + "/sub/b_bw.bmp", jpeg);
    std::vector<std::string> args = {"nimaru", pics};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    std::vector<std::string> files;
    int exitCode = -1;
    theApp.m_notQueued.clear();
    ASSERT_TRUE(theApp.ParseCommandLine(int(argv.size()), argv.data(), &files, &exitCode));
    EXPECT_TRUE(theApp.m_notQueued.empty());
    ASSERT_EQ(files, std::vector<std::string>{pics});
    Drop(files);
    EXPECT_EQ(Queue(), std::vector<std::string>{pics + "/sub/b.jpg"});
    EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
