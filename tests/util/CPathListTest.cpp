/*
 * Checks CPathList's file and folder searches on small real trees in a temporary folder: which
 * paths a pattern gathers, in what order, and what total size results. Relative cuts the temporary
 * folder's name off the results so that they compare with fixed lists, and Sorted is used where
 * the order of entries within a folder is not settled.
 */
#include "util/CPathList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::vector<std::string> Relative(const CPathList& list, const TempDir& dir)
{
    // The extra 1 drops the slash after the temporary folder's path, leaving for example
    // "img/a.bmp".
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(std::string(list.GetAt(i)).substr(dir.path().size() + 1));
    return out;
}

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// img/ a.bmp(10) b.jpg(20) x.bmp/ (c.bmp(30) d.jpg(40)) sub/ (e.bmp(50) deep/ (f.bmp(60)))
void MakeTree(const TempDir& dir)
{
    // A folder named like a picture, so that *.bmp matches it as well as files. The file sizes
    // differ, so a wrong total hints at which file was missed or added.
    std::filesystem::create_directories(dir / "img/x.bmp");
    std::filesystem::create_directories(dir / "img/sub/deep");
    WriteBytes(dir / "img/a.bmp", std::vector<uint8_t>(10));
    WriteBytes(dir / "img/b.jpg", std::vector<uint8_t>(20));
    WriteBytes(dir / "img/x.bmp/c.bmp", std::vector<uint8_t>(30));
    WriteBytes(dir / "img/x.bmp/d.jpg", std::vector<uint8_t>(40));
    WriteBytes(dir / "img/sub/e.bmp", std::vector<uint8_t>(50));
    WriteBytes(dir / "img/sub/deep/f.bmp", std::vector<uint8_t>(60));
}

}  // namespace

TEST(CPathList, StartsEmptyWithNoSize)
{
    CPathList list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetTotalSize(), 0.0);
}

TEST(CPathList, RecursiveListingWithAWidePattern)
{
    TempDir dir;
    MakeTree(dir);
    CPathList list;
    EXPECT_EQ(list.ListFiles((dir / "img/*.*").c_str(), TRUE), 0);
    EXPECT_EQ(Sorted(Relative(list, dir)),
              (std::vector<std::string>{"img/a.bmp", "img/b.jpg", "img/sub/deep/f.bmp", "img/sub/e.bmp",
                                        "img/x.bmp/c.bmp", "img/x.bmp/d.jpg"}));
    // 10 + 20 + 30 + 40 + 50 + 60.
    EXPECT_EQ(list.GetTotalSize(), 210.0);

    // Depth first: a folder's files stand together where the folder came.
    const auto order = Relative(list, dir);
    // Either of the two may come first, as the order inside sub is open, but they must be
    // neighbours; a path from outside sub between them would make the distance 2 or more.
    const auto e = std::find(order.begin(), order.end(), "img/sub/e.bmp");
    const auto f = std::find(order.begin(), order.end(), "img/sub/deep/f.bmp");
    EXPECT_EQ(std::abs(int(e - f)), 1);
}

TEST(CPathList, NarrowPatternEntersOnlyMatchingFolders)
{
    TempDir dir;
    MakeTree(dir);
    CPathList list;
    list.ListFiles((dir / "img/*.bmp").c_str(), TRUE);
    // sub does not match *.bmp, so e.bmp and f.bmp are missed although their own names match.
    // x.bmp is entered, but its d.jpg is filtered out. The total is 10 + 30.
    EXPECT_EQ(Sorted(Relative(list, dir)), (std::vector<std::string>{"img/a.bmp", "img/x.bmp/c.bmp"}));
    EXPECT_EQ(list.GetTotalSize(), 40.0);
}

TEST(CPathList, ListingsAppendWhileTheSizeDescribesTheLast)
{
    TempDir dir;
    MakeTree(dir);
    CPathList list;
    list.ListFiles((dir / "img/*.jpg").c_str(), FALSE);
    list.ListFiles((dir / "img/sub/*.*").c_str(), FALSE);
    EXPECT_EQ(Relative(list, dir), (std::vector<std::string>{"img/b.jpg", "img/sub/e.bmp"}));
    // The second search alone counts: 50, not 20 + 50. Without recursion, deep/f.bmp stays out.
    EXPECT_EQ(list.GetTotalSize(), 50.0);
    // A search that finds nothing keeps the earlier paths but still resets the size.
    list.ListFiles((dir / "img/nothing*").c_str(), TRUE);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetTotalSize(), 0.0);
}

TEST(CPathList, FoldersComeDeepestFirst)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "img/a/b");
    WriteBytes(dir / "img/a/file", {});
    CPathList list;
    EXPECT_EQ(list.ListFolders((dir / "img/*.*").c_str()), 0);
    // The exact order matters here: b lies within a and must precede it. The plain file is left
    // out.
    EXPECT_EQ(Relative(list, dir), (std::vector<std::string>{"img/a/b", "img/a"}));
}

TEST(CPathList, LinkCyclesAreListedButNotEntered)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "t/a");
    WriteBytes(dir / "t/a/f", std::vector<uint8_t>(7));
    // The link leads back to t, so entering it would reach t/a/up again and again.
    std::filesystem::create_directory_symlink(dir / "t", dir / "t/a/up");
    CPathList files, folders;
    files.ListFiles((dir / "t/*.*").c_str(), TRUE);
    EXPECT_EQ(Relative(files, dir), (std::vector<std::string>{"t/a/f"}));
    EXPECT_EQ(files.GetTotalSize(), 7.0);
    folders.ListFolders((dir / "t/*.*").c_str());
    // The link appears as a folder beneath a, with nothing listed through it.
    EXPECT_EQ(Relative(folders, dir), (std::vector<std::string>{"t/a/up", "t/a"}));
}
