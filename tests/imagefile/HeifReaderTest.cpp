// A HEIF or AVIF file reaches the sink as exactly the pixels libheif's own
// heif-convert decodes, turned, mirrored and cropped as the file says, once
// (its Exif block never turns it again), transparency over white as the
// PNG reader puts it; a file declaring a giant picture or cut short is
// refused with its reason.
#include "imagefile/HeifFile.h"
#include "imagefile/HeifLibrary.h"
#include "imagefile/PictureSink.h"
#include "imagefile/PngFile.h"
#include "support/HeifFixtures.h"
#include "support/JpegFixtures.h"
#include "support/LibraryTools.h"
#include "support/PageSink.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Both sides are odd, so halved colour planes have to be rounded up at the right and bottom edges,
// and they differ, so a quarter turn shows in the width.
constexpr int kW = 37, kH = 23;

ReadProblem Read(const std::string& path, CImage* pImage, bool bStored = false, const ReadLimits& limits = {},
                 ReadReport* pReport = nullptr)
{
    // Both sinks are made over the same image, but only the chosen one is handed to the reader.
    // The cast gives the two arms of the conditional one type, since the sinks are different
    // classes.
    CPictureSink upright(pImage);
    CPageSink stored(pImage, 0, false);
    return StreamHeifFile(path.c_str(), bStored ? static_cast<IRowSink*>(&stored) : &upright, limits, pReport);
}

// What heif-convert makes of the file, read as stored: its PNG carries the
// HEIF's Exif block, while its pixels are already upright.
void ExpectAsHeifConvertDecodes(const TempDir& dir, const std::vector<uint8_t>& file, const CImage& image)
{
    // The helper writes the bytes itself, so heif-convert is sure to decode the same file the
    // image was read from. Its assertions return from this helper only: the calling test goes on
    // after a failure.
    WriteBytes(dir / "p.heic", file);
    ASSERT_TRUE(RunTool("heif-convert '" + dir / "p.heic" + "' '" + dir / "ref.png" + "'"));
    CImage expected;
    CPageSink sink(&expected, 0, false);
    ASSERT_EQ(StreamPngFile((dir / "ref.png").c_str(), &sink), ReadProblem::None);
    // Both sides are compared first, because the pixels are compared with a row length taken from
    // the reference, 3 x 37 = 111 bytes for an unturned picture.
    ASSERT_EQ(image.GetSize().cx, expected.GetSize().cx);
    ASSERT_EQ(image.GetSize().cy, expected.GetSize().cy);
    EXPECT_TRUE(SamePicture(PicturePixels(expected), PicturePixels(image), 3 * expected.GetSize().cx));
}

}  // namespace

