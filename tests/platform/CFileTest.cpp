// Contract: CFile opens with a result, reads come back short only at the end,
// seeks move the position, and failed writes raise CFileException.
// CReplacingFile only ever shows the target whole: old or new.
#include "platform/core/CFile.h"
#include "platform/core/CReplacingFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(CFile, OpenReportsTheReasonInsteadOfRaising)
{
    TempDir dir;
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open((dir / "missing").c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound) << "os error " << error.m_lOsError;
    EXPECT_FALSE(file.Open(dir.path().c_str(), CFile::modeRead, &error)) << "a folder is not a file";
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    EXPECT_FALSE(file.Open((dir / "no/such/folder").c_str(), CFile::modeCreate | CFile::modeWrite, &error));
}

TEST(CFile, ReadsComeBackShortOnlyAtTheEnd)
{
    TempDir dir;
    WriteText(dir / "f", "0123456789");
    CFile file;
    ASSERT_TRUE(file.Open((dir / "f").c_str(), CFile::modeRead | CFile::shareDenyWrite));
    char buf[16] = {};
    EXPECT_EQ(file.Read(buf, 4), 4u);
    EXPECT_EQ(file.Seek(8, CFile::begin), 8u);
    EXPECT_EQ(file.Read(buf, 16), 2u);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(file.Read(buf, 16), 0u);
    EXPECT_EQ(file.GetLength(), 10u);
    EXPECT_EQ(file.Seek(1LL << 40, CFile::begin), 1ULL << 40) << "seeking past the end is allowed";
    EXPECT_EQ(file.Read(buf, 16), 0u);
}

TEST(CFile, CreateCutsAnExistingFileAndWritesRaiseOnFailure)
{
    TempDir dir;
    WriteText(dir / "f", "old content");
    {
        CFile file;
        ASSERT_TRUE(file.Open((dir / "f").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
        file.Write("new", 3);
    }
    EXPECT_EQ(ReadText(dir / "f"), "new");

    CFile full;
    ASSERT_TRUE(full.Open("/dev/full", CFile::modeWrite));
    try {
        full.Write("x", 1);
        ADD_FAILURE() << "a write to a full device must raise";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::diskFull) << "os error " << e->m_lOsError;
        EXPECT_STREQ(e->m_strFileName, "/dev/full");
        e->Delete();
    }
}

TEST(CFile, SharingModesHoldUntilTheFileIsClosed)
{
    TempDir dir;
    WriteText(dir / "f", "x");
    CFileException error;
    {
        CFile writer;
        ASSERT_TRUE(writer.Open((dir / "f").c_str(), CFile::modeWrite | CFile::shareExclusive));
        CFile reader;
        EXPECT_FALSE(reader.Open((dir / "f").c_str(), CFile::modeRead | CFile::shareDenyWrite, &error));
        EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    }
    CFile reader;
    EXPECT_TRUE(reader.Open((dir / "f").c_str(), CFile::modeRead | CFile::shareDenyWrite))
        << "the destructor closed the writer";
}

TEST(CReplacingFile, TargetChangesOnlyOnCommit)
{
    TempDir dir;
    const std::string target = dir / "out.bmp";
    WriteText(target, "old");
    chmod(target.c_str(), 0640);
    {
        CReplacingFile file;
        ASSERT_TRUE(file.Open(target.c_str()));
        file.Write("new content", 11);
        EXPECT_EQ(ReadText(target), "old") << "nothing is visible before Commit";
        file.Commit();
    }
    EXPECT_EQ(ReadText(target), "new content");
    struct stat st {};
    stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replacement keeps the old file's permissions";
    EXPECT_EQ(dir.EntryCount(), 1u) << "no temporary file is left";
}

namespace {

// What each sync was given, as fstat tells it: a folder (its inode) or a
// file (its inode and length), and the target's content at that moment.
struct Synced {
    bool folder;
    ino_t inode;
    off_t length;
    std::string target;
    bool operator==(const Synced&) const = default;
};
std::vector<Synced> g_synced;
std::string g_watched;

int RecordSync(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return -1;
    g_synced.push_back({S_ISDIR(st.st_mode), st.st_ino, S_ISDIR(st.st_mode) ? 0 : st.st_size, ReadText(g_watched)});
    return 0;
}

ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class SyncCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_synced.clear();
        g_watched = m_dir / "out.bmp";
        CReplacingFile::SetSyncCall(RecordSync);
    }
    void TearDown() override
    {
        CReplacingFile::SetSyncCall(nullptr);
        CReplacingFile::SetSyncing(true);
    }
    void Write(const std::string& target, const std::string& content)
    {
        CReplacingFile file;
        ASSERT_TRUE(file.Open(target.c_str()));
        file.Write(content.data(), static_cast<UINT>(content.size()));
        file.Commit();
    }

    TempDir m_dir;
};

}  // namespace

