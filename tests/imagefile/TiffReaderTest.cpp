// Every kind of TIFF reaches the picture as libtiff's own tool decodes it:
// tiff2rgba's RGBA output, put over white, pixel for pixel. The variants
// are made at test time by the library's tools from small generated
// pictures; hostile files are refused or read within the limits.
#include "imagefile/PictureSink.h"
#include "imagefile/TiffFile.h"
#include "support/PageSink.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"
#include "support/TiffGifFixtures.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kW = 97, kH = 61;

// Writes the generated pictures the variants are made from: a colour and a
// gray one with every level about, a 16-bit gray one, a checked bilevel one
// and raw CMYK and RGBA samples.
void WriteSources(const TempDir& dir)
{
    std::string color = "P6 97 61 255\n", gray = "P5 97 61 255\n", gray16 = "P5 97 61 65535\n";
    std::string bilevel = "P4 97 61\n", cmyk, rgba;
    for (int y = 0; y < kH; ++y) {
        unsigned char bits = 0;
        for (int x = 0; x < kW; ++x) {
            color += {char(x * 5 % 256), char(y * 7 % 256), char((x + y) * 3 % 256)};
            gray += char((x * x + y * 3) % 256);
            const int deep = (x * 677 + y * 1031) % 65536;
            gray16 += {char(deep >> 8), char(deep & 255)};
            bits = static_cast<unsigned char>(bits << 1 | ((x / 7 + y / 5) % 2));
            if (x % 8 == 7 || x == kW - 1) {
                bilevel += char(bits << (x % 8 == 7 ? 0 : 7 - x % 8));
                bits = 0;
            }
            cmyk += {char(x * 2), char(y * 4), char((x + y) % 256), char(x * y % 200)};
            rgba += {char(x * 2), char(255 - y), char(x + y), char((x * 11 + y * 5) % 256)};
        }
    }
    for (auto [name, bytes] : {std::pair{"c.ppm", &color},
                               {"g.pgm", &gray},
                               {"g16.pgm", &gray16},
                               {"b.pbm", &bilevel},
                               {"cmyk.raw", &cmyk},
                               {"rgba.raw", &rgba}})
        WriteBytes(dir / name, std::vector<unsigned char>(bytes->begin(), bytes->end()));
}

// The tool's RGBA over white, as 24-bit rows, blue first, top row first.
std::vector<BYTE> ToolPixels(const std::string& path, int* pWidth, int* pHeight)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return {};
    uint32_t w = 0, h = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    *pWidth = int(w);
    *pHeight = int(h);
    std::vector<unsigned char> line(TIFFScanlineSize(tiff));
    std::vector<BYTE> pixels;
    for (uint32_t y = 0; y < h; ++y) {
        TIFFReadScanline(tiff, line.data(), y, 0);
        for (uint32_t x = 0; x < w; ++x) {
            const unsigned char* p = &line[4 * x];
            const int white = 255 - p[3];  // the samples are premultiplied
            for (int c : {2, 1, 0})
                pixels.push_back(BYTE(std::min(255, p[c] + white)));
        }
    }
    TIFFClose(tiff);
    return pixels;
}

// v.tif in the folder reads, without a warning, as the picture tiff2rgba
// makes of it, over white.
void ExpectToolsPixels(const TempDir& dir)
{
    ASSERT_EQ(Shell("cd " + dir.path() + " && tiff2rgba -c none v.tif r.tif"), 0);
    int w = 0, h = 0;
    const std::vector<BYTE> expected = ToolPixels(dir / "r.tif", &w, &h);
    ASSERT_EQ(w, kW);
    CImage image;
    CPictureSink sink(&image);
    ReadReport report;
    ASSERT_EQ(StreamTiffFile((dir / "v.tif").c_str(), &sink, {}, &report), ReadProblem::None) << report.detail;
    EXPECT_EQ(report.warnings, 0) << report.firstWarning;
    EXPECT_TRUE(SamePicture(expected, PicturePixels(image), 3 * size_t(kW)));
}