TEST(HeifReader, PixelsAreWhatHeifConvertDecodes)
{
    ASSERT_TRUE(HasTool("heif-convert")) << "heif-convert is missing (package libheif-examples)";
    struct Case {
        const char* name;
        // The short rows give width, height, alpha, AV1, lossless and quality in that order. The
        // rows with named fields set only what the case is about and leave the rest, often the
        // size too, at HeifShape's defaults.
        HeifShape shape;
    } cases[] = {
        {"HEVC", {kW, kH, false, false, false, 60}},
        {"HEVC, lossless 4:4:4", {kW, kH, false, false, true}},
        {"HEVC with alpha", {kW, kH, true, false, false, 60}},
        {"AV1", {kW, kH, false, true, false, 60}},
        {"AV1 with alpha", {kW, kH, true, true, false, 60}},
        {"HEVC of an even size", {40, 24, false, false, false, 90}},
        // Every form of the planes, range and matrix libheif turns into
        // RGB, with and without alpha, turned and mirrored.
        {"4:2:0, BT.601 full range", {.quality = 40, .chroma = "420", .matrix = 6}},
        {"4:2:0, BT.601 limited range", {.quality = 40, .chroma = "420", .matrix = 6, .fullRange = false}},
        {"4:2:0, BT.709", {.quality = 40, .chroma = "420", .matrix = 1}},
        {"4:2:0, BT.709 limited range, alpha",
         {.alpha = true, .quality = 40, .chroma = "420", .matrix = 1, .fullRange = false}},
        {"4:2:0, alpha", {.alpha = true, .quality = 40, .chroma = "420", .matrix = 6}},
        {"4:2:0, unspecified matrix", {.quality = 40, .chroma = "420", .matrix = 2}},
        {"4:2:0, BT.2020", {.quality = 40, .chroma = "420", .matrix = 9}},
        {"4:2:0, no colour profile", {.quality = 40, .chroma = "420"}},
        {"4:2:0 of an even size", {.width = 40, .height = 24, .quality = 40, .chroma = "420", .matrix = 5}},
        {"4:2:2", {.quality = 40, .chroma = "422", .matrix = 6}},
        {"4:2:2, limited range, alpha",
         {.alpha = true, .quality = 40, .chroma = "422", .matrix = 5, .fullRange = false}},
        {"4:4:4, BT.709 limited range", {.quality = 40, .chroma = "444", .matrix = 1, .fullRange = false}},
        {"4:4:4, alpha", {.alpha = true, .quality = 40, .chroma = "444", .matrix = 6}},
        {"gray", {.quality = 40, .gray = true}},
        {"gray, limited range, alpha", {.alpha = true, .quality = 40, .gray = true, .matrix = 6, .fullRange = false}},
        {"AV1, limited range", {.av1 = true, .quality = 40, .matrix = 6, .fullRange = false}},
        {"AV1 4:4:4 with alpha", {.alpha = true, .av1 = true, .quality = 40, .chroma = "444", .matrix = 1}},
        {"premultiplied alpha", {.alpha = true, .quality = 40, .chroma = "420", .matrix = 6, .premultiplied = true}},
        {"identity matrix, lossless", {.lossless = true, .chroma = "444", .matrix = 0}},
        {"YCgCo matrix", {.quality = 40, .chroma = "420", .matrix = 8}},
        {"turned 4:2:0 with alpha", {.alpha = true, .quality = 40, .orientation = 6, .chroma = "420", .matrix = 6}},
        {"mirrored 4:2:0, limited range",
         {.quality = 40, .orientation = 2, .chroma = "420", .matrix = 6, .fullRange = false}},
        {"turned half round 4:2:2", {.quality = 40, .orientation = 3, .chroma = "422", .matrix = 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string error;
        // The encoder's own words go into the failure, since a libheif built without one of the
        // codecs or forms in the table fails here and not in the reader.
        const std::vector<uint8_t> file = EncodeHeif(c.shape, EncoderSample, &error);
        ASSERT_FALSE(file.empty()) << "libheif cannot encode it here: " << error;
        WriteBytes(dir / "p.heic", file);
        CImage image;
        ReadReport report;
        ASSERT_EQ(Read(dir / "p.heic", &image, false, {}, &report), ReadProblem::None) << report.detail;
        // Orientations 5 to 8 exchange the sides: turned by 6, a 37 x 23 picture is 23 wide, while
        // 2 and 3 keep 37. The height is checked against heif-convert's in the call below.
        EXPECT_EQ(image.GetSize().cx, c.shape.orientation >= 5 ? c.shape.height : c.shape.width);
        ExpectAsHeifConvertDecodes(dir, file, image);
    }
}

TEST(HeifReader, APictureDeeperThanEightBitsIsReadAsLibheifTurnsItToEight)
{
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "10-bit with alpha" : "10-bit");
        TempDir dir;
        std::string error;
        // This picture is checked against the sample it was encoded from, not against
        // heif-convert, so the test needs no tool.
        const std::vector<uint8_t> file =
            EncodeHeif({.alpha = alpha, .quality = 90, .chroma = "420", .bits = 10}, EncoderSample, &error);
        ASSERT_FALSE(file.empty()) << "libheif cannot encode it here: " << error;
        WriteBytes(dir / "deep.heic", file);
        CImage image;
        ReadReport report;
        ASSERT_EQ(Read(dir / "deep.heic", &image, false, {}, &report), ReadProblem::None) << report.detail;
        EXPECT_EQ(image.GetSize().cx, kW);
        // The top left pixel as given (blue 30, red 0 of 255) within a
        // lossy coder's step; given no opacity, the white under it.
        const BYTE* pixel = image.GetPixelPtr(0, 0);
        // Pixels are stored blue first, so index 0 is blue and index 2 red. With alpha, this
        // corner has no opacity and must come out as pure white, 255 in both, whatever colour lies
        // under it.
        EXPECT_NEAR(pixel[0], alpha ? 255 : 30, 6);
        EXPECT_NEAR(pixel[2], alpha ? 255 : 0, 6);
    }
}

