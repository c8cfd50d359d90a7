// Contract: CString counts bytes of UTF-8 text, searches match only where a
// character begins, and lower-casing touches A to Z alone.
#include "platform/core/CString.h"

#include <gtest/gtest.h>

// Out-of-range arguments clamp instead of failing: a negative count gives an empty string, a
// negative start counts as 0, and a count past the end stops there, so Mid(15, 9) yields only the
// last byte, "G".
TEST(CString, SubstringsCountBytesAndClampTheirArguments)
{
    const CString s = "C:/img/Photo.JPG";
    struct Case {
        CString actual;
        // The Right(100) row fills this from s itself through its conversion to const char*, so s
        // must stay alive and unchanged while the cases run.
        const char* expected;
    } cases[] = {
        {s.Left(2), "C:"},       {s.Left(-1), ""},       {s.Left(100), "C:/img/Photo.JPG"},
        {s.Right(4), ".JPG"},    {s.Right(100), s},      {s.Right(0), ""},
        {s.Mid(7), "Photo.JPG"}, {s.Mid(7, 5), "Photo"}, {s.Mid(20), ""},
        {s.Mid(-3, 2), "C:"},    {s.Mid(15, 9), "G"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.actual, c.expected);
    EXPECT_EQ(s.GetLength(), 16);
    EXPECT_EQ(CString("画像.bmp").GetLength(), 10) << "two 3-byte characters and four ASCII bytes";
}

TEST(CString, FindAndReverseFindReturnBytePositions)
{
    const CString s = "/home/user/a.b.jpg";
    EXPECT_EQ(s.Find('/'), 0);
    EXPECT_EQ(s.Find('/', 1), 5);
    EXPECT_EQ(s.Find("user"), 6);
    EXPECT_EQ(s.Find('x'), -1);
    // A start beyond the 18 bytes is an ordinary miss, not an error.
    EXPECT_EQ(s.Find('a', 100), -1);
    EXPECT_EQ(s.ReverseFind('.'), 14);
    EXPECT_EQ(s.ReverseFind('/'), 10);
    EXPECT_EQ(CString("").ReverseFind('.'), -1);
}

TEST(CString, SearchesNeverMatchInsideAMultiByteCharacter)
{
    // "ア" is E3 82 A2; its trailing bytes must not be found on their own.
    const CString s = "ア/b";
    EXPECT_EQ(s.Find('\x82'), -1);
    EXPECT_EQ(s.ReverseFind('\xA2'), -1);
    // These two bytes do occur at offset 1, so a plain byte search would return 1.
    EXPECT_EQ(s.Find("\x82\xA2"), -1);
    EXPECT_EQ(s.Find("ア"), 0);
    EXPECT_EQ(s.ReverseFind('/'), 3);
}

TEST(CString, MakeLowerTouchesOnlyAToZ)
{
    CString s = "ABC.JPG Äß ＡＢＣ";
    s.MakeLower();
    EXPECT_STREQ(s, "abc.jpg Äß ＡＢＣ");
}

TEST(CString, FormatAndConcatenation)
{
    CString s;
    s.Format("%d/%s/%03d", 12, "abc", 7);
    EXPECT_STREQ(s, "12/abc/007");
    // Long enough to show that the result is not cut at a small fixed buffer.
    s.Format("%s", std::string(5000, 'x').c_str());
    EXPECT_EQ(s.GetLength(), 5000);
    const CString a = "dir/";
    // The '.' must be appended as a character, not as its number.
    EXPECT_STREQ(a + "file" + '.' + CString("bmp"), "dir/file.bmp");
    EXPECT_TRUE(CString("x") == "x");
}
