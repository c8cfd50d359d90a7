// The converter reads every BMP a user meets: each variant gives exactly
// the pixels of the same picture stored as a plain 24-bit file.
#include "imagefile/BmpFile.h"
#include "imagefile/PictureSink.h"
#include "imagefile/Spool.h"
#include "platform/core/TemporaryFile.h"
#include "support/TempDir.h"
#include "support/Testdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

ReadProblem Decode(const std::string& path, CImage* pImage, ReadReport* pReport = nullptr)
{
    CPictureSink sink(pImage);
    ReadReport report;
    return StreamBmpFile(path.c_str(), &sink, {}, pReport ? pReport : &report);
}

bool SamePixels(const CImage& a, const CImage& b)
{
    if (a.GetSize().cx != b.GetSize().cx || a.GetSize().cy != b.GetSize().cy)
        return false;
    for (int y = 0; y < a.GetSize().cy; ++y)
        if (std::memcmp(a.GetLinePtr(y), b.GetLinePtr(y), 3 * size_t(a.GetSize().cx)) != 0)
            return false;
    return true;
}

}  // namespace

namespace {

// Colour i of a palette: distinct in every channel.
void PaletteColour(int i, BYTE* bgr)
{
    bgr[0] = BYTE(i * 37 + 11);
    bgr[1] = BYTE(i * 91 + 3);
    bgr[2] = BYTE(255 - i * 13);
}

// Picture pixel (x, y) of n colours as a palette index.
int IndexAt(int x, int y, int n)
{
    return (x * 3 + y * 5 + x * y) % n;
}

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A whole file: headers of infoSize bytes (12: OS/2's own), what follows
// them (masks, palette), then the rows as stored.
std::vector<uint8_t> File(int w, int h, int bpp, uint32_t compression, uint32_t infoSize,
                          const std::vector<uint8_t>& between, const std::vector<uint8_t>& rows)
{
    std::vector<uint8_t> out = {'B', 'M'};
    const uint32_t offBits = 14 + infoSize + uint32_t(between.size());
    Put32(out, offBits + uint32_t(rows.size()));
    Put32(out, 0);
    Put32(out, offBits);
    Put32(out, infoSize);
    if (infoSize == 12) {
        Put16(out, uint32_t(w));
        Put16(out, uint32_t(h));
        Put16(out, 1);
        Put16(out, uint32_t(bpp));
    } else {
        Put32(out, uint32_t(w));
        Put32(out, uint32_t(h));
        Put16(out, 1);
        Put16(out, uint32_t(bpp));
        Put32(out, compression);
        Put32(out, uint32_t(rows.size()));
        out.resize(14 + infoSize, 0);
    }
    out.insert(out.end(), between.begin(), between.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

std::vector<uint8_t> Palette(int n, int entryBytes)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) {
        BYTE bgr[3];
        PaletteColour(i, bgr);
        out.insert(out.end(), bgr, bgr + 3);
        if (entryBytes == 4)
            out.push_back(0);
    }
    return out;
}

// Rows of palette indices packed at bpp bits, padded to 4 bytes, bottom row
// first unless top-down.
std::vector<uint8_t> PackedRows(int w, int h, int bpp, bool topDown)
{
    std::vector<uint8_t> out;
    const size_t rowLength = (size_t(w) * bpp + 31) / 32 * 4;
    for (int i = 0; i < h; ++i) {
        const int y = topDown ? i : h - 1 - i;
        std::vector<uint8_t> row(rowLength, 0);
        for (int x = 0; x < w; ++x) {
            const int bit = x * bpp;
            row[size_t(bit / 8)] |= uint8_t(IndexAt(x, y, 1 << bpp) << (8 - bpp - bit % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Run-length rows: runs of equal indices encoded, other stretches of three
// or more as absolute runs, each row ended, the picture ended.
std::vector<uint8_t> RleRows(int w, int h, bool four)
{
    std::vector<uint8_t> out;
    const int n = four ? 16 : 256;
    for (int y = h - 1; y >= 0; --y) {
        int x = 0;
        while (x < w) {
            int run = 1;
            while (x + run < w && run < 255 && IndexAt(x + run, y, n) == IndexAt(x, y, n))
                ++run;
            int single = 0;  // a stretch of pixels unlike their right neighbour
            while (x + single < w && single < 254 &&
                   (x + single + 1 == w || IndexAt(x + single + 1, y, n) != IndexAt(x + single, y, n)))
                ++single;
            if (run == 1 && single >= 3) {
                single -= single % 2 == 1 && four ? 1 : 0;
                out.push_back(0);
                out.push_back(uint8_t(single));
                const size_t start = out.size();
                for (int i = 0; i < single; ++i) {
                    const int v = IndexAt(x + i, y, n);
                    if (!four)
                        out.push_back(uint8_t(v));
                    else if (i % 2 == 0)
                        out.push_back(uint8_t(v << 4));
                    else
                        out.back() |= uint8_t(v);
                }
                if ((out.size() - start) % 2 == 1)
                    out.push_back(0);
                x += single;
            } else {
                const int v = IndexAt(x, y, n);
                out.push_back(uint8_t(run));
                out.push_back(uint8_t(four ? (v << 4) | v : v));
                x += run;
            }
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

// The palette picture stored as a plain 24-bit file.
std::vector<uint8_t> Plain(int w, int h, int colours)
{
    std::vector<uint8_t> rows;
    const size_t rowLength = (size_t(w) * 3 + 3) / 4 * 4;
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowLength, 0);
        for (int x = 0; x < w; ++x)
            PaletteColour(IndexAt(x, y, colours), &row[size_t(x) * 3]);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return File(w, h, 24, 0, 40, {}, rows);
}

}  // namespace

// Every palette depth and layout, run-length data and OS/2 and v5 headers
// give the pixels of the plain 24-bit file, at odd sizes.
TEST(BmpVariants, PaletteFilesGiveThePlainFilesPixels)
{
    TempDir dir;
    for (const auto& [w, h] : {std::pair{1, 1}, {7, 3}, {33, 17}, {300, 2}}) {
        struct Variant {
            const char* name;
            int colours;
            std::vector<uint8_t> bytes;
        } variants[] = {
            {"1-bit", 2, File(w, h, 1, 0, 40, Palette(2, 4), PackedRows(w, h, 1, false))},
            {"2-bit", 4, File(w, h, 2, 0, 40, Palette(4, 4), PackedRows(w, h, 2, false))},
            {"4-bit", 16, File(w, h, 4, 0, 40, Palette(16, 4), PackedRows(w, h, 4, false))},
            {"4-bit top-down", 16, File(w, -h, 4, 0, 40, Palette(16, 4), PackedRows(w, h, 4, true))},
            {"8-bit", 256, File(w, h, 8, 0, 40, Palette(256, 4), PackedRows(w, h, 8, false))},
            {"8-bit OS/2", 256, File(w, h, 8, 0, 12, Palette(256, 3), PackedRows(w, h, 8, false))},
            {"8-bit v5", 256, File(w, h, 8, 0, 124, Palette(256, 4), PackedRows(w, h, 8, false))},
            {"8-bit OS/2 2.x, 16 bytes", 256, File(w, h, 8, 0, 16, Palette(256, 4), PackedRows(w, h, 8, false))},
            // Longer than any header known: read as Windows' first fields, as the dialog reads it.
            {"8-bit, a 200-byte header", 256, File(w, h, 8, 0, 200, Palette(256, 4), PackedRows(w, h, 8, false))},
            {"RLE8", 256, File(w, h, 8, 1, 40, Palette(256, 4), RleRows(w, h, false))},
            {"RLE4", 16, File(w, h, 4, 2, 40, Palette(16, 4), RleRows(w, h, true))},
        };
        for (const Variant& v : variants) {
            WriteBytes(dir / "v.bmp", v.bytes);
            WriteBytes(dir / "plain.bmp", Plain(w, h, v.colours));
            CImage got, expected;
            ASSERT_EQ(Decode(dir / "v.bmp", &got), ReadProblem::None) << v.name << ", " << w << "x" << h;
            ASSERT_EQ(Decode(dir / "plain.bmp", &expected), ReadProblem::None);
            EXPECT_TRUE(SamePixels(expected, got)) << v.name << ", " << w << "x" << h;
        }
    }
}

// 16- and 32-bit pixels, with the default fields and with their own, over
// a 24-bit picture whose levels each field can hold exactly.
TEST(BmpVariants, BitFieldFilesGiveThePlainFilesPixels)
{
    TempDir dir;
    const int w = 13, h = 5;
    // Levels of 5 and 6 bits scaled to 8 (round(v * 255 / max)).
    const auto level = [](int v, int bits) { return (v * 255 + ((1 << bits) - 1) / 2) / ((1 << bits) - 1); };
    const auto channel = [](int x, int y, int c) { return (x * 7 + y * 3 + c * 11) % 32; };
    std::vector<uint8_t> plain, plain565, p555, p565, p32, p32fields;
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const int r = channel(x, y, 0), g = channel(x, y, 1), b = channel(x, y, 2);
            plain.insert(plain.end(), {uint8_t(level(b, 5)), uint8_t(level(g, 5)), uint8_t(level(r, 5))});
            plain565.insert(plain565.end(), {uint8_t(level(b, 5)), uint8_t(level(2 * g, 6)), uint8_t(level(r, 5))});
            Put16(p555, uint32_t(r << 10 | g << 5 | b));
            Put16(p565, uint32_t(r << 11 | (g * 2) << 5 | b));
            Put32(p32, uint32_t(level(r, 5) << 16 | level(g, 5) << 8 | level(b, 5)));
            Put32(p32fields, uint32_t(level(b, 5) << 24 | level(g, 5) << 16 | level(r, 5) << 8 | 0x5A));
        }
        plain.resize((plain.size() + 3) / 4 * 4, 0);
        plain565.resize((plain565.size() + 3) / 4 * 4, 0);
        p555.resize((p555.size() + 3) / 4 * 4, 0);
        p565.resize((p565.size() + 3) / 4 * 4, 0);
    }
    std::vector<uint8_t> masks565, masksBgrx;
    for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
        Put32(masks565, m);
    for (uint32_t m : {0x0000FF00u, 0x00FF0000u, 0xFF000000u})
        Put32(masksBgrx, m);
    std::vector<uint8_t> v5Fields(124 - 40, 0);  // the v5 header's masks: red, green, blue, alpha
    std::copy(masksBgrx.begin(), masksBgrx.end(), v5Fields.begin());
    WriteBytes(dir / "plain.bmp", File(w, h, 24, 0, 40, {}, plain));
    CImage expected;
    ASSERT_EQ(Decode(dir / "plain.bmp", &expected), ReadProblem::None);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } variants[] = {
        {"16-bit, 5-5-5 by default", File(w, h, 16, 0, 40, {}, p555)},
        {"32-bit by default", File(w, h, 32, 0, 40, {}, p32)},
        {"32-bit, fields after the header", File(w, h, 32, 3, 40, masksBgrx, p32fields)},
    };
    for (const auto& v : variants) {
        WriteBytes(dir / "v.bmp", v.bytes);
        CImage got;
        ASSERT_EQ(Decode(dir / "v.bmp", &got), ReadProblem::None) << v.name;
        EXPECT_TRUE(SamePixels(expected, got)) << v.name;
    }
    // Green at 6 bits: 2g of 63 is not g of 31, so its own plain file.
    WriteBytes(dir / "plain565.bmp", File(w, h, 24, 0, 40, {}, plain565));
    WriteBytes(dir / "v.bmp", File(w, h, 16, 3, 40, masks565, p565));
    CImage expected565, got565;
    ASSERT_EQ(Decode(dir / "plain565.bmp", &expected565), ReadProblem::None);
    ASSERT_EQ(Decode(dir / "v.bmp", &got565), ReadProblem::None);
    EXPECT_TRUE(SamePixels(expected565, got565)) << "16-bit, 5-6-5 fields";
    // The same masks inside a v5 header: the header is 124 bytes, then the rows.
    auto v5 = File(w, h, 32, 3, 124, {}, p32fields);
    std::copy(masksBgrx.begin(), masksBgrx.end(), v5.begin() + 54);
    WriteBytes(dir / "v.bmp", v5);
    CImage got;
    ASSERT_EQ(Decode(dir / "v.bmp", &got), ReadProblem::None);
    EXPECT_TRUE(SamePixels(expected, got)) << "32-bit, fields in a v5 header";
}

// An alpha field is laid over white: transparent black is white, opaque
// black black, and black at alpha 128 of 255 (255 * 127 + 127) / 255 =
// 127.498: 127.
TEST(BmpVariants, AlphaFieldsAreLaidOverWhite)
{
    TempDir dir;
    std::vector<uint8_t> pixels, masks;
    for (const uint32_t argb : {0x00000000u, 0xFF000000u, 0x80000000u, 0x80FF0000u})
        Put32(pixels, argb);
    auto file = File(4, 1, 32, 3, 124, {}, pixels);
    for (uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
        Put32(masks, m);
    std::copy(masks.begin(), masks.end(), file.begin() + 54);
    WriteBytes(dir / "a.bmp", file);
    CImage got;
    ASSERT_EQ(Decode(dir / "a.bmp", &got), ReadProblem::None);
    const int expected[4][3] = {{255, 255, 255}, {0, 0, 0}, {127, 127, 127}, {127, 127, 255}};
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(got.GetPixelPtr(x, 0)[c], expected[x][c]) << "pixel " << x << ", byte " << c;
}

// Run-length codes by hand: a run, an end of line, a jump of one column and
// one row, a single pixel, the end of the picture. Pixels the codes leave
// out take palette entry 0.
TEST(BmpVariants, RunLengthJumpsAndEndsLeavePaletteEntryZero)
{
    TempDir dir;
    const std::vector<uint8_t> codes = {2, 5, 0, 0, 0, 2, 1, 1, 1, 7, 0, 1};
    WriteBytes(dir / "r.bmp", File(4, 3, 8, 1, 40, Palette(256, 4), codes));
    CImage got;
    ASSERT_EQ(Decode(dir / "r.bmp", &got), ReadProblem::None);
    // Stored rows bottom first: 5 5 0 0 / 0 0 0 0 / 0 7 0 0.
    const int expected[3][4] = {{0, 7, 0, 0}, {0, 0, 0, 0}, {5, 5, 0, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            BYTE bgr[3];
            PaletteColour(expected[y][x], bgr);
            EXPECT_EQ(std::memcmp(got.GetPixelPtr(x, y), bgr, 3), 0) << x << "," << y;
        }
    // Cut after the first run: the rest is entry 0, with a warning.
    WriteBytes(dir / "cut.bmp", File(4, 3, 8, 1, 40, Palette(256, 4), {2, 5}));
    ReadReport report;
    ASSERT_EQ(Decode(dir / "cut.bmp", &got, &report), ReadProblem::None);
    EXPECT_EQ(report.firstWarning, "run-length data ends early");
}

// The converter's own output reads back to its pixels.
TEST(BmpVariants, TheConvertersOwnOutputReadsBack)
{
    TempDir dir;
    CImage work, back;
    ASSERT_EQ(work.Create(256, 256), 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            std::memset(work.GetPixelPtr(x, y), IndexAt(x, y, 2) ? 255 : 0, 3);
    WriteBytes(dir / "out_bw.bmp", MonoBmpFileBytes(&work));
    ASSERT_EQ(Decode(dir / "out_bw.bmp", &back), ReadProblem::None);
    EXPECT_TRUE(SamePixels(work, back));
}

// bmpsuite's good files all convert, and each group that stores one picture
// gives one picture; of the questionable ones, only those holding another
// format or a compression nobody writes any more are refused, by name.
TEST(BmpVariants, PublicSuiteGoodAndQuestionableFiles)
{
    const fs::path suite = TestdataDir() / "bmpsuite";
    if (!fs::is_directory(suite))
        GTEST_SKIP() << "no bmpsuite at " << suite << " (set NIMARU_TESTDATA)";
    std::map<std::string, CImage> pictures;
    for (const auto& e : fs::directory_iterator(suite / "g")) {
        CImage img;
        ASSERT_EQ(Decode(e.path().string(), &img), ReadProblem::None) << e.path();
        pictures[e.path().filename().string()].Copy(img);
    }
    const std::vector<std::vector<std::string>> groups = {
        {"pal8.bmp", "pal8-0.bmp", "pal8os2.bmp", "pal8rle.bmp", "pal8topdown.bmp", "pal8v4.bmp", "pal8v5.bmp"},
        {"pal4.bmp", "pal4rle.bmp"},
        {"pal1.bmp", "pal1wb.bmp"},
        {"rgb24.bmp", "rgb24pal.bmp", "rgb32.bmp", "rgb32bf.bmp", "rgb32bfdef.bmp"},
        {"rgb16.bmp", "rgb16bfdef.bmp"},
        {"rgb16-565.bmp", "rgb16-565pal.bmp"},
    };
    for (const auto& group : groups)
        for (const std::string& name : group)
            EXPECT_TRUE(SamePixels(pictures[group[0]], pictures[name])) << name << " against " << group[0];
    const std::map<std::string, std::string> refused = {
        {"pal1huffmsb.bmp", "Huffman compression"},
        {"rgb24jpeg.bmp", "JPEG data inside"},
        {"rgb24png.bmp", "PNG data inside"},
        {"rgb24rle24.bmp", "24-bit pixels in run-length data"},
        {"rgba64.bmp", "64-bit pixels"},
    };
    for (const auto& e : fs::directory_iterator(suite / "q")) {
        const std::string name = e.path().filename().string();
        CImage img;
        ReadReport report;
        const ReadProblem status = Decode(e.path().string(), &img, &report);
        if (const auto it = refused.find(name); it != refused.end()) {
            EXPECT_EQ(status, ReadProblem::Unsupported) << name;
            EXPECT_EQ(report.detail, it->second) << name;
        } else {
            EXPECT_EQ(status, ReadProblem::None) << name << ": " << report.detail;
        }
    }
}

// Fields wider than 24 bits, worked by hand. All ones, white: 4294967295
// of 4294967295 is 255 (in 32 bits 4294967295 * 255 wraps to 4294967041,
// which gave 1). A 25-bit field: 0x1FFFFFF is 255; 0x1000000 is
// (16777216 * 255 + 16777215) / 33554431 = 128.0000038: 128.
TEST(BmpVariants, FieldsWiderThan24BitsScaleWithoutOverflow)
{
    TempDir dir;
    const struct {
        const char* name;
        uint32_t mask, pixel;
        int level;
    } cases[] = {
        {"all ones, white", 0xFFFFFFFFu, 0xFFFFFFFFu, 255},
        {"25 bits, white", 0x01FFFFFFu, 0x01FFFFFFu, 255},
        {"25 bits, half", 0x01FFFFFFu, 0x01000000u, 128},
        {"25 bits, black", 0x01FFFFFFu, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> masks, pixels;
        for (int i = 0; i < 3; ++i)
            Put32(masks, c.mask);
        Put32(pixels, c.pixel);
        WriteBytes(dir / "f.bmp", File(1, 1, 32, 3, 40, masks, pixels));
        CImage got;
        ASSERT_EQ(Decode(dir / "f.bmp", &got), ReadProblem::None) << c.name;
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(got.GetPixelPtr(0, 0)[b], c.level) << c.name << ", byte " << b;
    }
}

// A palette the file ends inside is read as far as it goes, the rest black
// (a header size of 65536 puts it all past the end), with a warning, as
// run-length data that ends early is; a short palette that ends where the
// rows begin is whole. Masks after a header of 41 to 51 bytes lie where
// both a 40-byte header's and a longer one's lie: they are read there. A
// file that ends inside them is refused.
TEST(BmpVariants, MissingPalettesWarnAndOddHeadersKeepTheirMasks)
{
    TempDir dir;
    const std::vector<uint8_t> row = {1, 0, 0, 0};
    auto farPalette = File(1, 1, 8, 0, 40, Palette(256, 4), row);
    farPalette[14] = 0, farPalette[15] = 0, farPalette[16] = 1, farPalette[17] = 0;  // header size 65536
    // A header of 1064 bytes puts the palette at 1078, where the rows lie: the
    // file ends 4 bytes into it, its last 1020 bytes missing.
    auto nearPalette = File(1, 1, 8, 0, 40, Palette(256, 4), row);
    nearPalette[14] = 0x28, nearPalette[15] = 0x04, nearPalette[16] = 0, nearPalette[17] = 0;
    std::vector<uint8_t> masks;
    for (uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu})
        Put32(masks, m);
    std::vector<uint8_t> white;
    Put32(white, 0x00FFFFFFu);
    auto shortHeader = File(1, 1, 32, 3, 44, masks, white);
    std::copy(masks.begin(), masks.end(), shortHeader.begin() + 54);  // 4 bytes inside the header, 8 after it
    auto cutMasks = File(1, 1, 32, 3, 52, {}, {});
    cutMasks.resize(60);
    BYTE black[3] = {0, 0, 0}, whiteBgr[3] = {255, 255, 255}, entry1[3];
    PaletteColour(1, entry1);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const BYTE* pixel;    // nullptr: refused as cut short
        const char* warning;  // the first, or ""
    } cases[] = {
        {"palette past the end", farPalette, black, "palette ends early; its missing colours are black"},
        {"palette ending past the end by 1020 bytes", nearPalette, black,
         "palette ends early; its missing colours are black"},
        {"two entries before the rows", File(1, 1, 8, 0, 40, Palette(2, 4), row), entry1, ""},
        {"44-byte header with bit fields", shortHeader, whiteBgr, ""},
        {"52-byte header with bit fields, file ends inside them", cutMasks, nullptr, ""},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / "f.bmp", c.bytes);
        CImage got;
        ReadReport report;
        const ReadProblem status = Decode(dir / "f.bmp", &got, &report);
        if (!c.pixel) {
            EXPECT_EQ(status, ReadProblem::Damaged) << c.name;
            EXPECT_EQ(report.problem, ReadProblem::Damaged) << c.name;
            EXPECT_EQ(report.detail, "bit fields cut short") << c.name;
            continue;
        }
        ASSERT_EQ(status, ReadProblem::None) << c.name;
        EXPECT_EQ(std::memcmp(got.GetPixelPtr(0, 0), c.pixel, 3), 0) << c.name;
        EXPECT_EQ(report.warnings, *c.warning ? 1 : 0) << c.name;
        EXPECT_EQ(report.firstWarning, c.warning) << c.name;
    }
}

// A stream is copied only as far as its header's rows can reach: the
// largest run-length encoding of 1 x 1 pixels is 6 bytes (a run of one,
// an end of line, the end), whatever size the header declares, and a
// header that declares itself 2 GiB long (its palette and rows behind it)
// has nothing more written than its head: the stream ends first. A
// megabyte follows each file in the stream.
TEST(BmpVariants, AStreamIsCopiedNoFurtherThanItsPixelsNeed)
{
    TempDir dir;
    const std::vector<uint8_t> codes = {1, 1, 0, 0, 0, 1};
    auto hugeSize = File(1, 1, 8, 1, 40, Palette(256, 4), codes);
    hugeSize[34] = hugeSize[35] = hugeSize[36] = hugeSize[37] = 0xFF;  // 4 GiB of image data
    auto hugeHeader = File(1, 1, 8, 1, 40, Palette(256, 4), codes);
    hugeHeader[14] = 0xF0, hugeHeader[15] = hugeHeader[16] = 0xFF, hugeHeader[17] = 0x7F;
    hugeHeader[10] = 0xFE, hugeHeader[11] = 0x03, hugeHeader[12] = 0x00,
    hugeHeader[13] = 0x80;  // rows after its palette
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        unsigned long long length;  // of the copy; 0: a hole past the head
    } cases[] = {
        {"4 GiB of run-length data declared", hugeSize, 14 + 40 + 1024 + 6},
        {"a 2 GiB header", hugeHeader, 0},
    };
    for (const auto& c : cases) {
        auto stream = c.bytes;
        stream.resize(stream.size() + (1 << 20), 0x5A);
        WriteBytes(dir / "s", stream);
        const int in = ::open((dir / "s").c_str(), O_RDONLY);
        ASSERT_GE(in, 0);
        ReadReport report;
        const int copy = SpoolBmpStream(in, nullptr, 0, ReadLimits{}, &report);
        ::close(in);
        ASSERT_GE(copy, 0) << c.name;
        struct stat st {};
        ASSERT_EQ(::fstat(copy, &st), 0);
        ::close(copy);
        if (c.length) {
            EXPECT_EQ(static_cast<unsigned long long>(st.st_size), c.length) << c.name;
        }
        EXPECT_LT(static_cast<unsigned long long>(st.st_blocks) * 512, 64u << 10) << c.name << ": bytes written";
    }
}

// The copy of a stream may hold what the user piped in: only the user may
// read it, whatever the umask, and it leaves no name in $TMPDIR, also where
// the file system has no unnamed files.
TEST(BmpVariants, AStreamsCopyIsTheUsersAloneAndNamelessAnywhere)
{
    TempDir dir, tmp;
    WriteBytes(dir / "s", {'p', 'i', 'p', 'e', 'd'});
    const std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    const mode_t oldUmask = umask(0);
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        AllowUnnamedTemporaryFiles(unnamed);
        const int in = ::open((dir / "s").c_str(), O_RDONLY);
        ASSERT_GE(in, 0);
        const int copy = SpoolToTemporaryFile(in);
        ::close(in);
        AllowUnnamedTemporaryFiles(true);
        ASSERT_GE(copy, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(copy, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        char got[8] = {};
        EXPECT_EQ(::read(copy, got, sizeof got), 5);
        EXPECT_STREQ(got, "piped");
        ::close(copy);
        EXPECT_EQ(tmp.EntryCount(), 0u);
    }
    umask(oldUmask);
    if (oldTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", oldTmp.c_str(), 1);
}

// bmpsuite's questionable files that store a good file's picture another
// way give its pixels: a gap before the rows, OS/2 headers of every size, a
// short or an oversized palette, a palette in a file that needs none,
// colour profiles whose pixels are the plain ones, 32-bit layouts, a
// 16-bit file whose unused bit is set and one whose transparent pixels are
// white beneath (so white over white). The 32-bit files with alpha store
// one picture four ways. Left out, as their pixels really differ: the cut
// and the skipping run-length files, 2-bit pictures, other channel
// precisions, and rgb24prof2, whose stored colours are meant to pass
// through its profile (which swaps red and green); the reader ignores it.
TEST(BmpVariants, PublicSuiteQuestionableFilesGiveTheirTwinsPixels)
{
    const fs::path suite = TestdataDir() / "bmpsuite";
    if (!fs::is_directory(suite))
        GTEST_SKIP() << "no bmpsuite at " << suite << " (set NIMARU_TESTDATA)";
    const std::vector<std::vector<std::string>> groups = {
        {"g/pal8.bmp", "q/pal8offs.bmp", "q/pal8os2-hs.bmp", "q/pal8os2-sz.bmp", "q/pal8os2sp.bmp", "q/pal8os2v2.bmp",
         "q/pal8os2v2-16.bmp", "q/pal8os2v2-40sz.bmp", "q/pal8os2v2-sz.bmp", "q/pal8oversizepal.bmp"},
        {"g/rgb24.bmp", "q/rgb24largepal.bmp", "q/rgb24lprof.bmp", "q/rgb24prof.bmp", "q/rgb32-xbgr.bmp",
         "q/rgb32fakealpha.bmp", "q/rgb32h52.bmp"},
        {"g/rgb16.bmp", "q/rgb16faketrns.bmp", "q/rgba16-5551.bmp"},
        {"q/rgba32-1.bmp", "q/rgba32-2.bmp", "q/rgba32abf.bmp", "q/rgba32h56.bmp"},
    };
    for (const auto& group : groups) {
        CImage first;
        ASSERT_EQ(Decode(suite / group[0], &first), ReadProblem::None) << group[0];
        for (size_t i = 1; i < group.size(); ++i) {
            CImage twin;
            ReadReport report;
            ASSERT_EQ(Decode(suite / group[i], &twin, &report), ReadProblem::None) << group[i] << ": " << report.detail;
            EXPECT_TRUE(SamePixels(first, twin)) << group[i] << " against " << group[0];
        }
    }
}
