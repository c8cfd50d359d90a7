// The bytes that small displays draw: each layout worked out by hand for
// one picture, and every layout read back at odd sizes by a decoder of its
// own.
#include "imagefile/DisplayFile.h"
#include "image/CImage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Rows of '#' (black) and '.' (white).
InkPlane Drawn(const std::vector<std::string>& rows)
{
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

std::string Text(const std::vector<BYTE>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Whether pixel (x, y) is black in the layout's bytes; the padding is
// checked separately.
bool BitAt(const std::vector<BYTE>& bytes, ByteLayout layout, int width, int x, int y)
{
    const int rowBytes = (width + 7) / 8;
    switch (layout) {
    case ByteLayout::RowsMsb:
        return (bytes.at(static_cast<size_t>(y * rowBytes + x / 8)) >> (7 - x % 8)) & 1;
    case ByteLayout::RowsLsb:
        return (bytes.at(static_cast<size_t>(y * rowBytes + x / 8)) >> (x % 8)) & 1;
    case ByteLayout::Pages:
        return (bytes.at(static_cast<size_t>((y / 8) * width + x)) >> (y % 8)) & 1;
    }
    return false;
}

size_t ExpectedSize(ByteLayout layout, int w, int h)
{
    return layout == ByteLayout::Pages ? static_cast<size_t>((h + 7) / 8 * w) : static_cast<size_t>((w + 7) / 8 * h);
}

}  // namespace

TEST(DisplayFile, SixteenByEightInEveryLayoutByHand)
{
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
              "/* 16 x 8 pixels, 1 for black; pages of 8 rows, a byte a column, the top row in the least "
              "significant bit. */\n"
              "#include <stdint.h>\n"
              "\n"
              "#define LOGO_WIDTH 16\n"
              "#define LOGO_HEIGHT 8\n"
              "\n"
              "const uint8_t logo[] = {\n"
              "    0x29, 0x0a, 0x28, 0x08, 0x28, 0x08, 0x28, 0x08, 0x31, 0x10, 0x30, 0x10,\n"
              "    0x30, 0x10, 0x30, 0x92\n"
              "};\n");
    // Twelve bytes fill a line exactly: no empty line and no stray comma.
    EXPECT_EQ(Text(XbmFileBytes(Drawn({std::string(96, '#')}), "b")),
              "#define b_width 96\n#define b_height 1\nstatic unsigned char b_bits[] = {\n"
              "   0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};\n");
}

TEST(DisplayFile, PaddingIsZeroBits)
{
    // 9 x 9: a second byte of each row holds one pixel, a second page one row.
    const InkPlane black = Drawn(std::vector<std::string>(9, std::string(9, '#')));
    const std::vector<BYTE> msb = PackedBits(black, ByteLayout::RowsMsb);
    ASSERT_EQ(msb.size(), 18u);
    EXPECT_EQ(msb[0], 0xff);
    EXPECT_EQ(msb[1], 0x80);
    EXPECT_EQ(PackedBits(black, ByteLayout::RowsLsb)[1], 0x01);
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

TEST(DisplayFile, EveryLayoutReadsBackAtOddSizes)
{
    for (auto [w, h] : {std::pair{1, 1}, {7, 9}, {128, 64}, {296, 128}, {250, 122}}) {
        InkPlane plane;
        plane.width = w;
        plane.height = h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                plane.ink.push_back((x * 7 + y * 3 + x * y) % 5 < 2);
        for (ByteLayout layout : {ByteLayout::RowsMsb, ByteLayout::RowsLsb, ByteLayout::Pages}) {
            const std::vector<BYTE> bytes = PackedBits(plane, layout);
            ASSERT_EQ(bytes.size(), ExpectedSize(layout, w, h)) << w << "x" << h;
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
        {"\xe5\x86\x99", "___"},
        {"_x", "_x"},
        {"Z9", "Z9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CIdentifierOf(c.stem), c.name) << c.stem;
}

TEST(DisplayFile, InkIsWhereTheBlueByteIsZero)
{
    CImage img;
    ASSERT_EQ(img.Create(3, 2), 0);
    img.Fill(255);
    img.GetPixelPtr(2, 1)[0] = 0;
    img.GetPixelPtr(0, 0)[1] = 0;  // green is not read
    const InkPlane plane = InkOf(GrayViewOf(img));
    EXPECT_EQ(plane.ink, (std::vector<BYTE>{0, 0, 0, 0, 0, 1}));
}
