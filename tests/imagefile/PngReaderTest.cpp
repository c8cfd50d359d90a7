// Every kind of PNG reaches the working picture as its pixels in 8-bit
// colour over white: the same placed picture as a 24-bit BMP of those
// pixels. Damaged files are refused with the library's reason.
#include "binarize/StreamPlacer.h"
#include "imagefile/BmpFile.h"
#include "imagefile/PictureSink.h"
#include "imagefile/PngFile.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"
#include "support/Testdata.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // AddressSanitizer's own count
#endif

namespace {

constexpr int kW = 37, kH = 23;

// The 8-bit colour each test pixel should come out as.
struct Rgb {
    int r, g, b;
};

unsigned Level(int x, int y, int c)
{
    return unsigned((x * 7 + y * 13 + c * 50) % 256);
}

// Places a PNG, and a 24-bit BMP of the expected pixels, and compares.
void ExpectSameAsBmp(const std::string& name, const std::vector<uint8_t>& png,
                     const std::function<Rgb(int, int)>& pixel)
{
    TempDir dir;
    WriteBytes(dir / "p.png", png);
    CImage bmpSource;
    ASSERT_EQ(bmpSource.Create(kW, kH), 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgb c = pixel(x, y);
            BYTE* p = bmpSource.GetPixelPtr(x, y);
            p[0] = BYTE(c.b);
            p[1] = BYTE(c.g);
            p[2] = BYTE(c.r);
        }
    ASSERT_EQ(SaveBmpFile(&bmpSource, (dir / "p.bmp").c_str()), 0);
    CImage fromPng, fromBmp;
    CStreamPlacer pngPlacer(&fromPng), bmpPlacer(&fromBmp);
    ReadReport report;
    ASSERT_EQ(StreamPngFile((dir / "p.png").c_str(), &pngPlacer, {}, &report), ReadProblem::None)
        << name << ": " << report.detail;
    ASSERT_EQ(StreamBmpFile((dir / "p.bmp").c_str(), &bmpPlacer), ReadProblem::None);
    const auto bytes = [](const CImage& i) { return std::vector<BYTE>(i.GetBits(), i.GetBits() + 196608); };
    EXPECT_TRUE(SamePicture(bytes(fromBmp), bytes(fromPng), 768)) << name;
}

}  // namespace

TEST(PngReader, EveryColourTypeAndDepthGivesItsPixels)
{
    for (bool interlaced : {false, true}) {
        for (int depth : {1, 2, 4, 8, 16}) {
            const unsigned top = (1u << depth) - 1;
            const std::string suffix = std::to_string(depth) + (interlaced ? " interlaced" : "");
            // Gray: a d-bit level v is v * 255 / (2^d - 1) at 8 bits; 16-bit
            // levels v * 257 scale back to v exactly.
            auto grayLevel = [&](int x, int y) { return depth == 16 ? Level(x, y, 0) : Level(x, y, 0) % (top + 1); };
            auto gray8 = [&](int x, int y) { return int(depth == 16 ? grayLevel(x, y) : grayLevel(x, y) * 255 / top); };
            ExpectSameAsBmp(
                "gray " + suffix,
                EncodePng({kW, kH, 0, depth, interlaced, {}, {}},
                          [&](int x, int y, int) { return depth == 16 ? grayLevel(x, y) * 257 : grayLevel(x, y); }),
                [&](int x, int y) {
                    return Rgb{gray8(x, y), gray8(x, y), gray8(x, y)};
                });
            if (depth <= 8) {
                PngShape palette{kW, kH, 3, depth, interlaced, {}, {}};
                for (unsigned i = 0; i <= top; ++i)
                    palette.palette.insert(palette.palette.end(),
                                           {uint8_t(i * 40), uint8_t(255 - i * 3), uint8_t(i ^ 0x5A)});
                ExpectSameAsBmp("palette " + suffix,
                                EncodePng(palette, [&](int x, int y, int) { return Level(x, y, 0) % (top + 1); }),
                                [&](int x, int y) {
                                    const unsigned i = Level(x, y, 0) % (top + 1);
                                    return Rgb{int(uint8_t(i * 40)), int(uint8_t(255 - i * 3)), int(uint8_t(i ^ 0x5A))};
                                });
            }
            if (depth >= 8) {
                const unsigned scale = depth == 16 ? 257 : 1;
                auto rgb = [&](int x, int y) {
                    return Rgb{int(Level(x, y, 0)), int(Level(x, y, 1)), int(Level(x, y, 2))};
                };
                ExpectSameAsBmp("RGB " + suffix,
                                EncodePng({kW, kH, 2, depth, interlaced, {}, {}},
                                          [&](int x, int y, int c) { return Level(x, y, c) * scale; }),
                                rgb);
                // Opaque alpha changes nothing.
                ExpectSameAsBmp(
                    "RGBA " + suffix,
                    EncodePng({kW, kH, 6, depth, interlaced, {}, {}},
                              [&](int x, int y, int c) { return c == 3 ? 255 * scale : Level(x, y, c) * scale; }),
                    rgb);
                ExpectSameAsBmp(
                    "gray + alpha " + suffix,
                    EncodePng({kW, kH, 4, depth, interlaced, {}, {}},
                              [&](int x, int y, int c) { return c == 1 ? 255 * scale : Level(x, y, 0) * scale; }),
                    [&](int x, int y) {
                        const int v = int(Level(x, y, 0));
                        return Rgb{v, v, v};
                    });
            }
        }
    }
}