TEST(HeifReader, TheFilesTurnIsAppliedOnceAndLeftUndoneWhenTakenAsStored)
{
    ASSERT_TRUE(HasTool("heif-convert")) << "heif-convert is missing (package libheif-examples)";
    TempDir dir;
    // The last flag makes the coding lossless. The pixels of this file are compared below with
    // those of other encodings of the same samples, and a lossy coder could make them differ for
    // reasons that have nothing to do with turning.
    HeifShape plain{kW, kH, false, false, true};
    const std::vector<uint8_t> stored = EncodeHeif(plain, EncoderSample);
    CImage asStored;
    // Nothing has been written at this path yet, so the read must say the file cannot be opened.
    // The same image then takes the real read below.
    ASSERT_EQ(Read(dir / "x", &asStored), ReadProblem::CannotOpen);
    WriteBytes(dir / "plain.heic", stored);
    // This file carries no turn, so its upright pixels are also its stored ones and can serve as
    // the reference for every orientation.
    ASSERT_EQ(Read(dir / "plain.heic", &asStored), ReadProblem::None);
    for (const int orientation : {2, 3, 6, 8}) {
        // The Exif block repeats the turn the file already declares. Applied twice, 2 and 3 would
        // undo themselves and 6 would become a half turn, 37 wide instead of 23, so a second turn
        // cannot pass unseen.
        for (const bool exif : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + (exif ? ", said again in Exif" : ""));
            HeifShape shape = plain;
            shape.orientation = orientation;
            if (exif)
                shape.exif = ExifTiff(orientation);
            const std::vector<uint8_t> file = EncodeHeif(shape, EncoderSample);
            ASSERT_FALSE(file.empty());
            WriteBytes(dir / "o.heic", file);
            CImage turned, untouched;
            ReadReport report;
            ASSERT_EQ(Read(dir / "o.heic", &turned, false, {}, &report), ReadProblem::None) << report.detail;
            const bool sideways = orientation >= 5;
            EXPECT_EQ(turned.GetSize().cx, sideways ? kH : kW);
            EXPECT_EQ(report.orientation, 1) << "libheif turned it: the sink is not asked again";
            ExpectAsHeifConvertDecodes(dir, file, turned);
            // Taken as stored, the same file must give the pixels of the plain one, whatever
            // orientation it declares.
            ASSERT_EQ(Read(dir / "o.heic", &untouched, true), ReadProblem::None);
            EXPECT_TRUE(SamePicture(PicturePixels(asStored), PicturePixels(untouched), 3 * kW));
        }
    }
}