// The file's data is synced before the name points at it (the target still
// holds its old content, or nothing), through the descriptor of the very
// file that then takes the name; the folder is synced after the rename, with
// the target holding its new content. Deferred, a run's folders are synced
// once each, at the end.
TEST_F(SyncCalls, TheFileIsSyncedBeforeItsNameAndTheFolderAfter)
{
    const ino_t folder = InodeOf(m_dir.path());
    Write(g_watched, "first");
    const ino_t first = InodeOf(g_watched);
    Write(g_watched, "second!");
    const ino_t second = InodeOf(g_watched);
    EXPECT_EQ(g_synced, (std::vector<Synced>{{false, first, 5, ""},
                                             {true, folder, 0, "first"},
                                             {false, second, 7, "first"},
                                             {true, folder, 0, "second!"}}));

    g_synced.clear();
    CReplacingFile::DeferFolderSyncs();
    Write(m_dir / "a.bmp", "x");
    Write(m_dir / "b.bmp", "y");
    EXPECT_EQ(g_synced.size(), 2u) << "the files' data only";
    for (const Synced& s : g_synced)
        EXPECT_FALSE(s.folder);
    CReplacingFile::SyncDeferredFolders();
    ASSERT_EQ(g_synced.size(), 3u);
    EXPECT_TRUE(g_synced.back().folder);
    EXPECT_EQ(g_synced.back().inode, folder);
}

// With syncs off nothing is synced, neither data nor folders, and the
// target is still replaced whole.
TEST_F(SyncCalls, SyncsOffSyncNothing)
{
    CReplacingFile::SetSyncing(false);
    Write(g_watched, "first");
    Write(g_watched, "second");
    CReplacingFile::DeferFolderSyncs();
    Write(m_dir / "a.bmp", "x");
    CReplacingFile::SyncDeferredFolders();
    EXPECT_TRUE(g_synced.empty());
    EXPECT_EQ(ReadText(g_watched), "second");
    EXPECT_EQ(m_dir.EntryCount(), 2u) << "no temporary file is left";
}

// The names a write makes in the folder, as inotify reports them: a new
// file appears under its own name only (an unnamed file linked to it), so
// nothing else could be left behind; a replacement goes through one
// temporary name renamed over the target.
TEST(CReplacingFile, ANewFileAppearsUnderItsOwnNameOnly)
{
    TempDir dir;
    const std::string target = dir / "out.bmp";
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "new");
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
        {
            CReplacingFile file;
            ASSERT_TRUE(file.Open(target.c_str()));
            file.Write("content", 7);
            file.Commit();
        }
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                names.push_back(std::string(e->mask & IN_MOVED_TO ? "moved to " : "created ") + e->name);
                p += sizeof(inotify_event) + e->len;
            }
        close(watch);
        if (!replacing) {
            EXPECT_EQ(names, std::vector<std::string>{"created out.bmp"});
        } else {
            ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
            EXPECT_EQ(names[0].rfind("created .nimaru-", 0), 0u) << names[0];
            EXPECT_EQ(names[1], "moved to out.bmp");
        }
        EXPECT_EQ(ReadText(target), "content");
    }
}

