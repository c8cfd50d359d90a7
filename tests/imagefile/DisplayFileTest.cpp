// The bytes that small displays draw: each layout worked out by hand for
// one picture, and every layout read back at odd sizes by a decoder of its
// own.
#include "imagefile/DisplayFile.h"
#include "image/CImage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Rows of '#' (black) and '.' (white).
InkPlane Drawn(const std::vector<std::string>& rows)
{
    // Needs at least one row, and rows of equal length, since the width comes from the first. Ink
    // is stored row by row from the top, so pixel (x, y) lands at y * width + x.
    InkPlane plane;
    plane.height = static_cast<int>(rows.size());
    plane.width = static_cast<int>(rows.front().size());
    for (const std::string& row : rows)
        for (const char c : row)
            plane.ink.push_back(c == '#');
    return plane;
}

// 16 x 8: single pixels near both ends of a byte, whole bytes, alternate pixels.
const std::vector<std::string> kSixteenByEight = {
    "#.......#.......",  //
    ".#.............#",  //
    "................",  //
    "########........",  //
    "........########",  //
    "#.#.#.#.#.#.#.#.",  //
    "................",  //
    "...............#",  //
};

// Lets a failed comparison print readable text instead of a list of byte values.
std::string Text(const std::vector<BYTE>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Whether pixel (x, y) is black in the layout's bytes; the padding is
// checked separately.
bool BitAt(const std::vector<BYTE>& bytes, ByteLayout layout, int width, int x, int y)
{
    // Rounds up to whole bytes: 10 pixels take 2.
    const int rowBytes = (width + 7) / 8;
    switch (layout) {
    case ByteLayout::RowsMsb:
        // The leftmost pixel is the top bit: x = 9 reads byte 1 of the row, shifted right by 6.
        // at() throws if the output is too short, instead of reading past its end.
        return (bytes.at(static_cast<size_t>(y * rowBytes + x / 8)) >> (7 - x % 8)) & 1;
    case ByteLayout::RowsLsb:
        return (bytes.at(static_cast<size_t>(y * rowBytes + x / 8)) >> (x % 8)) & 1;
    case ByteLayout::Pages:
        // A page is width bytes long and covers 8 rows: with width 16, pixel (3, 9) is bit 1 of
        // byte 19.
        return (bytes.at(static_cast<size_t>((y / 8) * width + x)) >> (y % 8)) & 1;
    }
    return false;
}

size_t ExpectedSize(ByteLayout layout, int w, int h)
{
    // Pages round the height up and rows round the width up, so the sizes can differ: 250 x 122
    // takes 4000 bytes as pages and 3904 as rows.
    return layout == ByteLayout::Pages ? static_cast<size_t>((h + 7) / 8 * w) : static_cast<size_t>((w + 7) / 8 * h);
}

}  // namespace

