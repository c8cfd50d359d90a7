// Contract: a temporary file is unnamed where the file system allows, else
// named in its folder and registered; either way its mode is the one asked
// for less the umask, and a named one is gone once its write is given up,
// also when the write itself failed.
#include "platform/core/TemporaryFile.h"
#include "platform/core/CReplacingFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every temporary file of the test is a named one while it lives.
class NamedTemporaries {
public:
    NamedTemporaries() { AllowUnnamedTemporaryFiles(false); }
    ~NamedTemporaries() { AllowUnnamedTemporaryFiles(true); }
};

}  // namespace

TEST(TemporaryFile, ModeIsTheOneAskedForLessTheUmask)
{
    struct Case {
        bool unnamed;
        mode_t umask, asked, expected;
    } cases[] = {
        {true, 022, 0666, 0644},  {true, 002, 0666, 0664}, {false, 022, 0666, 0644},
        {false, 002, 0666, 0664}, {true, 002, 0600, 0600}, {false, 077, 0600, 0600},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.unnamed ? "unnamed" : "named") << " umask 0" << std::oct << c.umask
                                        << " asked 0" << c.asked);
        AllowUnnamedTemporaryFiles(c.unnamed);
        const mode_t before = umask(c.umask);
        CString path;
        const int fd = OpenTemporaryFile((dir.path() + "/").c_str(), c.asked, &path);
        umask(before);
        AllowUnnamedTemporaryFiles(true);
        ASSERT_GE(fd, 0) << strerror(errno);
        struct stat st {};
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(path.IsEmpty(), c.unnamed);
        EXPECT_EQ(dir.EntryCount(), c.unnamed ? 0u : 1u);
        close(fd);
        ForgetTemporaryName(path, true);
        EXPECT_EQ(dir.EntryCount(), 0u);
    }
}

TEST(TemporaryFile, NamedOneIsCommittedUnderTheTargetAndLeavesNothingElse)
{
    NamedTemporaries named;
    TempDir dir;
    const std::string target = dir / "out.bmp";
    for (const char* old : {"", "old"}) {
        SCOPED_TRACE(*old ? "replacing" : "new");
        if (*old)
            WriteBytes(target, {'o', 'l', 'd'});
        CReplacingFile file;
        ASSERT_TRUE(file.Open(target.c_str()));
        file.Write("content", 7);
        EXPECT_EQ(dir.EntryCount(), *old ? 2u : 1u) << "the temporary has a name";
        file.Commit();
        EXPECT_EQ(ReadText(target), "content");
        EXPECT_EQ(dir.EntryCount(), 1u);
    }
}

// The write fails for real: a file size limit, its signal ignored, makes
// write() return EFBIG.
TEST(TemporaryFile, NamedOneIsRemovedWhenItsWriteFails)
{
    NamedTemporaries named;
    TempDir dir;
    const std::string target = dir / "out.bmp";
    WriteBytes(target, {'o', 'l', 'd'});
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    bool raised = false;
    {
        CReplacingFile file;
        ASSERT_TRUE(file.Open(target.c_str()));
        EXPECT_EQ(dir.EntryCount(), 2u) << "the temporary has a name";
        rlimit small = before;
        small.rlim_cur = 4;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        try {
            file.Write("content", 7);
            file.Commit();
        } catch (CFileException* e) {
            raised = true;
            e->Delete();
        }
        setrlimit(RLIMIT_FSIZE, &before);
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(raised);
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(dir.EntryCount(), 1u) << "the temporary is removed";
}
