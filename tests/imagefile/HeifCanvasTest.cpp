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
    // The lambda runs once, on the first call, so every test shares the same four encodings. An
    // encoder that cannot make HEVC shows as empty data in the tiles, which is why the tests check
    // Tiles()[0].data before they build on it.
    static const std::vector<HeifTile> tiles = [] {
        std::vector<HeifTile> made;
        for (int i = 0; i < 4; ++i) {
            // The column is i % 2 and the row i / 2: tile 2 starts at (0, 64) and tile 3 at (64,
            // 64). The sampler adds that start, so each tile continues the picture where its
            // neighbour ends and a misplaced tile shows in the comparison.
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
    // The declared size comes from the caller, while the stored size stays at 2 x 64 = 128 a side,
    // what the four tiles hold. The tests rest on that gap: a reader that trusted the stored size
    // would admit a 20000 x 20000 canvas as 128 x 128.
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
    // An overlay keeps the grid's stored size and tiles, so a pair of cases differs only in the
    // kind of the derived item.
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
    // Only the first tile is looked at. The assertion stops the test here, before a file is built
    // of tiles with no data.
    ASSERT_FALSE(Tiles()[0].data.empty()) << "libheif cannot encode HEVC here";
    // The shape is taken by value, so the change lands on a copy and the result can stand directly
    // in the table below.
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
                                                                             // Version 0 of 'iloc' has no field for a
                                                                             // construction method, so it can only point into the
                                                                             // file itself. The descriptor has to leave idat
                                                                             // before that version can locate it.
                                                                             s.inIdat = false;
                                                                             s.ilocVersion = 0;
                                                                             s.offsetSize = 8;
                                                                             s.lengthSize = 8;
                                                                         })},
        {"a grid of 32-bit sides, located by base offsets of version 2, in a meta of a 64-bit size",
         variant(Grid(127, 90),
                 [](HeifDerivedShape& s) {
                     // With wide fields the two sides take four bytes each instead of two, so the
                     // grid's descriptor grows from 8 to 12 bytes and its height moves. The canvas
                     // of 127 x 90 also crops the 128 x 128 of tiles on both sides, to an odd
                     // width.
                     s.wideFields = true;
                     s.ilocVersion = 2;
                     s.baseSize = 4;
                     s.largeMeta = true;
                     s.openMdat = true;
                 })},
        {"an overlay of the four tiles", Overlay(128, 128)},
        {"an overlay of 32-bit fields on a larger canvas, in the file", variant(Overlay(150, 140),
                                                                                [](HeifDerivedShape& s) {
                                                                                    // The four tiles hold 4 x 64 x 64 = 16384 pixels and
                                                                                    // the canvas 150 x 140 = 21000, so part of the
                                                                                    // canvas has no tile over it and its background is
                                                                                    // compared too.
                                                                                    s.wideFields = true;
                                                                                    s.inIdat = false;
                                                                                    s.baseSize = 8;
                                                                                })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps a ref.png of the case before from standing in for
        // one that heif-convert failed to write.
        TempDir dir;
        const std::vector<uint8_t> file = BuildHeifDerived(c.shape, Tiles());
        WriteBytes(dir / "g.heic", file);
        CImage image;
        ReadReport report;
        // A failed assertion leaves the whole test, so the cases after the first unreadable one
        // are not run.
        ASSERT_EQ(Read(dir / "g.heic", &image, {}, &report), ReadProblem::None) << report.detail;
        // The canvas, not the tiles, sets the size: the first case must come out 120 x 100
        // although its tiles cover 128 x 128.
        EXPECT_EQ(image.GetSize().cx, int(c.shape.width));
        EXPECT_EQ(image.GetSize().cy, int(c.shape.height));
        ASSERT_TRUE(RunTool("heif-convert '" + dir / "g.heic" + "' '" + dir / "ref.png" + "'"));
        CImage expected;
        // The reference goes through the same kind of sink as Read uses, with the same arguments,
        // so both images are laid out alike and their pixels can be compared directly.
        CPageSink sink(&expected, 0, false);
        ASSERT_EQ(StreamPngFile((dir / "ref.png").c_str(), &sink), ReadProblem::None);
        // The widths must agree before the pixels are compared, because the row length handed to
        // SamePicture, three bytes a pixel, is taken from the reference alone.
        ASSERT_EQ(expected.GetSize().cx, image.GetSize().cx);
        EXPECT_TRUE(SamePicture(PicturePixels(expected), PicturePixels(image), 3 * expected.GetSize().cx));
    }
}