struct Variant {
    const char* name;
    const char* make;  // shell commands in the folder that make v.tif
};

const Variant kVariants[] = {
    {"8-bit gray", "ppm2tiff g.pgm v.tif"},
    {"8-bit gray, min-is-white", "raw2tiff -w 97 -l 61 -b 1 -p miniswhite g.pgm v.tif"},
    {"16-bit gray", "ppm2tiff g16.pgm v.tif"},
    {"16-bit gray, big-endian", "ppm2tiff g16.pgm t.tif && tiffcp -B t.tif v.tif"},
    {"RGB", "ppm2tiff c.ppm v.tif"},
    {"RGB, LZW with a predictor", "ppm2tiff c.ppm t.tif && tiffcp -c lzw:2 t.tif v.tif"},
    {"RGB, Deflate", "ppm2tiff c.ppm t.tif && tiffcp -c zip t.tif v.tif"},
    {"RGB, JPEG", "ppm2tiff c.ppm t.tif && tiffcp -c jpeg:90 t.tif v.tif"},
    {"RGB, strips of 7 rows", "ppm2tiff c.ppm t.tif && tiffcp -r 7 t.tif v.tif"},
    {"RGB, tiled", "ppm2tiff c.ppm t.tif && tiffcp -t -w 32 -l 16 t.tif v.tif"},
    {"RGB, separate planes", "ppm2tiff c.ppm t.tif && tiffcp -p separate t.tif v.tif"},
    {"RGB, tiled separate planes", "ppm2tiff c.ppm t.tif && tiffcp -p separate -t -w 16 -l 16 t.tif v.tif"},
    {"RGB, BigTIFF", "ppm2tiff c.ppm t.tif && tiffcp -8 t.tif v.tif"},
    {"RGB, BigTIFF big-endian", "ppm2tiff c.ppm t.tif && tiffcp -8 -B t.tif v.tif"},
    {"palette", "ppm2tiff c.ppm t.tif && tiffmedian -C 37 t.tif v.tif"},
    {"CMYK", "raw2tiff -w 97 -l 61 -b 4 -p cmyk cmyk.raw v.tif"},
    {"RGB with unassociated alpha", "raw2tiff -w 97 -l 61 -b 4 -p rgb rgba.raw v.tif && tiffset -s 338 1 2 v.tif"},
    {"RGB with associated alpha", "raw2tiff -w 97 -l 61 -b 4 -p rgb rgba.raw v.tif && tiffset -s 338 1 1 v.tif"},
    {"1-bit, uncompressed", "ppm2tiff b.pbm v.tif"},
    {"1-bit, Group 4", "ppm2tiff b.pbm t.tif && tiffcp -c g4 t.tif v.tif"},
    {"1-bit, Group 3", "ppm2tiff b.pbm t.tif && tiffcp -c g3 t.tif v.tif"},
    {"1-bit, Group 3 two-dimensional", "ppm2tiff b.pbm t.tif && tiffcp -c g3:2d t.tif v.tif"},
    {"1-bit, PackBits", "ppm2tiff b.pbm t.tif && tiffcp -c packbits t.tif v.tif"},
    {"1-bit, LZW", "ppm2tiff b.pbm t.tif && tiffcp -c lzw t.tif v.tif"},
    {"1-bit, min-is-black", "ppm2tiff b.pbm v.tif && tiffset -s 262 1 v.tif"},
    {"1-bit, Group 4, tiled", "ppm2tiff b.pbm t.tif && tiffcp -c g4 -t -w 32 -l 32 t.tif v.tif"},
    {"RGB, upside down", "ppm2tiff c.ppm v.tif && tiffset -s 274 4 v.tif"},
    {"RGB, turned half round", "ppm2tiff c.ppm v.tif && tiffset -s 274 3 v.tif"},
    {"RGB, mirrored", "ppm2tiff c.ppm v.tif && tiffset -s 274 2 v.tif"},
};

