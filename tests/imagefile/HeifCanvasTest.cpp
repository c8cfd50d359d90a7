// A HEIF picture made of others (a grid of tiles, an overlay) is admitted at
// the canvas it declares, read from its own boxes, not at its stored size:
// past --max-pixels or --max-memory it is refused with the usual words, a
// canvas that cannot be read is damaged, and a real grid or overlay reads
// as heif-convert decodes it.
#include "imagefile/HeifFile.h"
#include "imagefile/PictureSink.h"
#include "imagefile/PngFile.h"
#include "support/HeifFixtures.h"
#include "support/JpegFixtures.h"
#include "support/LibraryTools.h"
#include "support/PageSink.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// libheif's encoder makes a picture whose sides are not multiples of 64 a
// grid of one tile: the tiles here are plain pictures.
constexpr uint32_t kTileW = 64, kTileH = 64;

// Four tiles of one picture of 128 x 128, two a row.
const std::vector<HeifTile>& Tiles()
{
    static const std::vector<HeifTile> tiles = [] {
        std::vector<HeifTile> made;
        for (int i = 0; i < 4; ++i) {
            const int dx = (i % 2) * int(kTileW), dy = (i / 2) * int(kTileH);
            const auto file = EncodeHeif({int(kTileW), int(kTileH), false, false, false, 90},
                                         [&](int x, int y, int c) { return EncoderSample(x + dx, y + dy, c); });
            made.push_back(HeifTileOf(file, kTileW, kTileH));
        }
        return made;
    }();
    return tiles;
}

HeifDerivedShape Grid(uint32_t width, uint32_t height)
{
    HeifDerivedShape shape;
    shape.width = width;
    shape.height = height;
    shape.storedWidth = 2 * kTileW;
    shape.storedHeight = 2 * kTileH;
    shape.columns = 2;
    return shape;
}

HeifDerivedShape Overlay(uint32_t width, uint32_t height)
{
    HeifDerivedShape shape = Grid(width, height);
    shape.overlay = true;
    return shape;
}

ReadProblem Read(const std::string& path, CImage* pImage, const ReadLimits& limits, ReadReport* pReport)
{
    CPageSink sink(pImage, 0, false);
    return StreamHeifFile(path.c_str(), &sink, limits, pReport);
}

}  // namespace