TEST(HeifCanvas, ACanvasLargerThanItsStoredSizeIsAdmittedAtTheSizeItDeclares)
{
    ASSERT_FALSE(Tiles()[0].data.empty()) << "libheif cannot encode HEVC here";
    // What decoding a canvas of 8-bit samples costs a pixel: two copies of
    // three planes and the three bytes handed over; then the file, a row,
    // 4 MiB, the descriptor itself, read whole, and the four tiles of 64 x 64
    // decoded at once beside it (two copies of three planes each).
    auto memory = [](uint64_t width, uint64_t height, size_t fileBytes, uint64_t descriptor) {
        // The 9 is 2 x 3 + 3 and the 6 is 2 x 3. A 1000 x 1000 grid needs 9,000,000 + 3,000 +
        // 4,194,304 + 8 + 98,304 = 13,295,616 bytes and the file's own length. The sides are
        // 64-bit because the product for 20000 x 20000 is 3,600,000,000, past what an int holds.
        return width * height * 9 + fileBytes + 3 * width + (4 << 20) + descriptor + 4 * kTileW * kTileH * 6;
    };
    // The table can only name the kind of limit: the figure itself includes the length of the
    // file, which is known once the case's file is built.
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
             // A box with a 64-bit size carries eight more bytes between its type and its
             // contents. A reader that took only the 32-bit size would look for the grid at the
             // wrong place and miss its canvas.
             HeifDerivedShape s = Grid(20000, 20000);
             s.largeMeta = true;
             return s;
         }(),
         ReadLimits::kDefaultMaxPixels, kDefault, ReadProblem::TooManyPixels, 400'000'000},
        {"the identity of a grid declaring 20000 x 20000",
         [] {
             // An identity item has no canvas size in a descriptor of its own, so the size has to
             // be found by following it to the grid it is made from.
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
        // An overlay's descriptor has 2 bytes of version and flags, 8 of background colour, two
        // 16-bit sides and a pair of 16-bit offsets for each of the four tiles: 30 bytes. A grid's
        // has version, flags, rows, columns and two 16-bit sides: 8 bytes. Both counts hold for
        // the narrow fields used in this table, and wide fields would need others.
        const uint64_t descriptor = c.shape.overlay ? 2 + 8 + 4 + 4 * 4 : 8;
        const uint64_t needed = memory(c.shape.width, c.shape.height, file.size(), descriptor);
        ReadLimits limits;
        limits.maxPixels = c.maxPixels;
        // A case marked kDefault keeps the limit ReadLimits starts with. That is how the grid of
        // 400,000,000 pixels, let through by its pixel limit, still fails on the 3.6 billion bytes
        // and more it would take.
        if (c.maxMemory != kDefault)
            limits.maxMemory = c.maxMemory == kExact ? needed : needed - 1;
        CImage image;
        ReadReport report;
        // This expectation and those below do not stop the loop, so one wrong answer still shows
        // what the report said and the other cases still run.
        EXPECT_EQ(Read(dir / "g.heic", &image, limits, &report), c.problem) << report.detail;
        // The declared size is reported on refusal as well as on success, so the user can be told
        // which size was turned down.
        EXPECT_EQ(report.width, int(c.shape.width));
        EXPECT_EQ(report.height, int(c.shape.height));
        if (c.problem == ReadProblem::TooManyPixels) {
            EXPECT_EQ(report.amount, c.pixels);
        } else if (c.problem == ReadProblem::TooMuchMemory) {
            // The amount is what the read would need, not the limit it met. Comparing it with the
            // formula catches a changed cost even where the default limit refused the picture
            // anyway.
            EXPECT_EQ(report.amount, needed);
        }
        // A refused picture must leave the image uncreated: the refusal comes before the sink is
        // given a picture to make.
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
    // Three of these descriptors end too early. The 6 bytes hold version, flags, rows, columns and
    // a width of 80, but no height. The 8 bytes set the flag for 32-bit sides, which need 12. The
    // overlay's 13 bytes hold 2 + 8 + 2 and then half of a 16-bit height. The fourth is whole, but
    // a shift of 4 puts the last half of its 8 bytes outside idat.
    const std::string unreadable = "a grid or overlay whose canvas size cannot be read";
    struct Case {
        const char* name;
        HeifDerivedShape shape;
        // The limit of a side is tested apart from the budgets: 32768 x 9 is only 294,912 pixels
        // and is still refused. For 60000 x 60000, past the default pixel limit as well, the side
        // is the reason that must be given.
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
        // The detail is compared word for word, since it is what separates the several ways of
        // being damaged or unsupported that share one ReadProblem.
        EXPECT_EQ(report.detail, c.detail);
        EXPECT_FALSE(image.IsCreated());
    }
    // A canvas a pixel short of libheif's side is libheif's to make.
    TempDir dir;
    // 32767 still fits the descriptor's 16-bit field, and 32767 x 128 is 4,194,176 pixels, within
    // the default limits. So the only thing tried here is that the limit of a side refuses from
    // 32768 on and not one sooner.
    WriteBytes(dir / "g.heic", BuildHeifDerived(Grid(32767, 128), Tiles()));
    CImage image;
    ReadReport report;
    EXPECT_EQ(Read(dir / "g.heic", &image, {}, &report), ReadProblem::None) << report.detail;
    EXPECT_EQ(image.GetSize().cx, 32767);
    EXPECT_EQ(image.GetSize().cy, 128);
}

TEST(HeifCanvas, EveryMetaBoxAndItemEntryOfTheFileIsMeasured)
{
    ASSERT_FALSE(Tiles()[0].data.empty()) << "libheif cannot encode HEVC here";
    // libheif takes the last 'meta' box it reads before one it cannot: a
    // plain picture's box before a giant grid's, or a box of nothing after
    // it, leaves the grid's to decode.
    const std::vector<uint8_t> plain = EncodeHeif({int(kTileW), int(kTileH), false, false, false, 50}, EncoderSample);
    // This has to come before the search: in an empty file there is no box to step back from.
    ASSERT_FALSE(plain.empty());
    const char* tag = "meta";
    // A box begins with four bytes of size and then its type, so the start lies 4 bytes before the
    // tag found.
    const auto meta = std::search(plain.begin(), plain.end(), tag, tag + 4) - 4;
    // The size is big-endian and counts its own eight bytes of header, so meta to meta + size is
    // the whole box, ready to be put into another file as it is.
    const uint32_t size = uint32_t(meta[0]) << 24 | uint32_t(meta[1]) << 16 | uint32_t(meta[2]) << 8 | meta[3];
    HeifDerivedShape before = Grid(20000, 20000);
    before.leading.assign(meta, meta + size);
    std::vector<uint8_t> after = BuildHeifDerived(Grid(20000, 20000), Tiles());
    // The appended box is 16 bytes long: eight of header, four of version and flags, and four more
    // where a child box would need at least eight for its own header. It is a complete box from
    // outside and unreadable within.
    after.insert(after.end(), {0, 0, 0, 16, 'm', 'e', 't', 'a', 0, 0, 0, 0, 0, 0, 0, 9});
    // libheif reads every item entry, whatever count comes before them: one
    // before the four tiles and the grid.
    std::vector<uint8_t> counted = BuildHeifDerived(Grid(20000, 20000), Tiles());
    const char* entries = "iinf";
    const auto iinf = std::search(counted.begin(), counted.end(), entries, entries + 4);
    ASSERT_NE(iinf, counted.end());
    // After the tag come four bytes of version and flags and then a 16-bit count, at offsets 8 and
    // 9 from the tag. The count becomes 1 while the entries after it stay, so a reader that
    // trusted it would stop before it reached the grid's entry.
    iinf[8] = 0;
    iinf[9] = 1;
    for (const auto& file : {BuildHeifDerived(before, Tiles()), after, counted}) {
        TempDir dir;
        WriteBytes(dir / "two.heic", file);
        CImage image;
        ReadReport report;
        EXPECT_EQ(Read(dir / "two.heic", &image, {}, &report), ReadProblem::TooManyPixels) << report.detail;
        // The amount shows which picture was measured: 20000 x 20000 is the grid's, while the
        // plain picture would have given 64 x 64 = 4096.
        EXPECT_EQ(report.amount, 400'000'000u);
    }
}

namespace {

// A picture coded at side x side whose file says 64 x 64.
std::vector<uint8_t> CodedLargerThanStored(int side, bool av1)
{
    // Each channel has one value over the whole picture (0, 60, 120), as only the coded size
    // matters to these tests.
    const auto file = EncodeHeif({side, side, false, av1, false, 10}, [](int, int, int c) { return c * 60u; });
    // An empty result, from an encoder that cannot make this kind, is passed on untouched so the
    // caller can report it.
    return file.empty() ? file : StoredAs(file, 64, 64);
}

// Where the sequence parameter set of the 'hvcC' box at `box` lies, after
// 22 bytes of settings: its offset and length, or nothing.
std::pair<size_t, size_t> SpsAt(const std::vector<uint8_t>& bytes, size_t box)
{
    // The 8 is the box's own header. The byte after the settings counts the arrays of parameter
    // sets. Every read here goes through at(), so a box cut short throws instead of reading past
    // the bytes.
    size_t at = box + 8 + 22;
    const size_t arrays = bytes.at(at++);
    for (size_t a = 0; a < arrays; ++a) {
        // An array opens with a byte for its kind and a 16-bit big-endian count of units, three
        // bytes in all. The kind byte is passed over, because each unit is judged by its own
        // header.
        const size_t count = size_t(bytes.at(at + 1)) << 8 | bytes.at(at + 2);
        at += 3;
        for (size_t i = 0; i < count; ++i) {
            const size_t length = size_t(bytes.at(at)) << 8 | bytes.at(at + 1);
            // The unit starts after its 16-bit length. The kind of an HEVC unit is the six bits
            // below the top one of its first byte, and 33 is a sequence parameter set: 0x42 >> 1 =
            // 33. The offset returned is that of the unit itself, past its length.
            if ((bytes.at(at + 2) >> 1) == 33)
                return {at + 2, length};
            at += 2 + length;
        }
    }
    return {0, 0};
}

std::vector<uint8_t> SpsOf(const HeifTile& tile)
{
    // The tile keeps the box with its header, so the box lies at offset 0. When no parameter set
    // is found the pair is (0, 0) and the result an empty vector, which the caller checks for.
    const auto [at, length] = SpsAt(tile.hvcC, 0);
    return {tile.hvcC.begin() + ptrdiff_t(at), tile.hvcC.begin() + ptrdiff_t(at + length)};
}

// A 64 x 64 picture whose alpha's parameter set says 4096 x 4096 (made by
// hand, no sub-layers, zeros after it to the length of the one it
// replaces): the alpha's is the last 'hvcC' the encoder writes.
std::vector<uint8_t> AlphaCodedLarger()
{
    std::vector<uint8_t> file = EncodeHeif({64, 64, true, false, false, 50}, EncoderSample);
    const char* tag = "hvcC";
    size_t last = 0;
    // Each match overwrites the one before, so the last box wins. Stepping on by one byte keeps
    // the search from finding the same tag again, and the 4 taken off leads back to the size
    // field, where SpsAt expects the box to start. A result of 0 means that none was found.
    for (auto at = file.begin(); (at = std::search(at, file.end(), tag, tag + 4)) != file.end(); ++at)
        last = size_t(at - file.begin()) - 4;
    if (file.empty() || last == 0)
        return {};
    const std::vector<uint8_t> sps = {0x42, 0x01, 0x01, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03,
                                      0x00, 0x00, 0x03, 0x00, 0x00, 0x5A, 0xA0, 0x00, 0x80, 0x08, 0x00, 0x40, 0x05};
    const auto [at, length] = SpsAt(file, last);
    // The new set must fit in the place of the old one. Since the length stays, no box size, unit
    // length or item offset elsewhere in the file has to change.
    if (length < sps.size())
        return {};
    std::fill_n(file.begin() + ptrdiff_t(at), length, 0);
    std::copy(sps.begin(), sps.end(), file.begin() + ptrdiff_t(at));
    return file;
}

// An AV1 tile whose data's sequence header is padding, which the decoder
// passes over, and whose 'av1C' carries it instead.
HeifTile HeaderInAv1C(const std::vector<uint8_t>& file)
{
    HeifTile tile = HeifTileOf(file, 64, 64);
    auto at = tile.data.begin();
    // The box must be 8 bytes of header and 4 of settings, with no units in it yet. The data must
    // open with an empty temporal delimiter (0x12 and a size of 0) and then a sequence header
    // (0x0A). The length is tested before the bytes are read, and the condition itself moves the
    // iterator on to the sequence header, where the lines below need it.
    if (tile.hvcC.size() != 12 || tile.data.size() < 4 || *at != 0x12 || *(at += 2) != 0x0A)
        return {};
    const size_t length = 2 + at[1];  // its header, a size of one byte, and that many
    // The header is copied before its first byte in the data is overwritten with the padding kind,
    // 15 << 3 | 2. In the other order av1C would receive the padding.
    tile.hvcC.insert(tile.hvcC.end(), at, at + ptrdiff_t(length));
    // Only the lowest byte of the box's size is written. That is enough because a size of one byte
    // is at most 127, which makes the box at most 12 + 2 + 127 = 141 bytes.
    tile.hvcC[3] = uint8_t(tile.hvcC.size());
    *at = 15 << 3 | 2;
    return tile;
}

}  // namespace

TEST(HeifCanvas, ACodedPictureIsAdmittedAtTheSizeItsOwnStreamDeclares)
{
    constexpr int kSide = 4096, kAv1Side = 512;
    const std::vector<uint8_t> hevc = CodedLargerThanStored(kSide, false);
    ASSERT_FALSE(hevc.empty()) << "libheif cannot encode HEVC here";
    // A grid of one tile with a 64 x 64 canvas: nothing in its descriptor or the stored sizes
    // hints at the larger stream, so only the tile's own data can give it away.
    HeifDerivedShape grid;
    grid.width = grid.height = 64;
    const std::vector<uint8_t> tiled = BuildHeifDerived(grid, {HeifTileOf(hevc, 64, 64)});
    const std::vector<uint8_t> av1 = CodedLargerThanStored(kAv1Side, true);
    // A 64 x 64 tile whose data begins with the large picture's parameter set.
    HeifTile inBand = Tiles()[0];
    const std::vector<uint8_t> sps = SpsOf(HeifTileOf(hevc, 64, 64));
    ASSERT_FALSE(sps.empty());
    const uint32_t length = uint32_t(sps.size());
    // Units in a tile's data each follow a four-byte big-endian length, so the parameter set needs
    // one of its own. Put in front of the first unit, it comes before the slices, while the tile's
    // hvcC still declares 64 x 64.
    std::vector<uint8_t> data = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    data.insert(data.end(), sps.begin(), sps.end());
    inBand.data.insert(inBand.data.begin(), data.begin(), data.end());
    const std::vector<uint8_t> inData = BuildHeifDerived(grid, {inBand});
    const std::vector<uint8_t> alphaLarger = AlphaCodedLarger();
    HeifDerivedShape av1Grid = grid;
    av1Grid.av1 = true;
    const HeifTile av1Tile = HeaderInAv1C(av1);
    // An empty tile gives an empty file, which fails its own case in the loop and leaves the
    // others to run.
    const std::vector<uint8_t> inAv1C = av1Tile.data.empty() ? av1Tile.data : BuildHeifDerived(av1Grid, {av1Tile});
    // libheif decodes the alpha of whatever it decodes (a tile, an alpha),
    // and what an alpha that is an identity is of.
    const HeifTile larger = HeifTileOf(hevc, 64, 64);
    HeifDerivedShape alphaOfTile = grid;
    // The first number is the item an alpha belongs to. With one tile, the tile is item 1, the
    // grid 2, and the alphas count from 3. So {3, larger} further down is the alpha of the first
    // alpha, and {2, {}, 4} is an alpha of the grid that is the identity of item 4, the larger
    // picture, itself the alpha of nothing (0).
    alphaOfTile.alphas = {{1, larger}};
    const std::vector<uint8_t> tileAlphaLarger = BuildHeifDerived(alphaOfTile, {Tiles()[0]});
    HeifDerivedShape alphaOfAlpha = grid;
    alphaOfAlpha.alphas = {{2, Tiles()[1]}, {3, larger}};
    const std::vector<uint8_t> alphaAlphaLarger = BuildHeifDerived(alphaOfAlpha, {Tiles()[0]});
    HeifDerivedShape identityAlpha = grid;
    identityAlpha.alphas = {{2, {}, 4}, {0, larger}};
    const std::vector<uint8_t> identityAlphaLarger = BuildHeifDerived(identityAlpha, {Tiles()[0]});
    struct Case {
        const char* name;
        // This is a reference on purpose: the loop tells some cases apart by the address of their
        // file. A copy here would give each case an address of its own, and those comparisons
        // would no longer match.
        const std::vector<uint8_t>& file;
        int side;
    } cases[] = {
        {"an HEVC picture stored as 64 x 64", hevc, kSide},
        {"the tile of a 64 x 64 grid, stored as 64 x 64", tiled, kSide},
        {"an AV1 picture stored as 64 x 64", av1, kAv1Side},
        {"a tile whose data declares it larger", inData, kSide},
        {"a 64 x 64 picture whose alpha's stream declares it larger", alphaLarger, kSide},
        {"an AV1 tile whose size is in its av1C alone", inAv1C, kAv1Side},
        {"a 64 x 64 tile whose alpha's stream declares it larger", tileAlphaLarger, kSide},
        {"a 64 x 64 grid whose alpha's alpha declares it larger", alphaAlphaLarger, kSide},
        {"a 64 x 64 grid whose alpha is the identity of a larger picture", identityAlphaLarger, kSide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file.empty()) {
            ADD_FAILURE() << "libheif cannot encode it here";
            continue;
        }
        TempDir dir;
        WriteBytes(dir / "p.heic", c.file);
        const unsigned long long pixels = static_cast<unsigned long long>(c.side) * c.side;
        // The two limits lie on both sides of the border: for a side of 4096 they are 16,777,215,
        // which must refuse, and 16,777,216, which must admit.
        for (const unsigned long long maxPixels : {pixels - 1, pixels}) {
            ReadLimits limits;
            limits.maxPixels = maxPixels;
            CImage image;
            ReadReport report;
            const ReadProblem problem = Read(dir / "p.heic", &image, limits, &report);
            if (maxPixels < pixels) {
                EXPECT_EQ(problem, ReadProblem::TooManyPixels) << report.detail;
                EXPECT_EQ(report.amount, pixels);
                // The size reported is the stream's, not the 64 x 64 that the file states.
                EXPECT_EQ(report.width, c.side);
                EXPECT_EQ(report.height, c.side);
            } else if (&c.file != &inData && &c.file != &alphaLarger && &c.file != &tileAlphaLarger &&
                       &c.file != &alphaAlphaLarger && &c.file != &identityAlphaLarger) {
                // Their slices are not of that size: only their admission is known.
                EXPECT_EQ(problem, ReadProblem::None) << report.detail;
            }
        }
    }
}

TEST(HeifCanvas, ACodedPictureWhoseStreamDeclaresNoSizeIsRefusedAsDamaged)
{
    // Both sides are multiples of 64, so the encoder writes a plain coded picture and not a grid,
    // and the file has a single stream to spoil.
    std::vector<uint8_t> file = EncodeHeif({64, 64, false, false, false, 50}, EncoderSample);
    ASSERT_FALSE(file.empty()) << "libheif cannot encode HEVC here";
    // The sequence parameter set's header in 'hvcC' turned to another kind's.
    const char* hvcC = "hvcC";
    const auto box = std::search(file.begin(), file.end(), hvcC, hvcC + 4);
    ASSERT_NE(box, file.end());
    // 0x42 is the first byte of a sequence parameter set's header (kind 33), and 0x4E gives kind
    // 39, so a reader looking for kind 33 finds none. The file still states 64 x 64, but that must
    // not be used in place of the size the stream fails to give.
    const auto sps = std::find(box, file.end(), uint8_t{0x42});
    ASSERT_NE(sps, file.end());
    *sps = 0x4E;
    TempDir dir;
    WriteBytes(dir / "p.heic", file);
    CImage image;
    ReadReport report;
    EXPECT_EQ(Read(dir / "p.heic", &image, {}, &report), ReadProblem::Damaged);
    EXPECT_EQ(report.detail, "a coded picture whose stream size cannot be read");
    EXPECT_FALSE(image.IsCreated());
}