// A page of 1, 2 or 4 bits a pixel, written with the library itself (its
// tools make none): every level about, in gray or through a palette whose
// colours differ in each channel.
bool WriteFewBits(const std::string& path, int bits, uint16_t photometric)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(kW));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(kH));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(kH));
    const int levels = 1 << bits;
    std::vector<uint16_t> red(levels), green(levels), blue(levels);
    for (int i = 0; i < levels; ++i) {
        red[i] = uint16_t(i * 65535 / (levels - 1));
        green[i] = uint16_t(65535 - i * 40000 / levels);
        blue[i] = uint16_t((i * 7919) % 65536);
    }
    if (photometric == PHOTOMETRIC_PALETTE)
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    std::vector<unsigned char> line((kW * bits + 7) / 8);
    bool written = true;
    for (int y = 0; y < kH; ++y) {
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < kW; ++x) {
            const int level = (x / 3 + y) % levels, at = x * bits;
            line[at / 8] |= static_cast<unsigned char>(level << (8 - bits - at % 8));
        }
        written = written && TIFFWriteScanline(tiff, line.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    return written;
}

// Sets the value of a tag of one number in the first directory of a
// little-endian file, where it is held in the entry itself.
bool SetOneValueTag(const std::string& path, uint16_t tag, uint32_t value)
{
    std::vector<unsigned char> file = ReadBytes(path);
    const auto number = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(file[at + i]) << (8 * i);
        return v;
    };
    if (file.size() < 8 || file[0] != 'I')
        return false;
    const uint32_t first = number(4, 4);
    for (uint32_t i = 0, n = number(first, 2); i < n; ++i) {
        const size_t entry = first + 2 + 12 * i;
        if (number(entry, 2) != tag || number(entry + 4, 4) != 1)
            continue;
        const int bytes = number(entry + 2, 2) == TIFF_SHORT ? 2 : 4;
        for (int b = 0; b < bytes; ++b)
            file[entry + 8 + b] = static_cast<unsigned char>(value >> (8 * b));
        WriteBytes(path, file);
        return true;
    }
    return false;
}

bool ToolsPresent()
{
    return Shell("command -v tiffcp tiff2rgba ppm2tiff raw2tiff tiffset tiffmedian >/dev/null") == 0;
}

// Each test's folder holds the generated pictures, when the tools are there.
class TiffReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ToolsPresent())
            GTEST_SKIP() << "libtiff's tools (libtiff-tools) are not installed";
        WriteSources(m_dir);
    }
    TempDir m_dir;
};

}  // namespace

TEST_F(TiffReader, EveryVariantIsTheLibraryToolsPixelsOverWhite)
{
    const TempDir& dir = m_dir;
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        std::remove((dir / "v.tif").c_str());
        ASSERT_EQ(Shell("cd " + dir.path() + " && (" + v.make + ") >/dev/null 2>&1"), 0);
        ExpectToolsPixels(dir);
    }
}

// Rows of 1, 2 and 4 bits a pixel, gray or through a palette, a last byte
// only partly in each row (97 pixels): the library's pixels of each.
TEST_F(TiffReader, FewBitsAPixelAreTheLibraryToolsPixelsOverWhite)
{
    const TempDir& dir = m_dir;
    for (int bits : {1, 2, 4})
        for (uint16_t photometric : {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_PALETTE}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, photometric " + std::to_string(photometric));
            ASSERT_TRUE(WriteFewBits(dir / "v.tif", bits, photometric));
            ExpectToolsPixels(dir);
        }
}