TEST(HeifReader, AGiantDeclaredPictureIsRefusedBeforeItIsDecoded)
{
    TempDir dir;
    const std::vector<uint8_t> file = EncodeHeif({kW, kH, false, false, false, 50}, EncoderSample);
    ASSERT_FALSE(file.empty());
    // Only the size the file states is changed. The coded picture stays as small as it was, so it
    // takes the declared size alone to bring about the refusals below.
    auto declaring = [&](uint32_t width, uint32_t height) { return StoredAs(file, width, height); };
    struct Case {
        const char* name;
        uint32_t width, height;
        // The amount expected is in the unit of the limit that was passed, pixels or bytes, and 0
        // where the refusal is for libheif's limit of a side. The memory case needs 9,000,000 +
        // 3,000 + 4,194,304 + 8 + 24,576 = 13,221,888 bytes and the length of the file, and is
        // allowed one byte less.
        unsigned long long maxPixels, maxMemory;
        ReadProblem problem;
        unsigned long long amount;
    } cases[] = {
        // Past libheif's own limit of a side, whatever the budgets allow.
        {"60000 x 60000", 60000, 60000, ReadLimits::kDefaultMaxPixels, ReadLimits::kDefaultMaxMemory,
         ReadProblem::Unsupported, 0},
        {"60000 x 60000 under a larger pixel limit", 60000, 60000, 4'000'000'000ULL, 64ULL << 30,
         ReadProblem::Unsupported, 0},
        {"32769 x 9", 32769, 9, ReadLimits::kDefaultMaxPixels, ReadLimits::kDefaultMaxMemory, ReadProblem::Unsupported,
         0},
        {"20000 x 20000", 20000, 20000, ReadLimits::kDefaultMaxPixels, ReadLimits::kDefaultMaxMemory,
         ReadProblem::TooManyPixels, 400'000'000},
        {"a pixel over the limit", 1000, 1000, 999'999, ReadLimits::kDefaultMaxMemory, ReadProblem::TooManyPixels,
         1'000'000},
        // Each pixel: two copies of three 8-bit planes and the three bytes
        // handed over; then the file, a row and 4 MiB, and the 8 bytes of
        // the grid of one tile libheif's encoder makes of a picture whose
        // sides are not multiples of 64, read whole; and its tile, coded at
        // 64 x 64, decoded beside it (two copies of three planes).
        {"a byte over the memory limit", 1000, 1000, ReadLimits::kDefaultMaxPixels,
         9'000'000 + file.size() + 3'000 + (4 << 20) + 8 + 64 * 64 * 6 - 1, ReadProblem::TooMuchMemory,
         9'000'000 + file.size() + 3'000 + (4 << 20) + 8 + 64 * 64 * 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "giant.heic", declaring(c.width, c.height));
        ReadLimits limits;
        limits.maxPixels = c.maxPixels;
        limits.maxMemory = c.maxMemory;
        CImage image;
        ReadReport report;
        EXPECT_EQ(Read(dir / "giant.heic", &image, false, limits, &report), c.problem) << report.detail;
        EXPECT_EQ(report.amount, c.amount);
        // A side past libheif's limit is told in words, the same for every such size. A refusal
        // for a budget is told in numbers, so there the report must carry the declared width.
        if (c.problem == ReadProblem::Unsupported)
            EXPECT_EQ(report.detail, "sizes past libheif's limits (32768 pixels a side)");
        else
            EXPECT_EQ(report.width, int(c.width));
        EXPECT_FALSE(image.IsCreated());
    }
}

TEST(HeifReader, AFileCutShortOrNotHeifIsRefusedWithItsReason)
{
    TempDir dir;
    const std::vector<uint8_t> file = EncodeHeif({kW, kH, false, false, false, 50}, EncoderSample);
    // This makes the cut at 300 bytes a real one and keeps the unsigned subtraction of 100 below
    // from wrapping round.
    ASSERT_GT(file.size(), 300u);
    // The cuts run from a single missing byte to most of the file, and even the smallest must
    // count as damage, not give a picture with a spoilt end.
    for (const size_t length : {file.size() - 1, file.size() - 100, size_t{300}}) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        WriteBytes(dir / "cut.heic", {file.begin(), file.begin() + ptrdiff_t(length)});
        CImage image;
        ReadReport report;
        EXPECT_EQ(Read(dir / "cut.heic", &image, false, {}, &report), ReadProblem::Damaged);
        // Only the presence of a reason is asked for, as its words may depend on where the cut
        // falls.
        EXPECT_FALSE(report.detail.empty());
        EXPECT_FALSE(image.IsCreated());
    }
    // A picture of a kind libheif does not know (its item type renamed) has
    // no known bit depth: it is not read, nor decoded at whatever size its
    // data says.
    std::vector<uint8_t> unknown = file;
    const char* hvc1 = "hvc1";
    // The new name is as long as the old, so every box size and offset in the file still holds and
    // the kind of the item is all that changes.
    std::copy_n("vvc1", 4, std::search(unknown.begin(), unknown.end(), hvc1, hvc1 + 4));
    WriteBytes(dir / "unknown.heic", unknown);
    {
        CImage image;
        ReadReport report;
        EXPECT_EQ(Read(dir / "unknown.heic", &image, false, {}, &report), ReadProblem::Unsupported);
        EXPECT_EQ(report.detail, "a picture of no known bit depth");
    }
    // An ISO file of another kind (an MP4 video) holds no HEIF.
    std::vector<uint8_t> video = file;
    // The major brand lies at offset 8, after the box's size and type. The compatible brands start
    // at 16, after four bytes of minor version, and the loop renames the two at 16 and 20. All the
    // boxes after them are still those of a HEIF file, so the brands alone must decide.
    std::memcpy(video.data() + 8, "isom", 4);
    for (size_t at = 16; at + 4 <= 24; at += 4)
        std::memcpy(video.data() + at, "mp41", 4);
    WriteBytes(dir / "video.heic", video);
    CImage image;
    ReadReport report;
    EXPECT_EQ(Read(dir / "video.heic", &image, false, {}, &report), ReadProblem::NotThisFormat);
}