TEST(DisplayFile, SixteenByEightInEveryLayoutByHand)
{
    // Two bytes traced: column 0 is black in rows 0, 3 and 5, so its page byte is 1 + 8 + 32 =
    // 0x29. Row 1 is black at columns 1 and 15, which gives 0x40, 0x01 with the top bit first and
    // 0x02, 0x80 with the low bit first.
    const InkPlane plane = Drawn(kSixteenByEight);
    const struct {
        ByteLayout layout;
        std::vector<BYTE> bytes;
    } cases[] = {
        {ByteLayout::RowsMsb,
         {0x80, 0x80, 0x40, 0x01, 0x00, 0x00, 0xff, 0x00, 0x00, 0xff, 0xaa, 0xaa, 0x00, 0x00, 0x00, 0x01}},
        {ByteLayout::RowsLsb,
         {0x01, 0x01, 0x02, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0xff, 0x55, 0x55, 0x00, 0x00, 0x00, 0x80}},
        // Column x's byte holds rows 0 to 7 from bit 0 up.
        {ByteLayout::Pages,
         {0x29, 0x0a, 0x28, 0x08, 0x28, 0x08, 0x28, 0x08, 0x31, 0x10, 0x30, 0x10, 0x30, 0x10, 0x30, 0x92}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackedBits(plane, c.layout), c.bytes) << int(c.layout);
}

TEST(DisplayFile, XbmAndCArrayTextsOfTheSixteenByEight)
{
    const InkPlane plane = Drawn(kSixteenByEight);
    EXPECT_EQ(Text(XbmFileBytes(plane, "logo")),
              "#define logo_width 16\n"
              "#define logo_height 8\n"
              "static unsigned char logo_bits[] = {\n"
              "   0x01, 0x01, 0x02, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0xff, 0x55, 0x55,\n"
              "   0x00, 0x00, 0x00, 0x80};\n");
    EXPECT_EQ(Text(CArrayFileBytes(plane, ByteLayout::Pages, "logo")),
              "/* 16 x 8 pixels; a set bit is black.\n"
              "   Pages of 8 rows, a byte a column, the top row in the least significant bit (--bytes=pages). */\n"
              "#ifndef LOGO_H\n"
              "#define LOGO_H\n"
              "\n"
              "#include <stdint.h>\n"
              "\n"
              "#define LOGO_WIDTH 16\n"
              "#define LOGO_HEIGHT 8\n"
              "\n"
              "static const uint8_t logo[] = {\n"
              "    0x29, 0x0a, 0x28, 0x08, 0x28, 0x08, 0x28, 0x08, 0x31, 0x10, 0x30, 0x10,\n"
              "    0x30, 0x10, 0x30, 0x92\n"
              "};\n"
              "\n"
              "#endif\n");
    // Twelve bytes fill a line exactly: no empty line and no stray comma.
    EXPECT_EQ(Text(XbmFileBytes(Drawn({std::string(96, '#')}), "b")),
              "#define b_width 96\n#define b_height 1\nstatic unsigned char b_bits[] = {\n"
              "   0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};\n");
}

TEST(DisplayFile, InvertedFramesInFlashSayWhatASetBitIs)
{
    // Two frames of 9 x 2: the second the first inverted.
    const InkPlane a = Drawn({"#........", "........#"}), b = Drawn({".########", "########."});
    EXPECT_EQ(Text(CArrayFileBytes({a, b}, CArrayOptions{ByteLayout::RowsMsb, true, true}, "anim")),
              "/* 2 frames of 9 x 2 pixels; a set bit is a light part of the picture, lit on the display "
              "(--invert).\n"
              "   Rows of whole bytes, the leftmost pixel in the most significant bit (--bytes=rows-msb). */\n"
              "#ifndef ANIM_H\n"
              "#define ANIM_H\n"
              "\n"
              "#include <stdint.h>\n"
              "#ifdef __AVR__\n"
              "#include <avr/pgmspace.h>\n"
              "#elif !defined(PROGMEM)\n"
              "#define PROGMEM\n"
              "#endif\n"
              "\n"
              "#define ANIM_WIDTH 9\n"
              "#define ANIM_HEIGHT 2\n"
              "#define ANIM_FRAMES 2\n"
              "\n"
              "static const uint8_t anim[2][4] PROGMEM = {\n"
              "    {\n"
              "        0x80, 0x00, 0x00, 0x80\n"
              "    },\n"
              "    {\n"
              "        0x7f, 0x80, 0xff, 0x00\n"
              "    }\n"
              "};\n"
              "\n"
              "#endif\n");
    // Raw frames follow each other; in pages each frame starts a page of its own.
    EXPECT_EQ(PackedFrames({a, b}, ByteLayout::RowsMsb),
              (std::vector<BYTE>{0x80, 0x00, 0x00, 0x80, 0x7f, 0x80, 0xff, 0x00}));
    EXPECT_EQ(PackedFrames({a, b}, ByteLayout::Pages),
              (std::vector<BYTE>{1, 0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3, 3, 3, 3, 3, 3, 1}));
    const std::string lsb = Text(CArrayFileBytes({a}, CArrayOptions{ByteLayout::RowsLsb}, "a"));
    EXPECT_EQ(lsb.substr(0, lsb.find('\n', lsb.find('\n') + 1) + 1),
              "/* 9 x 2 pixels; a set bit is black.\n"
              "   Rows of whole bytes, the leftmost pixel in the least significant bit (--bytes=rows-lsb). */\n");
}

TEST(DisplayFile, PaddingIsZeroBits)
{
    // 9 x 9: a second byte of each row holds one pixel, a second page one row.
    const InkPlane black = Drawn(std::vector<std::string>(9, std::string(9, '#')));
    // Nine rows of 2 bytes. The ninth pixel is the top bit of the second byte here and the low bit
    // in RowsLsb, so a set padding bit would change either value.
    const std::vector<BYTE> msb = PackedBits(black, ByteLayout::RowsMsb);
    ASSERT_EQ(msb.size(), 18u);
    EXPECT_EQ(msb[0], 0xff);
    EXPECT_EQ(msb[1], 0x80);
    EXPECT_EQ(PackedBits(black, ByteLayout::RowsLsb)[1], 0x01);
    // Two pages of 9 columns also make 18 bytes; index 9 is column 0 of the second page.
    const std::vector<BYTE> pages = PackedBits(black, ByteLayout::Pages);
    ASSERT_EQ(pages.size(), 18u);
    EXPECT_EQ(pages[0], 0xff);
    EXPECT_EQ(pages[9], 0x01) << "the second page holds row 8 alone";
}

// A C array is complete when its whole text is what the writer makes of
// some picture of the size, in the layout and under the name asked for:
// any pixels, but nothing else changed, added or missing. 9 x 9 in pages:
// the second page holds row 8 alone, so only bit 0 of its bytes is a pixel.
TEST(DisplayFile, ATextIsJudgedByAllOfIt)
{
    TempDir dir;
    const std::string black =
        Text(CArrayFileBytes(Drawn(std::vector<std::string>(9, std::string(9, '#'))), ByteLayout::Pages, "logo"));
    const size_t lastByte = black.rfind("0x01");
    ASSERT_NE(lastByte, std::string::npos);
    const auto with = [&](size_t at, const std::string& text) {
        std::string changed = black;
        return changed.replace(at, text.size(), text);
    };
    const OutputSettings settings{.size = {9, 9}, .bytes = ByteLayout::Pages, .stem = "logo"};
    const struct {
        const char* what;
        std::string text;
        bool whole;
    } cases[] = {
        {"as written", black, true},
        {"another picture",
         Text(CArrayFileBytes(Drawn(std::vector<std::string>(9, std::string(9, '.'))), ByteLayout::Pages, "logo")),
         true},
        {"the bottom row's pixel white", with(lastByte, "0x00"), true},
        {"a bit below the picture", with(lastByte, "0x03"), false},
        {"a digit in upper case", with(black.find("0xff"), "0xFF"), false},
        {"not a digit", with(black.find("0xff"), "0xfg"), false},
        {"another layout of as many bytes",
         Text(CArrayFileBytes(Drawn(std::vector<std::string>(9, std::string(9, '#'))), ByteLayout::RowsLsb, "logo")),
         false},
        {"another name",
         Text(CArrayFileBytes(Drawn(std::vector<std::string>(9, std::string(9, '#'))), ByteLayout::Pages, "logo2")),
         false},
        {"one byte more", black + "\n", false},
        {"one byte short", black.substr(0, black.size() - 1), false},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / "logo.h", std::vector<unsigned char>(c.text.begin(), c.text.end()));
        const int fd = open((dir / "logo.h").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(IsWholeCArray(WrittenFile{fd, c.text.size()}, settings), c.whole) << c.what;
        close(fd);
    }
}

// An X BitMap is judged by its size too, not only its length (16 x 20 and
// 15 x 20 pack into as many bytes), and raw bytes by their exact number.
TEST(DisplayFile, AnXbmAndRawBytesAreJudgedForTheRunsSize)
{
    TempDir dir;
    const auto white = [](int w, int h) { return Drawn(std::vector<std::string>(h, std::string(w, '.'))); };
    const OutputSettings rows{.size = {15, 20}, .bytes = ByteLayout::RowsMsb, .stem = "logo"};
    const OutputSettings pages{.size = {15, 20}, .bytes = ByteLayout::Pages, .stem = "logo"};
    const struct {
        const char* what;
        bool (*judge)(const WrittenFile&, const OutputSettings&);
        const OutputSettings& settings;
        std::vector<BYTE> bytes;
        bool whole;
    } cases[] = {
        {"an XBM as written", IsWholeXbm, rows, XbmFileBytes(white(15, 20), "logo"), true},
        {"an XBM of 16 x 20", IsWholeXbm, rows, XbmFileBytes(white(16, 20), "logo"), false},
        {"raw rows as written", IsWholeRaw, rows, std::vector<BYTE>(2 * 20), true},
        {"raw rows, one byte more", IsWholeRaw, rows, std::vector<BYTE>(2 * 20 + 1), false},
        {"raw rows, one byte short", IsWholeRaw, rows, std::vector<BYTE>(2 * 20 - 1), false},
        {"raw pages as written", IsWholeRaw, pages, std::vector<BYTE>(15 * 3), true},
        {"raw pages, one byte more", IsWholeRaw, pages, std::vector<BYTE>(15 * 3 + 1), false},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / "logo", c.bytes);
        const int fd = open((dir / "logo").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(c.judge(WrittenFile{fd, c.bytes.size()}, c.settings), c.whole) << c.what;
        close(fd);
    }
}

TEST(DisplayFile, EveryLayoutReadsBackAtOddSizes)
{
    // 128 x 64 and 296 x 128 have no padding in any layout, while 250 x 122 leaves 6 spare bits in
    // a row and 6 spare rows in the last page.
    for (auto [w, h] : {std::pair{1, 1}, {7, 9}, {128, 64}, {296, 128}, {250, 122}}) {
        InkPlane plane;
        plane.width = w;
        plane.height = h;
        // The x * y term makes the step along a row depend on the row, so neighbouring rows differ
        // in pattern: (1, 1) gives 11 % 5 = 1, black, while (1, 0) gives 2, white.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                plane.ink.push_back((x * 7 + y * 3 + x * y) % 5 < 2);
        for (ByteLayout layout : {ByteLayout::RowsMsb, ByteLayout::RowsLsb, ByteLayout::Pages}) {
            const std::vector<BYTE> bytes = PackedBits(plane, layout);
            ASSERT_EQ(bytes.size(), ExpectedSize(layout, w, h)) << w << "x" << h;
            // Counts the set bits of the whole output, padding included. BitAt looks at picture
            // pixels alone, so a stray padding bit would show up just in this total.
            int blackBits = 0;
            for (const BYTE b : bytes)
                for (int bit = 0; bit < 8; ++bit)
                    blackBits += (b >> bit) & 1;
            int black = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    black += plane.Black(x, y);
                    ASSERT_EQ(BitAt(bytes, layout, w, x, y), plane.Black(x, y))
                        << w << "x" << h << " layout " << int(layout) << " at " << x << "," << y;
                }
            EXPECT_EQ(blackBits, black) << "no bit set outside the picture, " << w << "x" << h;
        }
    }
}