// What a bilevel page's reading takes, counted by hand for the 97 x 61
// page in one strip of 13-byte rows: the strip (793), the decoder's two
// rows (26), a row of packed pixels (388) and one for the sink (291), and
// the pixels of every byte with their making (256 x 8 x 7 = 14336).
TEST_F(TiffReader, ABilevelPagesMemoryIsCountedWithItsTableOfEveryByte)
{
    const TempDir& dir = m_dir;
    ASSERT_EQ(Shell("cd " + dir.path() + " && ppm2tiff -r 61 b.pbm v.tif"), 0);
    constexpr unsigned long long kTaken = 793 + 26 + 388 + 291 + 14336;
    for (const unsigned long long limit : {kTaken - 1, kTaken}) {
        SCOPED_TRACE(limit);
        CImage image;
        CPictureSink sink(&image);
        ReadReport report;
        const ReadProblem problem =
            StreamTiffFile((dir / "v.tif").c_str(), &sink, ReadLimits{ReadLimits::kDefaultMaxPixels, limit}, &report);
        if (limit < kTaken) {
            EXPECT_EQ(problem, ReadProblem::TooMuchMemory);
            EXPECT_EQ(report.amount, kTaken);
        } else {
            EXPECT_EQ(problem, ReadProblem::None) << report.detail;
        }
    }
}

TEST_F(TiffReader, QuarterTurnsOfTheOrientationTagTurnTheRowsAndAreIgnoredWhenNotWanted)
{
    const TempDir& dir = m_dir;
    ASSERT_EQ(Shell("cd " + dir.path() +
                    " && ppm2tiff c.ppm s.tif && cp s.tif six.tif && tiffset -s 274 6 six.tif && "
                    "cp s.tif eight.tif && tiffset -s 274 8 eight.tif"),
              0);
    CImage stored, six, eight, asStored;
    CPageSink storedSink(&stored, 0), sixSink(&six, 0), eightSink(&eight, 0), asStoredSink(&asStored, 0, false);
    ReadReport report;
    ASSERT_EQ(StreamTiffFile((dir / "s.tif").c_str(), &storedSink), ReadProblem::None);
    ASSERT_EQ(StreamTiffFile((dir / "six.tif").c_str(), &sixSink, {}, &report), ReadProblem::None);
    EXPECT_EQ(report.orientation, 6);
    ASSERT_EQ(StreamTiffFile((dir / "eight.tif").c_str(), &eightSink), ReadProblem::None);
    ASSERT_EQ(StreamTiffFile((dir / "six.tif").c_str(), &asStoredSink), ReadProblem::None);
    ASSERT_EQ(six.GetSize().cx, kH);
    ASSERT_EQ(six.GetSize().cy, kW);
    // 6 is turned a quarter clockwise to be seen: the stored bottom-left
    // pixel shows at the top left; 8 a quarter counter-clockwise: the stored
    // top-right one.
    const auto same = [](const CImage& a, int ax, int ay, const CImage& b, int bx, int by) {
        return std::equal(a.GetPixelPtr(ax, ay), a.GetPixelPtr(ax, ay) + 3, b.GetPixelPtr(bx, by));
    };
    EXPECT_TRUE(same(six, 0, 0, stored, 0, kH - 1));
    EXPECT_TRUE(same(six, kH - 1, 0, stored, 0, 0));
    EXPECT_TRUE(same(eight, 0, 0, stored, kW - 1, 0));
    EXPECT_TRUE(same(eight, 0, kW - 1, stored, 0, 0));
    EXPECT_EQ(PicturePixels(asStored), PicturePixels(stored));
}

// 3 is stored turned a half: it is turned once, the stored bottom-right
// pixel showing at the top left, not turned by the library and again;
// in strips read a row at a time and in tiles read a band at a time.
TEST_F(TiffReader, AHalfTurnOfTheOrientationTagIsTurnedOnce)
{
    const TempDir& dir = m_dir;
    ASSERT_EQ(Shell("cd " + dir.path() + " && ppm2tiff c.ppm s.tif && tiffcp -t -w 32 -l 16 s.tif t.tif"), 0);
    for (const char* layout : {"s", "t"}) {
        SCOPED_TRACE(layout);
        const std::string name = std::string(layout) + ".tif", turned = std::string(layout) + "3.tif";
        ASSERT_EQ(Shell("cd " + dir.path() + " && cp " + name + " " + turned + " && tiffset -s 274 3 " + turned), 0);
        CImage stored, three;
        CPageSink storedSink(&stored, 0), threeSink(&three, 0);
        ASSERT_EQ(StreamTiffFile((dir / name).c_str(), &storedSink), ReadProblem::None);
        ASSERT_EQ(StreamTiffFile((dir / turned).c_str(), &threeSink), ReadProblem::None);
        ASSERT_EQ(three.GetSize().cx, kW);
        ASSERT_EQ(three.GetSize().cy, kH);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kW - 1, 0}, std::pair{3, kH - 2}})
            EXPECT_TRUE(std::equal(three.GetPixelPtr(x, y), three.GetPixelPtr(x, y) + 3,
                                   stored.GetPixelPtr(kW - 1 - x, kH - 1 - y)))
                << x << "," << y;
    }
}

