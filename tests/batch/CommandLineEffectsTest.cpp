// What a user sees of a run on the edges of its input: a list without a
// final end of line, links met by -R and by -o, the permissions of a new
// output and a file that needs the whole memory budget.
#include "batch/ConvertedPhoto.h"
#include "support/PngFixtures.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const std::string kBatch = NIMARU_BATCH_EXE;

class CommandLineEffects : public ConvertedPhoto {
protected:
    int Run(const std::string& command) const { return Shell("cd " + m_dir.path() + " && " + command); }
    std::string Err() const { return ReadText(m_dir / "err.txt"); }
    void Copy(const std::string& name) const
    {
        fs::create_directories(fs::path(m_dir / name).parent_path());
        fs::copy_file(m_dir / "p.jpg", m_dir / name);
    }
    // The output is the photo's picture, as the converter writes it.
    ::testing::AssertionResult Converted(const std::string& output) const
    {
        if (!fs::exists(m_dir / output))
            return ::testing::AssertionFailure() << output << " was not written";
        return SamePicture(m_expected, ReadBytes(m_dir / output));
    }
};

mode_t Mode(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// A list written by hand or by printf often lacks the end of its last line:
// that name is read whole all the same, with -0 as without.
TEST_F(CommandLineEffects, AListsLastNameNeedsNoFinalEnd)
{
    Copy("a/one.jpg");
    Copy("a/two.jpg");
    struct Case {
        const char* name;
        std::string list;
        const char* options;
    } cases[] = {
        {"lines", "a/one.jpg\na/two.jpg", ""},
        {"one line", "a/two.jpg", ""},
        {"CR LF", "a/one.jpg\r\na/two.jpg", ""},
        {"NUL-ended", std::string("a/one.jpg\0a/two.jpg", 19), " -0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_dir / "a/one_bw.bmp");
        fs::remove(m_dir / "a/two_bw.bmp");
        WriteBytes(m_dir / "list.txt", std::vector<unsigned char>(c.list.begin(), c.list.end()));
        EXPECT_EQ(Run(kBatch + " -q -j1 --files-from list.txt" + c.options + " 2>err.txt"), 0) << Err();
        EXPECT_EQ(Err(), "");
        EXPECT_TRUE(Converted("a/two_bw.bmp"));
        EXPECT_EQ(fs::exists(m_dir / "a/one_bw.bmp"), c.list.find("one") != std::string::npos);
    }
}

// -R converts a link to a photo as the photo, its output beside the link;
// a link to a folder is passed by, and a dangling link is named.
TEST_F(CommandLineEffects, RecursionConvertsLinkedPhotosButNeverEntersLinkedFolders)
{
    Copy("elsewhere/far.jpg");
    Copy("t/own.jpg");
    fs::create_symlink("../elsewhere/far.jpg", m_dir / "t/near.jpg");
    fs::create_directory_symlink("../elsewhere", m_dir / "t/album");
    fs::create_symlink("gone.jpg", m_dir / "t/dangling.jpg");
    EXPECT_EQ(Run(kBatch + " -R -j1 t 2>err.txt"), 0) << Err();
    EXPECT_TRUE(Converted("t/own_bw.bmp"));
    EXPECT_TRUE(Converted("t/near_bw.bmp")) << "the link to a photo is converted";
    EXPECT_TRUE(fs::is_symlink(m_dir / "t/near.jpg"));
    EXPECT_FALSE(fs::exists(m_dir / "elsewhere/far_bw.bmp")) << "the linked folder was walked";
    EXPECT_NE(Err().find("t/dangling.jpg: broken symbolic link (points to gone.jpg); passed over"), std::string::npos)
        << Err();
    EXPECT_EQ(Err().find("far"), std::string::npos) << Err();
}

// With -R --parents every folder from the one named down to the photo is
// kept under the output folder, the named one too.
TEST_F(CommandLineEffects, RecursionWithParentsKeepsTheNamedFolderAndEveryOneBelow)
{
    Copy("DCIM/top.jpg");
    Copy("DCIM/100CANON/deep/IMG_0001.jpg");
    EXPECT_EQ(Run(kBatch + " -q -j1 -R --parents -d out DCIM 2>err.txt"), 0) << Err();
    EXPECT_TRUE(Converted("out/DCIM/top_bw.bmp"));
    EXPECT_TRUE(Converted("out/DCIM/100CANON/deep/IMG_0001_bw.bmp"));
    EXPECT_FALSE(fs::exists(m_dir / "out/100CANON"));
    EXPECT_FALSE(fs::exists(m_dir / "out/top_bw.bmp"));

    EXPECT_EQ(Run(kBatch + " -q -j1 -R --parents -d out2 ./DCIM/100CANON/ 2>err.txt"), 0) << Err();
    EXPECT_TRUE(Converted("out2/DCIM/100CANON/deep/IMG_0001_bw.bmp"));
    EXPECT_FALSE(fs::exists(m_dir / "out2/deep"));
}

// -o through a link to a link replaces the file at the end of the chain;
// both links stay as they were. The second link is relative to its own
// folder, not to where the converter runs.
TEST_F(CommandLineEffects, AnOutputThroughAChainOfLinksReplacesTheFileAtItsEnd)
{
    const std::vector<unsigned char> old{'o', 'l', 'd'};
    fs::create_directories(m_dir / "sub");
    fs::create_directories(m_dir / "real");
    WriteBytes(m_dir / "real/end.bmp", old);
    fs::create_symlink("real/end.bmp", m_dir / "first.bmp");
    fs::create_symlink("../first.bmp", m_dir / "sub/second.bmp");
    EXPECT_EQ(Run(kBatch + " -q -o sub/second.bmp p.jpg 2>err.txt"), 0) << Err();
    EXPECT_TRUE(Converted("real/end.bmp"));
    ASSERT_TRUE(fs::is_symlink(m_dir / "sub/second.bmp"));
    ASSERT_TRUE(fs::is_symlink(m_dir / "first.bmp"));
    EXPECT_EQ(fs::read_symlink(m_dir / "sub/second.bmp"), "../first.bmp");
    EXPECT_EQ(fs::read_symlink(m_dir / "first.bmp"), "real/end.bmp");
    EXPECT_EQ(fs::directory_iterator(m_dir / "sub")->path().filename(), "second.bmp") << "nothing else in sub";
}

// A new output, and a new output folder, get the permissions the user's
// umask leaves of read and write for all (folders: and search), as any
// program's new files do.
TEST_F(CommandLineEffects, ANewOutputsPermissionsFollowTheUmask)
{
    const struct {
        const char* umask;
        mode_t file, folder;
    } cases[] = {{"022", 0644, 0755}, {"002", 0664, 0775}, {"077", 0600, 0700}, {"027", 0640, 0750}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("umask ") + c.umask);
        fs::remove_all(m_dir / "o");
        fs::remove(m_dir / "new.bmp");
        fs::remove(m_dir / "p_bw.bmp");
        const std::string umask = std::string("umask ") + c.umask + " && ";
        ASSERT_EQ(Run(umask + kBatch + " -q -o new.bmp p.jpg && " + umask + kBatch + " -q p.jpg && " + umask + kBatch +
                      " -q -d o/deeper p.jpg 2>err.txt"),
                  0)
            << Err();
        for (const char* output : {"new.bmp", "p_bw.bmp", "o/deeper/p_bw.bmp"}) {
            EXPECT_TRUE(Converted(output));
            EXPECT_EQ(Mode(m_dir / output), c.file) << output;
        }
        EXPECT_EQ(Mode(m_dir / "o"), c.folder);
        EXPECT_EQ(Mode(m_dir / "o/deeper"), c.folder);
    }
}

// A file that needs exactly the memory budget is read; one byte less of
// budget refuses it, naming the amounts. An interlaced PNG of 100 x 70 is
// decoded whole: 3 bytes a pixel, 21000 bytes, and libpng's two rows of
// 4 x 104 + 1 + 4 + 48 = 469 bytes each: 21938. Its conversion holds the
// 256 x 256 gray plane and the placement's tables, 32 bytes for each of the
// 512 rows and columns: 81920, 103858 in all. Several jobs at once share
// the budget and still pass the file that fits it.
TEST_F(CommandLineEffects, AFileNeedingTheWholeMemoryBudgetIsRead)
{
    const auto levels = [](int x, int y, int c) { return unsigned(x * 3 + y * 5 + c * 40) % 256; };
    WriteBytes(m_dir / "i.png", EncodePng({100, 70, 2, 8, true, {}, {}}, levels));
    WriteBytes(m_dir / "plain.png", EncodePng({100, 70, 2, 8, false, {}, {}}, levels));
    ASSERT_EQ(Run(kBatch + " -q -o plain.bmp plain.png 2>err.txt"), 0) << Err();
    for (const char* jobs : {"-j1", "-j2"}) {
        SCOPED_TRACE(jobs);
        fs::remove(m_dir / "i_bw.bmp");
        EXPECT_EQ(Run(kBatch + " -q " + jobs + " --max-memory 103858 i.png 2>err.txt"), 0) << Err();
        EXPECT_TRUE(SamePicture(ReadBytes(m_dir / "plain.bmp"), ReadBytes(m_dir / "i_bw.bmp")));
        fs::remove(m_dir / "i_bw.bmp");
        EXPECT_EQ(Run(kBatch + " -q " + jobs + " --max-memory 103857 i.png 2>err.txt"), 1);
        EXPECT_EQ(Err(),
                  "nimaru-batch: i.png: decoding 100 x 70 pixels needs 21938 bytes beside the 81920 bytes its "
                  "conversion holds, more than the limit of 103857 bytes (--max-memory)\n");
        EXPECT_FALSE(fs::exists(m_dir / "i_bw.bmp"));
    }
}

// The working picture and the tone's buffers are inside the budget: at
// 4096 x 4096 with Sauvola's tone a file holds the gray plane, 16777216
// bytes, the placement's tables, 32 x 8192 = 262144, and two summed-area
// tables of 4097 x 4097 four-byte cells, 134283272: 151322632 bytes, 145 MiB
// rounded up. That never fits 16 MiB, and is refused before the file is
// read (its data is damaged, which decoding would have said instead).
TEST_F(CommandLineEffects, AConversionThatCanNeverFitTheBudgetIsRefusedBeforeDecoding)
{
    std::vector<unsigned char> damaged = ReadBytes(m_dir / "p.jpg");
    damaged.resize(damaged.size() / 2);
    WriteBytes(m_dir / "half.jpg", damaged);
    EXPECT_EQ(Run(kBatch + " -q --max-memory=16M --size=4096x4096 -t sauvola half.jpg 2>err.txt"), 1);
    EXPECT_EQ(Err(),
              "nimaru-batch: half.jpg: a working picture of 4096 x 4096 pixels and its tone need 145 MiB, "
              "more than the limit of 16 MiB (--max-memory)\n");
    EXPECT_FALSE(fs::exists(m_dir / "half_bw.bmp"));
}

// Files whose conversions fit the budget only one at a time wait for each
// other under -j and are all converted, as without -j: at 512 x 512 with
// Sauvola's tone each holds 262144 + 32768 + 2 x 513 x 513 x 4 = 2400264
// bytes, and its decoder a little more; 3 MiB holds one of them.
TEST_F(CommandLineEffects, FilesThatFitTheBudgetOneAtATimeWaitForEachOther)
{
    std::string names;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        Copy(name);
        names += std::string(" ") + name;
    }
    const std::string options = " -q --size=512x512 -t sauvola";
    ASSERT_EQ(Run(kBatch + options + " -o alone.bmp p.jpg 2>err.txt"), 0) << Err();
    EXPECT_EQ(Run(kBatch + options + " -j4 --max-memory=3M" + names + " 2>err.txt"), 0) << Err();
    for (const char* output : {"a_bw.bmp", "b_bw.bmp", "c_bw.bmp", "d_bw.bmp"})
        EXPECT_EQ(ReadBytes(m_dir / output), ReadBytes(m_dir / "alone.bmp")) << output;
}