TEST(DisplayFile, IdentifiersFromStems)
{
    const struct {
        const char* stem;
        const char* name;
    } cases[] = {
        {"logo_bw", "logo_bw"},
        {"my logo-2", "my_logo_2"},
        {"2024 photo", "bitmap_2024_photo"},
        {"", "bitmap"},
        {"int", "bitmap_int"},
        {"Z9", "Z9"},
        // Bytes past ASCII each keep their value: ロゴ and 写真 stay apart.
        {"\xe3\x83\xad\xe3\x82\xb4", "bitmap_e3_83_ad_e3_82_b4"},
        {"\xe5\x86\x99\xe7\x9c\x9f", "bitmap_e5_86_99_e7_9c_9f"},
        {"logo \xe5\x86\x99", "logo_e5_86_99"},
        // Reserved: "_" leading at file scope, "__" anywhere in C++.
        {"_x", "bitmap_x"},
        {"_Bool", "bitmap_Bool"},
        {"a__b", "a_b"},
        {"a-_b", "a_b"},
        {"-", "bitmap"},
        {"logo!", "logo"},
        // Keywords of later standards and of C++, the headers' names, main.
        {"_Atomic", "bitmap_Atomic"},
        {"this", "bitmap_this"},
        {"and", "bitmap_and"},
        {"nullptr", "bitmap_nullptr"},
        {"uint8_t", "bitmap_uint8_t"},
        {"INT8_MAX", "bitmap_INT8_MAX"},
        {"stdout", "bitmap_stdout"},
        {"main", "bitmap_main"},
        {"Main", "Main"},
        {"linux", "bitmap_linux"},
        // A name whose macros a header defines: SIZE_WIDTH, INT8_WIDTH.
        {"size", "bitmap_size"},
        {"Size", "bitmap_Size"},
        {"int8", "bitmap_int8"},
        {"uint_least16", "bitmap_uint_least16"},
        {"sizes", "sizes"},
        {"int128", "int128"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CIdentifierOf(c.stem), c.name) << c.stem;
}

// Under a Turkish locale toupper makes 'i' a dotted capital I (0xdd in
// ISO 8859-9), which no compiler takes in a macro's name.
TEST(DisplayFile, MacrosAreUpperCasedInAsciiWhateverTheLocale)
{
    TempDir dir;
    if (Shell("localedef -i tr_TR -f ISO-8859-9 " + dir.path() + "/tr_TR.ISO-8859-9 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "localedef cannot make a Turkish locale here (no locale sources)";
    const char* oldPath = std::getenv("LOCPATH");
    const std::string keptPath = oldPath ? oldPath : "";
    const std::string keptLocale = std::setlocale(LC_CTYPE, nullptr);
    setenv("LOCPATH", dir.path().c_str(), 1);
    const bool turkish = std::setlocale(LC_CTYPE, "tr_TR.ISO-8859-9") != nullptr;
    const bool dotted = turkish && std::toupper('i') != 'I';
    const std::string header = Text(CArrayFileBytes(Drawn({"#"}), ByteLayout::RowsMsb, CIdentifierOf("image")));
    std::setlocale(LC_CTYPE, keptLocale.c_str());
    oldPath ? setenv("LOCPATH", keptPath.c_str(), 1) : unsetenv("LOCPATH");
    ASSERT_TRUE(dotted) << "the locale made here upper-cases i as Turkish does";
    EXPECT_EQ(CMacroPrefixOf("image"), "IMAGE");
    EXPECT_NE(header.find("#define IMAGE_WIDTH 1\n"), std::string::npos) << header;
}

namespace {

// Every name that <stdio.h>, <stdint.h> and <stddef.h> declare or define
// for C and C++ (those not reserved already), as the compilers see them.
std::vector<std::string> HeaderNames(const TempDir& dir)
{
    std::ofstream(dir / "headers.c") << "#include <stdio.h>\n#include <stdint.h>\n#include <stddef.h>\n";
    std::set<std::string> names;
    const std::regex word("\\b[A-Za-z][A-Za-z0-9_]*\\b"), macro("#define ([A-Za-z][A-Za-z0-9_]*)");
    for (const char* compiler : {"gcc -x c -std=gnu17", "gcc -x c -std=c2x", "g++ -x c++ -std=gnu++20",
                                 "gcc -x c -std=c99", "g++ -x c++ -std=c++11"}) {
        const std::string base = std::string(compiler) + " " + (dir / "headers.c");
        if (Shell(base + " -E -P >" + (dir / "code.txt") + " && " + base + " -E -dM >" + (dir / "macros.txt")) != 0)
            return {};
        // String literals ("C" of extern "C") name nothing; of a macro,
        // only its name is the header's.
        const std::string code = std::regex_replace(ReadText(dir / "code.txt"), std::regex("\"[^\"\\n]*\""), " ");
        for (auto it = std::sregex_iterator(code.begin(), code.end(), word); it != std::sregex_iterator(); ++it)
            names.insert(it->str());
        const std::string macros = ReadText(dir / "macros.txt");
        for (auto it = std::sregex_iterator(macros.begin(), macros.end(), macro); it != std::sregex_iterator(); ++it)
            names.insert((*it)[1]);
    }
    return {names.begin(), names.end()};
}

// The stems the compilers must take: every keyword of C99 to C23 and of
// C++11 to C++20, the issue's own cases, names of other scripts.
const char kKeywords[] =
    "auto break case char const continue default do double else enum extern float for goto if inline int long "
    "register restrict return short signed sizeof static struct switch typedef union unsigned void volatile while "
    "_Alignas _Alignof _Atomic _Bool _Complex _Generic _Imaginary _Noreturn _Static_assert _Thread_local _BitInt "
    "_Decimal32 _Decimal64 _Decimal128 alignas alignof bool constexpr false nullptr static_assert thread_local "
    "true typeof typeof_unqual and and_eq asm bitand bitor catch char8_t char16_t char32_t class co_await "
    "co_return co_yield compl concept const_cast consteval constinit decltype delete dynamic_cast explicit export "
    "friend mutable namespace new noexcept not not_eq operator or or_eq private protected public "
    "reinterpret_cast requires static_cast template this throw try typeid typename using virtual wchar_t xor "
    "xor_eq main stdout stdin stderr size SIZE int8 INT8 wchar ptrdiff sig_atomic image LOGO a__b _ 0 9lives";

}  // namespace

// The real headers' names, taken from the compilers, are each given
// another name, and so are the stems whose macros they define.
TEST(DisplayFile, NoNameOfTheStandardHeadersIsTaken)
{
    TempDir dir;
    const std::vector<std::string> names = HeaderNames(dir);
    if (names.empty())
        GTEST_SKIP() << "gcc or g++ is not installed";
    for (const std::string& name : names) {
        EXPECT_NE(CIdentifierOf(name), name);
        for (const char* end : {"_WIDTH", "_HEIGHT", "_FRAMES", "_H"}) {
            const size_t at = name.size() - std::strlen(end);
            if (name.size() <= std::strlen(end) || name.compare(at, std::string::npos, end) != 0)
                continue;
            std::string stem = name.substr(0, at);
            EXPECT_NE(CMacroPrefixOf(CIdentifierOf(stem)) + end, name) << stem;
            std::transform(stem.begin(), stem.end(), stem.begin(), [](char c) { return std::tolower(c); });
            EXPECT_NE(CMacroPrefixOf(CIdentifierOf(stem)) + end, name) << stem;
        }
    }
}

// Every header compiles beside the standard headers, before and after
// them, included twice in each of two files linked together, in C99, C17,
// C++11 and C++20; two names of other scripts never meet.
TEST(DisplayFile, HeadersCompileAndLinkInCAndCpp)
{
    TempDir dir;
    std::vector<std::string> stems = HeaderNames(dir);
    if (stems.empty())
        GTEST_SKIP() << "gcc or g++ is not installed";
    std::istringstream words(kKeywords);
    for (std::string w; words >> w;)
        stems.push_back(w);
    for (const char* other : {"\xe3\x83\xad\xe3\x82\xb4", "\xe5\x86\x99\xe7\x9c\x9f", "\xc4\xb0mage"})
        stems.push_back(other);
    std::string includes;
    for (size_t i = 0; i < stems.size(); ++i) {
        // Plain, inverted in flash, or two frames, in turn.
        const InkPlane plane = Drawn({"#.#", ".#."});
        const CArrayOptions options{ByteLayout::RowsMsb, i % 3 == 1, i % 3 == 1};
        const std::vector<InkPlane> frames = i % 3 == 2 ? std::vector<InkPlane>{plane, plane} : std::vector{plane};
        WriteBytes(dir / ("h" + std::to_string(i) + ".h"), CArrayFileBytes(frames, options, CIdentifierOf(stems[i])));
        includes += "#include \"h" + std::to_string(i) + ".h\"\n";
    }
    const std::string standard = "#include <stdio.h>\n#include <stdint.h>\n#include <stddef.h>\n";
    std::ofstream(dir / "a.c") << standard << includes << includes << "int main(void) { return 0; }\n";
    // A board's core may define PROGMEM before the headers come.
    std::ofstream(dir / "b.c") << "#define PROGMEM __attribute__((used))\n"
                               << includes << standard << includes << "int other(void) { return 1; }\n";
    for (const char* compiler :
         {"gcc -x c -std=c99", "gcc -x c -std=c17", "g++ -x c++ -std=c++11", "g++ -x c++ -std=c++20"}) {
        SCOPED_TRACE(compiler);
        const std::string cc = std::string(compiler) + " -Wall -Wextra -pedantic -Werror -I" + dir.path();
        EXPECT_EQ(Shell("cd " + dir.path() + " && " + cc + " -c a.c -o a.o && " + cc + " -c b.c -o b.o && " + compiler +
                        " -x none a.o b.o -o ab && ./ab"),
                  0);
    }
}

TEST(DisplayFile, InkIsWhereTheBlueByteIsZero)
{
    CImage img;
    ASSERT_EQ(img.Create(3, 2), 0);
    img.Fill(255);
    // Pixel (2, 1) is index 1 * 3 + 2 = 5, the last entry of the expected ink.
    img.GetPixelPtr(2, 1)[0] = 0;
    img.GetPixelPtr(0, 0)[1] = 0;  // green is not read
    const InkPlane plane = InkOf(GrayViewOf(img));
    EXPECT_EQ(plane.ink, (std::vector<BYTE>{0, 0, 0, 0, 0, 1}));
}