// A scanner's private tag is no damage: its last tag renumbered past every
// known one reads as the page without it, with no warning.
TEST_F(TiffReader, APrivateTagIsNoDamage)
{
    const TempDir& dir = m_dir;
    ASSERT_EQ(Shell("cd " + dir.path() + " && ppm2tiff c.ppm s.tif"), 0);
    std::vector<unsigned char> file = ReadBytes(dir / "s.tif");
    ASSERT_EQ(file[0], 'I');
    const size_t first = file[4] | file[5] << 8 | file[6] << 16 | size_t(file[7]) << 24;
    const size_t last = first + 2 + 12 * ((file[first] | file[first + 1] << 8) - 1);
    file[last] = 0xE8;  // 65000
    file[last + 1] = 0xFD;
    WriteBytes(dir / "private.tif", file);
    CImage plain, tagged;
    CPictureSink plainSink(&plain), taggedSink(&tagged);
    ReadReport report;
    ASSERT_EQ(StreamTiffFile((dir / "s.tif").c_str(), &plainSink), ReadProblem::None);
    ASSERT_EQ(StreamTiffFile((dir / "private.tif").c_str(), &taggedSink, {}, &report), ReadProblem::None);
    EXPECT_EQ(report.warnings, 0) << report.firstWarning;
    EXPECT_EQ(PicturePixels(tagged), PicturePixels(plain));
}

TEST_F(TiffReader, EachPageIsReadOnItsOwnAndThePagesAreCounted)
{
    const TempDir& dir = m_dir;
    ASSERT_EQ(Shell("cd " + dir.path() +
                    " && ppm2tiff c.ppm c.tif && ppm2tiff b.pbm b.tif && ppm2tiff g.pgm g.tif && "
                    "tiffcp c.tif b.tif g.tif three.tif"),
              0);
    const PageCount count = CountTiffPages((dir / "three.tif").c_str());
    EXPECT_EQ(count.pages, 3);
    EXPECT_FALSE(count.atLeast);
    const char* alone[] = {"c.tif", "b.tif", "g.tif"};
    for (int page = 0; page < 3; ++page) {
        CImage fromPages, single;
        CPageSink pageSink(&fromPages, page);
        CPictureSink singleSink(&single);
        ReadReport report;
        ASSERT_EQ(StreamTiffFile((dir / "three.tif").c_str(), &pageSink, {}, &report), ReadProblem::None) << page;
        EXPECT_EQ(report.pages.pages, 3);
        ASSERT_EQ(StreamTiffFile((dir / alone[page]).c_str(), &singleSink), ReadProblem::None);
        EXPECT_EQ(PicturePixels(fromPages), PicturePixels(single)) << page;
    }
    CImage none;
    CPageSink fourth(&none, 3);
    ReadReport report;
    EXPECT_EQ(StreamTiffFile((dir / "three.tif").c_str(), &fourth, {}, &report), ReadProblem::Damaged);
}