// Transparent pixels are the white of the margins; half-transparent ones
// lie between their colour and white.
TEST(PngReader, AlphaIsCompositedOverWhite)
{
    const auto png = EncodePng({kW, kH, 6, 8, false, {}, {}}, [](int x, int, int c) {
        return c < 3 ? 0u : x < 12 ? 0u : x < 24 ? 128u : 255u;  // black at three opacities
    });
    TempDir dir;
    WriteBytes(dir / "a.png", png);
    CImage work;
    CStreamPlacer placer(&work);
    ASSERT_EQ(StreamPngFile((dir / "a.png").c_str(), &placer), ReadProblem::None);
    const RECT placed = placer.GetPlacedRect();
    auto at = [&](int sourceX) {
        const int x = placed.left + (sourceX * (placed.right - placed.left)) / kW + 1;
        return int(work.GetPixelPtr(x, 128)[0]);
    };
    EXPECT_EQ(at(2), 255) << "transparent: white";
    EXPECT_NEAR(at(17), 127, 1) << "half: between";
    EXPECT_EQ(at(30), 0) << "opaque: its own colour";
}

namespace {

// Keeps the rows at the file's own size.
class RowsSink : public IRowSink {
public:
    BOOL Begin(int nWidth, int nHeight) override
    {
        m_width = nWidth;
        m_rows.assign(size_t(nHeight), std::vector<BYTE>(3 * size_t(nWidth)));
        return TRUE;
    }
    int NextWantedRow(int y) const override { return y; }
    BYTE* RowBuffer(int y) override { return m_rows[size_t(y)].data(); }
    void RowDone(int) override {}
    // Red, green, blue of pixel x of the first row.
    std::vector<int> Pixel(int x) const
    {
        const BYTE* p = m_rows[0].data() + 3 * x;
        return {p[2], p[1], p[0]};
    }

private:
    int m_width = 0;
    std::vector<std::vector<BYTE>> m_rows;
};

}  // namespace