TEST(CReplacingFile, AbandonedWriteLeavesTheTargetAndNoTemporary)
{
    TempDir dir;
    const std::string target = dir / "out.bmp";
    WriteText(target, "old");
    {
        CReplacingFile file;
        ASSERT_TRUE(file.Open(target.c_str()));
        file.Write("partial", 7);
    }
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(CReplacingFile, RefusesWhatCouldNotBeWrittenInPlace)
{
    TempDir dir;
    CReplacingFile file;
    CFileException error;
    EXPECT_FALSE(file.Open((dir / "missing/out.bmp").c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_FALSE(file.Open(dir.path().c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    if (geteuid() != 0) {  // root writes anywhere
        WriteText(dir / "ro.bmp", "keep");
        chmod((dir / "ro.bmp").c_str(), 0444);
        EXPECT_FALSE(file.Open((dir / "ro.bmp").c_str(), CFile::modeCreate | CFile::modeWrite, &error));
        EXPECT_EQ(ReadText(dir / "ro.bmp"), "keep");
    }
}

TEST(CReplacingFile, WritesThroughASymbolicLink)
{
    TempDir dir;
    WriteText(dir / "real.bmp", "old");
    fs::create_symlink(dir / "real.bmp", dir / "link.bmp");
    CReplacingFile file;
    ASSERT_TRUE(file.Open((dir / "link.bmp").c_str()));
    file.Write("new", 3);
    file.Commit();
    EXPECT_TRUE(fs::is_symlink(dir / "link.bmp"));
    EXPECT_EQ(ReadText(dir / "real.bmp"), "new");
}

// In a sticky folder that anyone may write to, a link planted by another
// user is not followed onto this user's file; a link of this user's or of the
// folder's owner is, and so is any link where the folder is not shared that
// way. Every link of a chain counts.
TEST(CReplacingFile, FollowsALinkInASharedFolderOnlyWhenTheKernelWould)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    constexpr uid_t kOther = 65534;
    TempDir dir;
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool chained;  // reached through a link of this user's in a private folder
        bool followed;
    } cases[] = {
        {"another user's link in a shared folder", 01777, 0, kOther, false, false},
        {"one's own link in a shared folder", 01777, 0, 0, false, true},
        {"one's own link in another user's shared folder", 01777, kOther, 0, false, true},
        {"the shared folder's owner's link", 01777, kOther, kOther, false, true},
        {"another user's link, sticky but not world-writable", 01775, 0, kOther, false, true},
        {"another user's link, world-writable but not sticky", 0777, 0, kOther, false, true},
        {"another user's link at the end of a chain", 01777, 0, kOther, true, false},
        {"one's own link at the end of a chain", 01777, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "shared");
        fs::remove(dir / "start.bmp");
        WriteText(dir / "notes.txt", "old");
        fs::create_directory(dir / "shared");
        ASSERT_EQ(chown((dir / "shared").c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod((dir / "shared").c_str(), c.folderMode), 0);
        const std::string planted = dir / "shared/out.bmp";
        fs::create_symlink(dir / "notes.txt", planted);
        ASSERT_EQ(lchown(planted.c_str(), c.linkOwner, c.linkOwner), 0);
        std::string target = planted;
        if (c.chained) {
            fs::create_symlink("shared/out.bmp", dir / "start.bmp");
            target = dir / "start.bmp";
        }
        const std::string refusedSpelling = c.chained ? dir / "shared/out.bmp" : planted;
        EXPECT_EQ(std::string(CReplacingFile::RefusedLink(target.c_str())), c.followed ? "" : refusedSpelling);
        CReplacingFile file;
        CFileException error;
        ASSERT_EQ(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite, &error), c.followed);
        if (c.followed) {
            file.Write("new", 3);
            file.Commit();
        } else {
            EXPECT_EQ(error.m_lOsError, EACCES);
        }
        EXPECT_EQ(ReadText(dir / "notes.txt"), c.followed ? "new" : "old");
        EXPECT_TRUE(fs::is_symlink(planted)) << "the link itself stays";
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shared"), {}), 1) << "no temporary is left";
    }
}

// Another user's link in a shared folder is refused whatever it names: a
// device or a folder would otherwise be opened as the destination itself.
TEST(CReplacingFile, RefusesAnotherUsersLinkInASharedFolderWhateverItNames)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    TempDir dir;
    fs::create_directory(dir / "shared");
    ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
    fs::create_directory(dir / "folder");
    for (const std::string& named : {std::string("/dev/null"), std::string(dir / "folder")}) {
        SCOPED_TRACE(named);
        const std::string planted = dir / "shared/out.bmp";
        fs::remove(planted);
        fs::create_symlink(named, planted);
        ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
        EXPECT_EQ(std::string(CReplacingFile::RefusedLink(planted.c_str())), planted);
        CReplacingFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(planted.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
        EXPECT_EQ(error.m_lOsError, EACCES);
    }
}

// A chain of links is followed as far as the kernel follows one (40 links),
// and one link more is too many.
TEST(CReplacingFile, FollowsAChainOfLinksAsFarAsTheKernelDoes)
{
    TempDir dir;
    WriteText(dir / "real.bmp", "old");
    std::string previous = "real.bmp";
    for (int i = 1; i <= 41; ++i) {
        const std::string name = "link" + std::to_string(i) + ".bmp";
        fs::create_symlink(previous, dir / name);
        previous = name;
    }
    {
        CReplacingFile file;
        CFileException error;
        ASSERT_TRUE(file.Open((dir / "link40.bmp").c_str(), CFile::modeCreate | CFile::modeWrite, &error))
            << error.m_lOsError;
        file.Write("new", 3);
        file.Commit();
    }
    EXPECT_EQ(ReadText(dir / "real.bmp"), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "link40.bmp"));
    CReplacingFile file;
    CFileException error;
    EXPECT_FALSE(file.Open((dir / "link41.bmp").c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_lOsError, ELOOP);
    EXPECT_EQ(ReadText(dir / "real.bmp"), "new");
}

// The folder that a write resolves to when it opens is the one it writes
// into: renaming folders meanwhile and putting a link in their place moves
// nothing onto the file the link now names.
TEST(CReplacingFile, CommitsIntoTheFolderFoundWhenOpened)
{
    TempDir dir;
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "elsewhere");
    WriteText(dir / "a/out.bmp", "old");
    WriteText(dir / "elsewhere/out.bmp", "theirs");
    fs::create_symlink("a/out.bmp", dir / "link.bmp");
    CReplacingFile file;
    ASSERT_TRUE(file.Open((dir / "link.bmp").c_str()));
    fs::rename(dir / "a", dir / "a.moved");
    fs::create_directory_symlink(dir / "elsewhere", dir / "a");
    file.Write("new", 3);
    file.Commit();
    EXPECT_EQ(ReadText(dir / "a.moved/out.bmp"), "new");
    EXPECT_EQ(ReadText(dir / "elsewhere/out.bmp"), "theirs");
}

// What DestinationOf says a write would replace is what Open then writes:
// the existing file, or the folder and name of a new one, wherever the links
// lead; a descriptor's name is the descriptor's file.
TEST(CReplacingFile, SaysWhereAWriteLandsAsOpenFindsIt)
{
    TempDir dir;
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    WriteText(dir / "a/real.bmp", "old");
    fs::create_symlink("../a/real.bmp", dir / "b/to-real.bmp");
    fs::create_symlink("../b/to-real.bmp", dir / "a/to-link.bmp");
    fs::create_symlink("../a/new.bmp", dir / "b/to-new.bmp");
    fs::create_directory_symlink(dir / "b", dir / "a/b-alias");
    fs::create_symlink("../a/deeper.bmp", dir / "b/to-deeper.bmp");
    struct Case {
        const char* target;
        const char* written;  // the file the write makes or replaces
        bool existed, dangling;
    } cases[] = {
        {"a/real.bmp", "a/real.bmp", true, false},
        {"a/to-link.bmp", "a/real.bmp", true, false},
        {"b/fresh.bmp", "b/fresh.bmp", false, false},
        {"b/to-new.bmp", "a/new.bmp", false, true},
        // The link's own folder is found through a linked folder: "../" leaves b, not a.
        {"a/b-alias/to-deeper.bmp", "a/deeper.bmp", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const CReplacingFile::Destination d = CReplacingFile::DestinationOf((dir / c.target).c_str());
        const fs::path written = dir / c.written;
        struct stat expected {};
        ASSERT_EQ(stat((c.existed ? written : written.parent_path()).c_str(), &expected), 0);  // before it is replaced
        CReplacingFile file;
        ASSERT_TRUE(file.Open((dir / c.target).c_str()));
        file.Write("new", 3);
        file.Commit();
        ASSERT_EQ(ReadText(dir / c.written), "new");
        EXPECT_TRUE(d.reached);
        EXPECT_EQ(d.device, expected.st_dev);
        EXPECT_EQ(d.inode, expected.st_ino);
        EXPECT_EQ(std::string(d.name), c.existed ? "" : written.filename().string());
        EXPECT_EQ(d.dangling, c.dangling);
    }
    struct stat out {};
    ASSERT_EQ(fstat(1, &out), 0);
    const CReplacingFile::Destination d = CReplacingFile::DestinationOf("/dev/stdout");
    EXPECT_EQ(d.inode, out.st_ino);
    EXPECT_EQ(std::string(d.name), "");
    EXPECT_FALSE(CReplacingFile::DestinationOf((dir / "missing/x.bmp").c_str()).reached);
}

// Contract: data that cannot reach the disk fails the commit, not silently:
// Commit raises, the target keeps its old content and no temporary file is
// left. The failing disk is a small ext4 file system whose image lies sparse
// on a smaller tmpfs, so its writes fail only when they reach the device.
TEST(CReplacingFile, DataThatCannotReachTheDiskFailsTheCommit)
{
    if (geteuid() != 0 || std::system("command -v mkfs.ext4 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and mkfs.ext4 to make a failing disk";
    TempDir dir;
    const std::string backing = dir / "backing", disk = dir / "disk";
    fs::create_directories(backing);
    fs::create_directories(disk);
    const std::string setup = "mount -t tmpfs -o size=300k tmpfs " + backing + " && truncate -s 8M " + backing +
                              "/img && mkfs.ext4 -q -F -E lazy_itable_init=1,nodiscard " + backing +
                              "/img >/dev/null 2>&1 && mount -o loop " + backing + "/img " + disk;
    if (std::system(setup.c_str()) != 0) {
        std::system(("umount " + backing + " 2>/dev/null").c_str());
        GTEST_SKIP() << "cannot mount a loop device here";
    }
    // Unmounted however the test ends, an assertion's return included. On a
    // busy machine the loop device may still hold the disk for a moment: a
    // lazy unmount detaches both at once, so the folders can be removed.
    struct Unmount {
        std::string disk, backing;
        ~Unmount() { std::system(("umount -l " + disk + "; umount -l " + backing).c_str()); }
    } unmount{disk, backing};
    const std::string target = disk + "/out.bmp";
    WriteText(target, "old");
    sync();
    bool raised = false;
    {
        CReplacingFile file;
        ASSERT_TRUE(file.Open(target.c_str()));
        const std::vector<char> data(2'000'000, 'x');
        file.Write(data.data(), static_cast<UINT>(data.size()));
        try {
            file.Commit();
        } catch (CFileException* e) {
            raised = true;
            EXPECT_TRUE(e->m_cause == CFileException::diskFull || e->m_cause == CFileException::hardIO)
                << "cause " << e->m_cause << ": " << static_cast<LPCSTR>(e->GetReason());
            e->Delete();
        }
    }
    EXPECT_TRUE(raised) << "the commit reported success for data that never reached the disk";
    EXPECT_EQ(ReadText(target), "old");
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(disk))
        entries += e.path().filename() != "lost+found";
    EXPECT_EQ(entries, 1u) << "no temporary file is left";
}