// One walk of the pages, every one in turn or the last alone, reads each as
// its own read does.
TEST_F(TiffReader, AWalkOfThePagesReadsEachAsItsOwnReadDoes)
{
    const TempDir& dir = m_dir;
    ASSERT_EQ(Shell("cd " + dir.path() +
                    " && ppm2tiff c.ppm c.tif && ppm2tiff b.pbm b.tif && ppm2tiff g.pgm g.tif && "
                    "tiffcp c.tif b.tif g.tif three.tif"),
              0);
    for (const std::vector<int>& pages : {std::vector<int>{0, 1, 2}, std::vector<int>{2}, std::vector<int>{1, 2}}) {
        const std::unique_ptr<IPageReader> walk = OpenTiffPages((dir / "three.tif").c_str());
        for (const int page : pages) {
            SCOPED_TRACE(page);
            CImage walked, alone;
            CPageSink walkedSink(&walked, page), aloneSink(&alone, page);
            ReadReport report;
            ASSERT_EQ(walk->ReadPage(&walkedSink, {}, &report), ReadProblem::None) << report.detail;
            ASSERT_EQ(StreamTiffFile((dir / "three.tif").c_str(), &aloneSink), ReadProblem::None);
            EXPECT_EQ(PicturePixels(walked), PicturePixels(alone));
        }
    }
}

// The first page names its document in text without an end, which libtiff
// reads as it opens the file: a warning of that page, not of the second.
TEST_F(TiffReader, APageWarnsOfItsOwnDamageOnly)
{
    const TempDir& dir = m_dir;
    ASSERT_EQ(Shell("cd " + dir.path() +
                    " && ppm2tiff c.ppm c.tif && tiffcp c.tif c.tif two.tif && "
                    "tiffset -d 0 -s 269 abc two.tif"),
              0);
    std::vector<unsigned char> bytes = ReadBytes(dir / "two.tif");
    const std::string abc = std::string("abc") + '\0';
    const auto found = std::search(bytes.begin(), bytes.end(), abc.begin(), abc.end());
    ASSERT_NE(found, bytes.end());
    found[3] = 'd';
    WriteBytes(dir / "two.tif", bytes);
    const std::unique_ptr<IPageReader> walk = OpenTiffPages((dir / "two.tif").c_str());
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        CImage alone, walked;
        CPageSink aloneSink(&alone, page), walkedSink(&walked, page);
        ReadReport aloneReport, walkedReport;
        ASSERT_EQ(StreamTiffFile((dir / "two.tif").c_str(), &aloneSink, {}, &aloneReport), ReadProblem::None);
        ASSERT_EQ(walk->ReadPage(&walkedSink, {}, &walkedReport), ReadProblem::None);
        EXPECT_EQ(aloneReport.warnings, page == 0 ? 1 : 0) << aloneReport.firstWarning;
        EXPECT_EQ(walkedReport.warnings, page == 0 ? 1 : 0) << walkedReport.firstWarning;
    }
}

// A real first page, then a million empty directories chained after it.
TEST_F(TiffReader, AMillionPagesAreCountedNoFurtherThanTheBound)
{
    const TempDir& dir = m_dir;
    ASSERT_EQ(Shell("cd " + dir.path() + " && ppm2tiff b.pbm b.tif"), 0);
    WriteBytes(dir / "million.tif", WithEmptyPagesAfter(ReadBytes(dir / "b.tif"), 1'000'000));
    const PageCount count = CountTiffPages((dir / "million.tif").c_str());
    EXPECT_EQ(count.pages, kCountedPages);
    EXPECT_TRUE(count.atLeast);
    CImage image;
    CPictureSink sink(&image);
    ReadReport report;
    EXPECT_EQ(StreamTiffFile((dir / "million.tif").c_str(), &sink, {}, &report), ReadProblem::None) << report.detail;
    EXPECT_EQ(report.pages.pages, kCountedPages);
    EXPECT_TRUE(report.pages.atLeast);
    EXPECT_EQ(image.GetSize().cx, kW);
}