TEST(HeifCanvas, GridsAndOverlaysReadAsHeifConvertDecodesThem)
{
    ASSERT_TRUE(HasTool("heif-convert")) << "heif-convert is missing (package libheif-examples)";
    ASSERT_FALSE(Tiles()[0].data.empty()) << "libheif cannot encode HEVC here";
    auto variant = [](HeifDerivedShape shape, auto change) {
        change(shape);
        return shape;
    };
    struct Case {
        const char* name;
        HeifDerivedShape shape;
    } cases[] = {
        {"a grid cropped to 120 x 100, its descriptor in idat", Grid(120, 100)},
        {"a grid, its descriptor in the file at 64-bit offsets", variant(Grid(128, 128),
                                                                         [](HeifDerivedShape& s) {
                                                                             s.inIdat = false;
                                                                             s.ilocVersion = 0;
                                                                             s.offsetSize = 8;
                                                                             s.lengthSize = 8;
                                                                         })},
        {"a grid of 32-bit sides, located by base offsets of version 2, in a meta of a 64-bit size",
         variant(Grid(127, 90),
                 [](HeifDerivedShape& s) {
                     s.wideFields = true;
                     s.ilocVersion = 2;
                     s.baseSize = 4;
                     s.largeMeta = true;
                     s.openMdat = true;
                 })},
        {"an overlay of the four tiles", Overlay(128, 128)},
        {"an overlay of 32-bit fields on a larger canvas, in the file", variant(Overlay(150, 140),
                                                                                [](HeifDerivedShape& s) {
                                                                                    s.wideFields = true;
                                                                                    s.inIdat = false;
                                                                                    s.baseSize = 8;
                                                                                })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<uint8_t> file = BuildHeifDerived(c.shape, Tiles());
        WriteBytes(dir / "g.heic", file);
        CImage image;
        ReadReport report;
        ASSERT_EQ(Read(dir / "g.heic", &image, {}, &report), ReadProblem::None) << report.detail;
        EXPECT_EQ(image.GetSize().cx, int(c.shape.width));
        EXPECT_EQ(image.GetSize().cy, int(c.shape.height));
        ASSERT_TRUE(RunTool("heif-convert '" + dir / "g.heic" + "' '" + dir / "ref.png" + "'"));
        CImage expected;
        CPageSink sink(&expected, 0, false);
        ASSERT_EQ(StreamPngFile((dir / "ref.png").c_str(), &sink), ReadProblem::None);
        ASSERT_EQ(expected.GetSize().cx, image.GetSize().cx);
        EXPECT_TRUE(SamePicture(PicturePixels(expected), PicturePixels(image), 3 * expected.GetSize().cx));
    }
}

TEST(HeifCanvas, ACanvasLargerThanItsStoredSizeIsAdmittedAtTheSizeItDeclares)
{
    ASSERT_FALSE(Tiles()[0].data.empty()) << "libheif cannot encode HEVC here";
    // What decoding a canvas of 8-bit samples costs a pixel: two copies of
    // three planes and the three bytes handed over; then the file, a row,
    // 4 MiB, and the descriptor itself, read whole.
    auto memory = [](uint64_t width, uint64_t height, size_t fileBytes, uint64_t descriptor) {
        return width * height * 9 + fileBytes + 3 * width + (4 << 20) + descriptor;
    };
    enum Memory { kDefault, kExact, kOneShort };
    struct Case {
        const char* name;
        HeifDerivedShape shape;
        unsigned long long maxPixels;
        Memory maxMemory;
        ReadProblem problem;
        unsigned long long pixels;  // the amount of a pixel refusal
    } cases[] = {
        {"a 128 x 128 grid declaring 20000 x 20000", Grid(20000, 20000), ReadLimits::kDefaultMaxPixels, kDefault,
         ReadProblem::TooManyPixels, 400'000'000},
        {"the same under a pixel limit it meets", Grid(20000, 20000), 400'000'000, kDefault, ReadProblem::TooMuchMemory,
         0},
        {"a grid declaring 1000 x 1000, a pixel past the limit", Grid(1000, 1000), 999'999, kDefault,
         ReadProblem::TooManyPixels, 1'000'000},
        {"a grid declaring 1000 x 1000 within exactly its pixels and memory", Grid(1000, 1000), 1'000'000, kExact,
         ReadProblem::None, 0},
        {"a grid declaring 1000 x 1000, a byte short of memory", Grid(1000, 1000), 1'000'000, kOneShort,
         ReadProblem::TooMuchMemory, 0},
        {"a grid declaring 20000 x 20000 in a meta box of a 64-bit size",
         [] {
             HeifDerivedShape s = Grid(20000, 20000);
             s.largeMeta = true;
             return s;
         }(),
         ReadLimits::kDefaultMaxPixels, kDefault, ReadProblem::TooManyPixels, 400'000'000},
        {"the identity of a grid declaring 20000 x 20000",
         [] {
             HeifDerivedShape s = Grid(20000, 20000);
             s.identity = true;
             return s;
         }(),
         ReadLimits::kDefaultMaxPixels, kDefault, ReadProblem::TooManyPixels, 400'000'000},
        {"an overlay declaring 20000 x 20000", Overlay(20000, 20000), ReadLimits::kDefaultMaxPixels, kDefault,
         ReadProblem::TooManyPixels, 400'000'000},
        {"an overlay declaring 1000 x 1000, a pixel past the limit", Overlay(1000, 1000), 999'999, kDefault,
         ReadProblem::TooManyPixels, 1'000'000},
        {"an overlay declaring 1000 x 1000 within exactly its pixels and memory", Overlay(1000, 1000), 1'000'000,
         kExact, ReadProblem::None, 0},
        {"an overlay declaring 1000 x 1000, a byte short of memory", Overlay(1000, 1000), 1'000'000, kOneShort,
         ReadProblem::TooMuchMemory, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<uint8_t> file = BuildHeifDerived(c.shape, Tiles());
        WriteBytes(dir / "g.heic", file);
        const uint64_t descriptor = c.shape.overlay ? 2 + 8 + 4 + 4 * 4 : 8;
        const uint64_t needed = memory(c.shape.width, c.shape.height, file.size(), descriptor);
        ReadLimits limits;
        limits.maxPixels = c.maxPixels;
        if (c.maxMemory != kDefault)
            limits.maxMemory = c.maxMemory == kExact ? needed : needed - 1;
        CImage image;
        ReadReport report;
        EXPECT_EQ(Read(dir / "g.heic", &image, limits, &report), c.problem) << report.detail;
        EXPECT_EQ(report.width, int(c.shape.width));
        EXPECT_EQ(report.height, int(c.shape.height));
        if (c.problem == ReadProblem::TooManyPixels) {
            EXPECT_EQ(report.amount, c.pixels);
        } else if (c.problem == ReadProblem::TooMuchMemory) {
            EXPECT_EQ(report.amount, needed);
        }
        EXPECT_EQ(image.IsCreated(), c.problem == ReadProblem::None);
        if (c.problem == ReadProblem::None) {
            EXPECT_EQ(image.GetSize().cx, int(c.shape.width));
        }
    }
}

TEST(HeifCanvas, ACanvasThatCannotBeReadOrIsPastWhatLibheifTakesIsRefusedWithItsReason)
{
    ASSERT_FALSE(Tiles()[0].data.empty()) << "libheif cannot encode HEVC here";
    auto with = [](HeifDerivedShape shape, auto change) {
        change(shape);
        return shape;
    };
    const std::string unreadable = "a grid or overlay whose canvas size cannot be read";
    struct Case {
        const char* name;
        HeifDerivedShape shape;
        ReadProblem problem;
        std::string detail;
    } cases[] = {
        {"a grid's descriptor of 6 bytes", with(Grid(128, 128), [](auto& s) { s.descriptor = {0, 0, 1, 1, 0, 80}; }),
         ReadProblem::Damaged, unreadable},
        {"32-bit sides in 8 bytes", with(Grid(128, 128), [](auto& s) { s.descriptor = {0, 1, 1, 1, 0, 0, 0, 80}; }),
         ReadProblem::Damaged, unreadable},
        {"an overlay's descriptor ending inside its height",
         with(Overlay(128, 128),
              [](auto& s) { s.descriptor = {0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 80, 0}; }),
         ReadProblem::Damaged, unreadable},
        {"a descriptor half past its idat", with(Grid(128, 128), [](auto& s) { s.shift = 4; }), ReadProblem::Damaged,
         unreadable},
        // libheif 1.15 stops the program on an overlay of an item it does not hold.
        {"an overlay of an item the file does not hold", with(Overlay(128, 128), [](auto& s) { s.ofNothing = true; }),
         ReadProblem::Damaged, "an overlay of items that are not pictures"},
        {"a grid that is a tile of itself", with(Grid(128, 128), [](auto& s) { s.ofItself = true; }),
         ReadProblem::Unsupported, "a grid or overlay of pictures made of others"},
        {"a grid declaring 60000 x 60000", with(Grid(60000, 60000), [](auto& s) { s.wideFields = true; }),
         ReadProblem::Unsupported, "sizes past libheif's limits (32768 pixels a side)"},
        {"a canvas of 32768 pixels a side", with(Grid(32768, 9), [](auto& s) { s.wideFields = true; }),
         ReadProblem::Unsupported, "sizes past libheif's limits (32768 pixels a side)"},
        {"an overlay of 32768 pixels a side", Overlay(9, 32768), ReadProblem::Unsupported,
         "sizes past libheif's limits (32768 pixels a side)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir / "g.heic", BuildHeifDerived(c.shape, Tiles()));
        CImage image;
        ReadReport report;
        EXPECT_EQ(Read(dir / "g.heic", &image, {}, &report), c.problem) << report.detail;
        EXPECT_EQ(report.detail, c.detail);
        EXPECT_FALSE(image.IsCreated());
    }
    // A canvas a pixel short of libheif's side is libheif's to make.
    TempDir dir;
    WriteBytes(dir / "g.heic", BuildHeifDerived(Grid(32767, 128), Tiles()));
    CImage image;
    ReadReport report;
    EXPECT_EQ(Read(dir / "g.heic", &image, {}, &report), ReadProblem::None) << report.detail;
    EXPECT_EQ(image.GetSize().cx, 32767);
    EXPECT_EQ(image.GetSize().cy, 128);
}

TEST(HeifCanvas, EveryMetaBoxOfTheFileIsMeasured)
{
    ASSERT_FALSE(Tiles()[0].data.empty()) << "libheif cannot encode HEVC here";
    // libheif takes the last 'meta' box it reads before one it cannot: a
    // plain picture's box before a giant grid's, or a box of nothing after
    // it, leaves the grid's to decode.
    const std::vector<uint8_t> plain = EncodeHeif({int(kTileW), int(kTileH), false, false, false, 50}, EncoderSample);
    ASSERT_FALSE(plain.empty());
    const char* tag = "meta";
    const auto meta = std::search(plain.begin(), plain.end(), tag, tag + 4) - 4;
    const uint32_t size = uint32_t(meta[0]) << 24 | uint32_t(meta[1]) << 16 | uint32_t(meta[2]) << 8 | meta[3];
    HeifDerivedShape before = Grid(20000, 20000);
    before.leading.assign(meta, meta + size);
    std::vector<uint8_t> after = BuildHeifDerived(Grid(20000, 20000), Tiles());
    after.insert(after.end(), {0, 0, 0, 16, 'm', 'e', 't', 'a', 0, 0, 0, 0, 0, 0, 0, 9});
    for (const auto& file : {BuildHeifDerived(before, Tiles()), after}) {
        TempDir dir;
        WriteBytes(dir / "two.heic", file);
        CImage image;
        ReadReport report;
        EXPECT_EQ(Read(dir / "two.heic", &image, {}, &report), ReadProblem::TooManyPixels) << report.detail;
        EXPECT_EQ(report.amount, 400'000'000u);
    }
}