TEST(HeifReader, BrandsTellHeifFromAvif)
{
    auto head = [](const char* major, std::vector<const char*> compatible) {
        // An 'ftyp' box has 16 bytes before its compatible brands: size, type, major brand and
        // minor version, four each. With two brands the size is 16 + 2 x 4 = 24, which fits the
        // one byte written here.
        std::vector<unsigned char> b = {0,   0,   0,   static_cast<unsigned char>(16 + 4 * compatible.size()),
                                        'f', 't', 'y', 'p'};
        b.insert(b.end(), major, major + 4);
        b.insert(b.end(), 4, 0);
        for (const char* brand : compatible)
            b.insert(b.end(), brand, brand + 4);
        return b;
    };
    struct Case {
        std::vector<unsigned char> bytes;
        // Brands such as mif1 and msf1 are shared by both formats and do not settle it: mif1 with
        // heic is HEIF, mif1 with avif is AVIF. No case expects both answers to be true.
        bool heif, avif;
    } cases[] = {
        {head("heic", {"mif1", "heic"}), true, false},
        {head("mif1", {"heic"}), true, false},
        {head("msf1", {"hevc"}), true, false},
        {head("heix", {}), true, false},
        {head("avif", {"mif1", "miaf"}), false, true},
        {head("mif1", {"avif"}), false, true},
        {head("avis", {"msf1"}), false, true},
        {head("isom", {"mp41", "iso2"}), false, false},
        {head("mp41", {}), false, false},
    };
    for (const Case& c : cases) {
        // The label is the major brand, bytes 8 to 11. Two cases share mif1, so the label alone
        // does not always name the row.
        const std::string brand(c.bytes.begin() + 8, c.bytes.begin() + 12);
        EXPECT_EQ(HoldsHeif(c.bytes.data(), c.bytes.size()), c.heif) << brand;
        EXPECT_EQ(HoldsAvif(c.bytes.data(), c.bytes.size()), c.avif) << brand;
    }
    // A compatible brand past the box's end is another box's bytes.
    std::vector<unsigned char> shortBox = head("isom", {"heic"});
    // The box now says 16 bytes, which ends it just before the heic brand at offset 16. All 20
    // bytes are still handed over, so the brand is there to be read, and only respect for the
    // box's own size keeps it from counting.
    shortBox[3] = 16;
    EXPECT_FALSE(HoldsHeif(shortBox.data(), shortBox.size()));
}