// Alpha over white by hand, for every colour type that carries it. libpng
// composites at the file's depth with rounding: at 8 bits
// t = fg * a + 255 * (255 - a) + 128, out = (t + (t >> 8)) >> 8, so black
// at alpha 128 gives 127 and 200, 100, 50 give 227, 177, 152; at 16 bits
// the same with 65535, then (v * 255 + 32895) >> 16 takes it to 8 bits:
// black at alpha 32768 gives 32767 and then 127. A tRNS entry is the
// alpha of a palette entry, or makes one gray level or colour transparent.
TEST(PngReader, AlphaOverWhiteByHandForEveryKind)
{
    const auto gray3 = [](int v) { return std::vector<int>{v, v, v}; };
    struct Case {
        const char* name;
        PngShape shape;
        std::vector<std::vector<unsigned>> pixels;  // samples of each pixel of a one-row picture
        std::vector<std::vector<int>> expected;     // red, green, blue
    } cases[] = {
        {"RGBA 8",
         {3, 1, 6, 8, false, {}, {}},
         {{0, 0, 0, 128}, {200, 100, 50, 128}, {9, 8, 7, 0}},
         {gray3(127), {227, 177, 152}, gray3(255)}},
        {"RGBA 16",
         {3, 1, 6, 16, false, {}, {}},
         {{0, 0, 0, 32768}, {0, 0, 0, 65535}, {500, 500, 500, 0}},
         {gray3(127), gray3(0), gray3(255)}},
        {"gray + alpha 8",
         {3, 1, 4, 8, false, {}, {}},
         {{0, 128}, {200, 128}, {200, 255}},
         {gray3(127), gray3(227), gray3(200)}},
        {"gray + alpha 16", {2, 1, 4, 16, false, {}, {}}, {{0, 32768}, {65535, 1}}, {gray3(127), gray3(255)}},
        {"palette with tRNS",
         {3, 1, 3, 8, false, {200, 100, 50, 0, 0, 0, 10, 20, 30}, {128, 0}},
         {{0}, {1}, {2}},
         {{227, 177, 152}, gray3(255), {10, 20, 30}}},
        {"gray 8 with tRNS", {2, 1, 0, 8, false, {}, {77}}, {{77}, {78}}, {gray3(255), gray3(78)}},
        {"gray 2 with tRNS", {2, 1, 0, 2, false, {}, {1}}, {{1}, {2}}, {gray3(255), gray3(170)}},
        {"gray 16 with tRNS", {2, 1, 0, 16, false, {}, {4000}}, {{4000}, {4001}}, {gray3(255), gray3(16)}},
        {"RGB 8 with tRNS",
         {2, 1, 2, 8, false, {}, {10, 20, 30}},
         {{10, 20, 30}, {10, 20, 31}},
         {gray3(255), {10, 20, 31}}},
        {"RGB 16 with tRNS",
         {2, 1, 2, 16, false, {}, {1000, 2000, 3000}},
         {{1000, 2000, 3000}, {10 * 257, 20 * 257, 30 * 257}},
         {gray3(255), {10, 20, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir / "a.png",
                   EncodePng(c.shape, [&](int x, int, int ch) { return c.pixels[size_t(x)][size_t(ch)]; }));
        RowsSink sink;
        ReadReport report;
        ASSERT_EQ(StreamPngFile((dir / "a.png").c_str(), &sink, {}, &report), ReadProblem::None) << report.detail;
        for (size_t x = 0; x < c.expected.size(); ++x)
            EXPECT_EQ(sink.Pixel(int(x)), c.expected[x]) << "pixel " << x;
    }
}

TEST(PngReader, DamagedFilesAreRefusedWithTheLibrarysReason)
{
    const auto good = EncodePng({kW, kH, 2, 8, false, {}, {}}, [](int x, int y, int c) { return Level(x, y, c); });
    auto truncated = good;
    truncated.resize(good.size() / 2);
    auto badCrc = good;
    badCrc[33 - 1] ^= 0xFF;  // the last byte of the header chunk's CRC
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ReadProblem problem;
        const char* detail;
    } cases[] = {
        {"truncated", truncated, ReadProblem::Damaged, ""},
        {"bad header CRC", badCrc, ReadProblem::Damaged, "IHDR: CRC error"},
        {"not a PNG", {'B', 'M', 0, 0, 0, 0, 0, 0, 0}, ReadProblem::NotThisFormat, "BMP"},
        {"empty", {}, ReadProblem::NotThisFormat, ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteBytes(dir / "d.png", c.bytes);
        CImage work;
        CStreamPlacer placer(&work);
        ReadReport report;
        EXPECT_EQ(StreamPngFile((dir / "d.png").c_str(), &placer, {}, &report), c.problem) << c.name;
        EXPECT_EQ(report.problem, c.problem) << c.name;
        if (*c.detail) {
            EXPECT_EQ(report.detail, c.detail) << c.name;
        }
    }
}

// The public PNG suite: the valid files load, the broken ones (named x...)
// are refused, and none crashes.
TEST(PngReader, PublicSuiteLoadsOrIsRefused)
{
    const auto dir = TestdataDir() / "pngsuite";
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no PNG suite at " << dir << " (set NIMARU_TESTDATA)";
    int loaded = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".png")
            continue;
        CImage work;
        CStreamPlacer placer(&work);
        ReadReport report;
        const ReadProblem status = StreamPngFile(e.path().c_str(), &placer, {}, &report);
        const bool broken = e.path().filename().string()[0] == 'x';
        EXPECT_EQ(status != ReadProblem::None, broken) << e.path() << ": " << report.detail;
        loaded += status == ReadProblem::None;
    }
    EXPECT_GT(loaded, 0);
}

namespace {

// Bytes the process has allocated and not yet freed.
size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Notes how much of the heap is in use when the picture begins, after the
// chunks before the picture's data were read.
struct HeapAtBegin : CStreamPlacer {
    using CStreamPlacer::CStreamPlacer;
    BOOL Begin(int w, int h) override
    {
        heap = HeapInUse();
        return CStreamPlacer::Begin(w, h);
    }
    size_t heap = 0;
};

std::vector<uint8_t> ExifChunk(int orientation, size_t size)
{
    auto tiff = ExifTiff(orientation);
    tiff.resize(std::max(tiff.size(), size), 0);
    return tiff;
}

}  // namespace

