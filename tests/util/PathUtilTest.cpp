/*
 * Checks the path helpers: splitting is tested on plain strings, the rest against real files in a
 * temporary folder. The folder-making calls are expected to give 1 when something was made, 0 when
 * it was already there and -1 on failure. The case of an unreadable folder runs in a child
 * process, which reports its result through its exit status.
 */
#include "util/PathUtil.h"
#include "platform/core/Direct.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The name is what follows the last slash, empty when the path ends in one. The folder part keeps
// one slash at its end, even when the path has two there.
TEST(PathUtil, SplitsAtTheLastSeparator)
{
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"/img/a.bmp", "a.bmp", "/img/"},
        {"a.bmp", "a.bmp", ""},
        {"/img/", "", "/img/"},
        {"/a.bmp", "a.bmp", "/"},
        {"/img//a.bmp", "a.bmp", "/img/"},
        {"画像/猫.jpg", "猫.jpg", "画像/"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_STREQ(ExtractFolderPath(c.path), c.folder) << c.path;
    }
}

TEST(PathUtil, MakeFolderTrimsAndReportsWhatItDid)
{
    TempDir dir;
    // Both the slash and the space before it are trimmed, so the folder is named "new".
    EXPECT_EQ(MakeFolder((dir / "new /").c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new"));
    EXPECT_EQ(MakeFolder((dir / "new").c_str()), 0);
    // MakeFolder makes one level only, and the parent "no" is missing.
    EXPECT_EQ(MakeFolder((dir / "no/such").c_str()), -1);
}

TEST(PathUtil, MakeFolderPathMakesEveryFolderAlongThePath)
{
    TempDir dir;
    EXPECT_EQ(MakeFolderPath((dir / "a/b").c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
    EXPECT_EQ(MakeFolderPath((dir / "a/b").c_str()), 0);
    WriteBytes(dir / "file", {});
    // A plain file stands where a folder is needed, so nothing can be made beneath it.
    EXPECT_EQ(MakeFolderPath((dir / "file/c").c_str()), -1);
}

// A folder that cannot be searched (no read right) makes its prefix fail:
// it exists, yet the search finds nothing and making it fails. The walk must
// still go on and make the folder beneath it.
TEST(PathUtil, FailingPrefixDoesNotStopTheWalk)
{
    TempDir dir;
    const std::string locked = dir / "locked";
    const std::string target = locked + "/new";
    std::filesystem::create_directory(locked);
    // The owner may write and pass through but not read: entries can be made and reached by name,
    // but not listed.
    chmod(locked.c_str(), 0311);
    const bool root = geteuid() == 0;
    if (root) {  // root reads every folder; search as an ordinary user instead
        // The temporary folder changes owner too, since mkdtemp lets its owner alone pass through
        // it.
        ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(locked.c_str(), 65534, 65534), 0);
    }
    // Giving up root can't be undone, so a child does it and the parent keeps its rights.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first; once setuid has given up root, setgid would be refused.
        if (root && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        // Confirms the premise: if the locked folder did not fail, the walk below would prove
        // nothing.
        if (MakeFolder(locked.c_str()) != -1)
            _exit(2);
        // _exit skips destructors, so the child does not delete the folder that the parent still
        // checks.
        _exit(MakeFolderPath(target.c_str()) == 1 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the locked prefix did not fail; 1: the last folder was not made";
    EXPECT_TRUE(std::filesystem::is_directory(target));
}

TEST(PathUtil, PathKinds)
{
    TempDir dir;
    WriteBytes(dir / "f.bmp", {});
    std::filesystem::create_directory(dir / "empty");
    struct Case {
        std::string path;
        int kind;
    } cases[] = {
        {dir / "f.bmp", 1}, {dir.path(), 2},      {dir.path() + "/", 2}, {dir / "empty/", 2},
        {dir / "empty", 2}, {dir / "nothing", 0}, {dir / "*.bmp", 1},
    };
    // Kind 2 is a folder, with or without a slash at the end, 0 is nothing found, and 1 covers a
    // file as well as a pattern that a file matches.
    for (const auto& c : cases)
        EXPECT_EQ(GetPathKind(c.path.c_str()), c.kind) << c.path;
}

TEST(PathUtil, FolderCreationTime)
{
    TempDir dir;
    WriteBytes(dir / "f.bmp", {});
    std::filesystem::create_directory(dir / "d");
    CTime t(12345);
    // Neither a plain file nor a missing path is accepted, and the time passed in stays as it was.
    EXPECT_EQ(GetFolderCreationTime((dir / "f.bmp").c_str(), t), -1);
    EXPECT_EQ(t.GetTime(), 12345) << "untouched";
    EXPECT_EQ(GetFolderCreationTime((dir / "missing").c_str(), t), -1);
    EXPECT_EQ(GetFolderCreationTime((dir / "d/").c_str(), t), 0);
    EXPECT_NEAR(double(t.GetTime()), double(time(nullptr)), 60.0);
}
