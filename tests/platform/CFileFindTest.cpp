// Contract: the last component's * and ? select names ("*.*" every name),
// the dot entries come when the pattern matches them, links to folders are
// folders marked as reparse points, and sizes are 64-bit.
#include "platform/core/CFileFind.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

namespace {

// FindNextFile steps to the next match and returns whether another follows it, so the name is
// taken after each call, the one returning FALSE included. A set makes the comparison independent
// of the order of the folder's entries.
std::set<std::string> Names(const std::string& pattern)
{
    std::set<std::string> names;
    CFileFind finder;
    BOOL more = finder.FindFile(pattern.c_str());
    while (more) {
        more = finder.FindNextFile();
        names.insert(std::string(finder.GetFileName()) + (finder.IsDirectory() ? "/" : ""));
    }
    return names;
}

}  // namespace

TEST(MatchesWildcard, StarQuestionMarkAndTheEverythingPattern)
{
    // Case counts, "*" may stand for nothing ("ac"), and "?" needs exactly one character. "abcb"
    // against "a*b" makes the matcher retry: ending the star at the first b leaves "cb" over, so
    // it must stretch across "bc".
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"a.bmp", "*.bmp", true}, {"a.BMP", "*.bmp", false}, {"a.bmp", "?.bmp", true}, {"ab.bmp", "?.bmp", false},
        {"noext", "*.*", true},   {".", "*.*", true},        {"abc", "a*c", true},     {"ac", "a*c", true},
        {"abcb", "a*b", true},    {"abcd", "a*b", false},    {"x", "*", true},         {"", "?", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(CFileFind, YieldsMatchesWithDotsAndFolderFlags)
{
    TempDir dir;
    WriteBytes(dir / "a.bmp", {1, 2, 3});
    WriteBytes(dir / "b.jpg", {});
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory_symlink(dir / "sub", dir / "link");
    EXPECT_EQ(Names(dir / "*.*"), (std::set<std::string>{"./", "../", "a.bmp", "b.jpg", "sub/", "link/"}));
    EXPECT_EQ(Names(dir / "*.bmp"), (std::set<std::string>{"a.bmp"}));
    // Without a wildcard the pattern finds the folder itself, not what it contains.
    EXPECT_EQ(Names(dir / "sub"), (std::set<std::string>{"sub/"}));
    EXPECT_EQ(Names(dir / "missing"), (std::set<std::string>{}));
    EXPECT_EQ(Names(dir.path() + "/"), (std::set<std::string>{})) << "an empty last component finds nothing";

    CFileFind finder;
    ASSERT_TRUE(finder.FindFile((dir / "link").c_str()));
    // FindFile only reports that there is a match; this call makes it current, so it must come
    // before the getters even though it returns FALSE.
    EXPECT_FALSE(finder.FindNextFile()) << "one match: it is also the last";
    EXPECT_TRUE(finder.IsDirectory());
    // The link answers as a folder and still carries the mark that tells it from a real one.
    EXPECT_TRUE(finder.MatchesMask(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_STREQ(finder.GetFilePath(), (dir / "link").c_str());
}

TEST(CFileFind, SizesAreSixtyFourBit)
{
    TempDir dir;
    const std::string big = dir / "big.bin";
    WriteBytes(big, {});
    // 5 x 2^30 = 5368709120 is past 2^32; a length cut to 32 bits would come back as 1073741824.
    ASSERT_EQ(truncate(big.c_str(), 5LL << 30), 0);  // sparse: takes no space
    CFileFind finder;
    ASSERT_TRUE(finder.FindFile(big.c_str()));
    // Its result is FALSE for a single match and is ignored; the call is needed to load the entry
    // that GetLength reads.
    finder.FindNextFile();
    EXPECT_EQ(finder.GetLength(), 5ULL << 30);
    CTime t;
    EXPECT_TRUE(finder.GetCreationTime(t));
    // The file was made moments ago; a minute's tolerance allows for a slow run.
    EXPECT_NEAR(double(t.GetTime()), double(time(nullptr)), 60.0);
}