// Only the first eXIf chunk is read: twenty of a megabyte each cost no more
// than one, a second one's orientation is not taken, and a first one whose
// CRC is wrong is ignored with a warning.
TEST(PngReader, OnlyTheFirstExifChunkIsReadAndOnlyWhenWhole)
{
    const auto good = EncodePng({kW, kH, 2, 8, false, {}, {}}, [](int x, int y, int c) { return Level(x, y, c); });
    TempDir dir;
    const auto read = [&](const std::vector<uint8_t>& bytes, ReadReport* pReport, size_t* pHeapGrowth) {
        WriteBytes(dir / "e.png", bytes);
        CImage work;
        HeapAtBegin sink(&work);
        const size_t before = HeapInUse();
        EXPECT_EQ(StreamPngFile((dir / "e.png").c_str(), &sink, {}, pReport), ReadProblem::None) << pReport->detail;
        *pHeapGrowth = sink.heap > before ? sink.heap - before : 0;
    };

    auto many = good;
    for (int i = 0; i < 20; ++i)
        InsertPngChunk(many, "eXIf", ExifChunk(i == 19 ? 6 : 3, 1 << 20));  // the last inserted comes first
    ReadReport report;
    size_t growth = 0;
    read(many, &report, &growth);
    EXPECT_EQ(report.orientation, 6);
    EXPECT_EQ(report.warnings, 0) << report.firstWarning;
    EXPECT_LT(growth, 3u << 20) << "twenty chunks of 1 MiB held at once";

    auto damaged = good;
    InsertPngChunk(damaged, "eXIf", ExifChunk(3, 0));
    InsertPngChunk(damaged, "eXIf", ExifChunk(6, 0), true);
    report = {};
    read(damaged, &report, &growth);
    EXPECT_EQ(report.orientation, 1);
    EXPECT_EQ(report.warnings, 1);
    EXPECT_EQ(report.firstWarning, "damaged Exif block, its orientation ignored");
}

// The public PNG suite stores each picture plainly and interlaced: both give
// the same pixels. The transparent pictures that differ only in the
// background colour they suggest (bKGD) are one picture too, since the
// converter lays transparency over white whatever the file suggests, and
// 16-bit levels of v * 257 are the 8-bit ones. The basic pictures of each
// colour type and depth are different pictures, as are the opaque ones.
TEST(PngReader, PublicSuitePicturesEqualTheirTwins)
{
    const auto dir = TestdataDir() / "pngsuite";
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no PNG suite at " << dir << " (set NIMARU_TESTDATA)";
    const auto read = [&](const std::string& name, CImage* pImage) {
        CPictureSink sink(pImage);
        ReadReport report;
        return ::testing::AssertionResult(StreamPngFile((dir / name).c_str(), &sink, {}, &report) == ReadProblem::None)
               << name << ": " << report.detail;
    };
    const auto bytes = [](const CImage& i) {
        return std::vector<BYTE>(i.GetBits(), i.GetBits() + size_t(i.GetStride()) * size_t(i.GetSize().cy));
    };
    std::vector<std::vector<std::string>> groups = {
        {"ftbbn3p08.png", "ftbgn3p08.png", "ftbwn3p08.png", "ftbyn3p08.png", "ftp1n3p08.png"},
        {"ftbbn2c16.png", "ftbgn2c16.png", "ftbrn2c08.png"},
    };
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name[0] == 'i' && e.path().extension() == ".png")
            groups.push_back({name.substr(1), name});
    }
    ASSERT_EQ(groups.size(), 2u + 30u) << "every picture of the suite has its interlaced twin";
    for (const auto& group : groups) {
        CImage first;
        ASSERT_TRUE(read(group[0], &first));
        for (size_t i = 1; i < group.size(); ++i) {
            CImage twin;
            ASSERT_TRUE(read(group[i], &twin));
            ASSERT_EQ(twin.GetSize().cx, first.GetSize().cx) << group[i];
            ASSERT_EQ(twin.GetSize().cy, first.GetSize().cy) << group[i];
            EXPECT_TRUE(SamePicture(bytes(first), bytes(twin), size_t(first.GetStride())))
                << group[i] << " against " << group[0];
        }
    }
}