// A damaged chain whose last page links back to the first is two pages, not
// a loop counted up to the bound.
TEST_F(TiffReader, AChainLinkedBackToItsStartIsCountedOnce)
{
    std::vector<uint8_t> tiff = EncodeTiff(4, 3, 2);
    ASSERT_EQ(tiff[0], 'I') << "the walk below reads little-endian numbers";
    const auto at32 = [&](size_t i) {
        return uint32_t(tiff[i] | tiff[i + 1] << 8 | tiff[i + 2] << 16 | tiff[i + 3] << 24);
    };
    const uint32_t first = at32(4);
    size_t next = 0;
    for (uint32_t ifd = first; ifd != 0; ifd = at32(next))
        next = ifd + 2 + 12 * size_t(tiff[ifd] | tiff[ifd + 1] << 8);
    for (int i = 0; i < 4; ++i)
        tiff[next + i] = uint8_t(first >> (8 * i));
    WriteBytes(m_dir / "loop.tif", tiff);
    const PageCount count = CountTiffPages((m_dir / "loop.tif").c_str());
    EXPECT_EQ(count.pages, 2);
    EXPECT_FALSE(count.atLeast);
}

// Refused within the limits before the picture is begun: nothing that grows
// with it is made.
TEST_F(TiffReader, HostileFilesAreRefusedWithAReason)
{
    const TempDir& dir = m_dir;
    struct Case {
        const char* name;
        const char* make;
        ReadLimits limits;
        ReadProblem problem;
        const char* detail;    // a part of it
        uint32_t stripAt = 0;  // where the one strip is said to lie, when not 0
    } cases[] = {
        {"a strip past the end", "ppm2tiff c.ppm v.tif", {}, ReadProblem::Damaged, "the data ends early", 99999999},
        {"a Group 4 strip past the end",
         "ppm2tiff b.pbm t.tif && tiffcp -c g4 t.tif v.tif",
         {},
         ReadProblem::Damaged,
         "the data ends early",
         9999999},
        {"cut short",
         "ppm2tiff c.ppm t.tif && tiffcp -c lzw t.tif u.tif && head -c 3000 u.tif > v.tif",
         {},
         ReadProblem::Damaged,
         ""},
        {"more pixels than allowed", "ppm2tiff c.ppm v.tif", ReadLimits{kW * kH - 1}, ReadProblem::TooManyPixels, ""},
        {"more memory than the library may take", "ppm2tiff c.ppm v.tif",
         ReadLimits{ReadLimits::kDefaultMaxPixels, 4 * kW}, ReadProblem::TooMuchMemory, ""},
        {"more memory than its rows take", "ppm2tiff c.ppm v.tif", ReadLimits{ReadLimits::kDefaultMaxPixels, 5000},
         ReadProblem::TooMuchMemory, ""},
        // More than any picture can hold: said before any limit, as every reader says it.
        {"declaring 60000 x 60000",
         "ppm2tiff c.ppm v.tif && tiffset -s 256 60000 v.tif && tiffset -s 257 60000 v.tif",
         {},
         ReadProblem::PictureTooLarge,
         ""},
        {"declaring no width", "ppm2tiff c.ppm v.tif && tiffset -s 256 0 v.tif", {}, ReadProblem::Damaged, ""},
        {"of colours libtiff cannot show",
         "ppm2tiff c.ppm v.tif && tiffset -s 262 9 v.tif",
         {},
         ReadProblem::Unsupported,
         "a layout libtiff cannot show (can not handle image with PhotometricInterpretation=9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir / "v.tif").c_str());
        ASSERT_EQ(Shell("cd " + dir.path() + " && (" + c.make + ") >/dev/null 2>&1"), 0);
        if (c.stripAt) {
            ASSERT_TRUE(SetOneValueTag(dir / "v.tif", TIFFTAG_STRIPOFFSETS, c.stripAt));
        }
        CImage image;
        CPictureSink sink(&image);
        ReadReport report;
        EXPECT_EQ(StreamTiffFile((dir / "v.tif").c_str(), &sink, c.limits, &report), c.problem) << report.detail;
        EXPECT_NE(report.detail.find(c.detail), std::string::npos) << report.detail;
        const bool limited = c.problem == ReadProblem::TooManyPixels || c.problem == ReadProblem::TooMuchMemory;
        EXPECT_FALSE(limited && image.IsCreated()) << "refused before the picture was begun";
    }
}
