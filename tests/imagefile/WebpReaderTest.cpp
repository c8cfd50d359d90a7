// A WebP file reaches the sink as exactly the pixels libwebp's own dwebp
// decodes, transparency over white as the PNG reader puts it, upright as
// its Exif block says, an animation's frames as composed; a file cut short or too
// large for the budgets is refused with its reason.
#include "imagefile/ExifOrientation.h"
#include "imagefile/PictureSink.h"
#include "imagefile/PngFile.h"
#include "imagefile/WebpFile.h"
#include "imagefile/WebpLibrary.h"
#include "support/JpegFixtures.h"
#include "support/LibraryTools.h"
#include "support/PageSink.h"
#include "support/PngFixtures.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The two sides differ, so a swapped width and height shows, and a row of 3 * 37 = 111 bytes is no
// multiple of four, so padding mistaken for pixels shows too.
constexpr int kW = 37, kH = 23;

std::vector<uint8_t> SourcePng(bool bAlpha, int width = kW, int height = kH)
{
    // PNG colour type 6 carries an alpha sample and type 2 is plain RGB, here with 8 bits a
    // sample.
    return EncodePng({width, height, bAlpha ? 6 : 2, 8, false, {}, {}}, EncoderSample);
}

void ExpectToolsThere()
{
    // ASSERT_TRUE needs a function returning void, and leaves it at the first tool that is
    // missing.
    for (const char* tool : {"cwebp", "dwebp", "img2webp", "webpmux"})
        ASSERT_TRUE(HasTool(tool)) << tool << " is missing (package webp)";
}

}  // namespace

// Each case is encoded once and that one WebP is decoded twice, by the reader and by dwebp. The
// reference cannot be the source PNG, because lossy coding does not give its pixels back.
TEST(WebpReader, PixelsAreWhatDwebpDecodes)
{
    ExpectToolsThere();
    // The cases vary the coding of colour and of alpha separately. With -exact, cwebp keeps the
    // colours under fully transparent pixels, which it may otherwise change.
    struct Case {
        const char* name;
        bool alpha;
        const char* encode;
    } cases[] = {
        {"lossy", false, "cwebp -q 75 IN -o OUT"},
        {"lossy, sharp YUV", false, "cwebp -q 90 -sharp_yuv IN -o OUT"},
        {"lossless", false, "cwebp -lossless IN -o OUT"},
        {"lossy with alpha", true, "cwebp -q 75 IN -o OUT"},
        {"lossless with alpha", true, "cwebp -lossless -exact IN -o OUT"},
        {"lossy with lossy alpha", true, "cwebp -q 75 -alpha_q 40 IN -o OUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<uint8_t> webp = MadeByTool(dir, SourcePng(c.alpha), c.encode, "webp");
        ASSERT_FALSE(webp.empty());
        WriteBytes(dir / "p.webp", webp);
        ASSERT_TRUE(RunTool("dwebp '" + dir / "p.webp" + "' -o '" + dir / "ref.png" + "'"));
        CImage fromWebp, fromPng;
        // Both pictures pass through the same kind of sink, so transparency is laid over white on
        // both sides and the pixels can be compared byte for byte.
        CPictureSink webpSink(&fromWebp), pngSink(&fromPng);
        ReadReport report;
        ASSERT_EQ(StreamWebpFile((dir / "p.webp").c_str(), &webpSink, {}, &report), ReadProblem::None) << report.detail;
        EXPECT_EQ(report.pages.pages, 1);
        EXPECT_FALSE(report.pages.frames);
        ASSERT_EQ(StreamPngFile((dir / "ref.png").c_str(), &pngSink), ReadProblem::None);
        // The size is asserted first because the comparison below takes rows of 3 * kW bytes for
        // granted.
        ASSERT_EQ(fromWebp.GetSize().cx, kW);
        ASSERT_EQ(fromWebp.GetSize().cy, kH);
        EXPECT_TRUE(SamePicture(PicturePixels(fromPng), PicturePixels(fromWebp), 3 * kW));
    }
}

// One lossless WebP gets a different Exif block in each case and is read twice: once turned,
// against a PNG with the same orientation, and once as stored, against the file without a block.
TEST(WebpReader, ExifOrientationTurnsThePictureUnlessItIsTakenAsStored)
{
    ExpectToolsThere();
    TempDir dir;
    const std::vector<uint8_t> webp = MadeByTool(dir, SourcePng(false), "cwebp -lossless IN -o OUT", "webp");
    WriteBytes(dir / "p.webp", webp);
    CImage upright;
    CPictureSink uprightSink(&upright);
    ASSERT_EQ(StreamWebpFile((dir / "p.webp").c_str(), &uprightSink), ReadProblem::None);
    // The damaged block is a little-endian TIFF header whose directory offset, 200, lies beyond
    // its 8 bytes. It costs a warning and leaves the orientation at 1, but the picture is still
    // read.
    struct Case {
        const char* name;
        std::vector<uint8_t> exif;  // the EXIF chunk's content
        int orientation;            // what the reader reports
        int warnings;
    } cases[] = {
        {"quarter turn, little-endian", ExifTiff(6), 6, 0},
        {"mirrored, big-endian", ExifTiff(2, true), 2, 0},
        {"half turn after \"Exif\\0\\0\"",
         [] {
             // The six signature bytes are the prefix Exif data has inside a JPEG; the TIFF header
             // then starts at byte 6 instead of byte 0.
             std::vector<uint8_t> b(kExifSignature, kExifSignature + 6);
             const std::vector<uint8_t> t = ExifTiff(3);
             b.insert(b.end(), t.begin(), t.end());
             return b;
         }(),
         3, 0},
        {"damaged", {'I', 'I', 42, 0, 200, 0, 0, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "exif", c.exif);
        ASSERT_TRUE(
            RunTool("webpmux -set exif '" + dir / "exif" + "' '" + dir / "p.webp" + "' -o '" + dir / "o.webp" + "'"));
        // The PNG reader turns the same pixels with the same block.
        std::vector<uint8_t> png = SourcePng(false);
        // The block is built from the expected orientation, not copied from the case, so the
        // damaged case is compared with a PNG of orientation 1, which is not turned.
        InsertPngChunk(png, "eXIf", ExifTiff(c.orientation));
        WriteBytes(dir / "o.png", png);
        CImage turned, expected, stored;
        CPictureSink turnedSink(&turned), expectedSink(&expected);
        // The false asks for the picture as stored; the first argument after the image is the
        // page, counted from 0.
        CPageSink storedSink(&stored, 0, false);
        ReadReport report;
        ASSERT_EQ(StreamWebpFile((dir / "o.webp").c_str(), &turnedSink, {}, &report), ReadProblem::None);
        EXPECT_EQ(report.orientation, c.orientation);
        EXPECT_EQ(report.warnings, c.warnings);
        ASSERT_EQ(StreamPngFile((dir / "o.png").c_str(), &expectedSink), ReadProblem::None);
        // Orientation 6 turns 37 x 23 into 23 x 37, so the row length below comes from the
        // expected picture: 69 bytes there, not 111.
        ASSERT_EQ(turned.GetSize().cx, expected.GetSize().cx);
        EXPECT_TRUE(SamePicture(PicturePixels(expected), PicturePixels(turned), 3 * expected.GetSize().cx));
        ReadReport storedReport;
        ASSERT_EQ(StreamWebpFile((dir / "o.webp").c_str(), &storedSink, {}, &storedReport), ReadProblem::None);
        // Taken as stored, the picture reports orientation 1 whatever the block says, and even the
        // damaged block gives no warning.
        EXPECT_EQ(storedReport.orientation, 1);
        EXPECT_EQ(storedReport.warnings, 0) << "the block is left unread";
        EXPECT_TRUE(SamePicture(PicturePixels(upright), PicturePixels(stored), 3 * kW));
    }
}

// The frames are coded without loss, so the first one can be compared with its source PNG
// directly, with no decoding by dwebp.
TEST(WebpReader, AnAnimationGivesItsFirstFrameAndSaysHowManyItHas)
{
    ExpectToolsThere();
    TempDir dir;
    // The second and third frames differ from the first.
    WriteBytes(dir / "f1.png", SourcePng(false));
    // A grey ramp: the sample depends on x alone and reaches 36 * 5 = 180, within a byte.
    WriteBytes(dir / "f2.png", EncodePng({kW, kH, 2, 8, false, {}, {}}, [](int x, int, int) { return x * 5u; }));
    WriteBytes(dir / "f3.png", SourcePng(true));
    ASSERT_TRUE(RunTool("img2webp -lossless '" + dir / "f1.png" + "' '" + dir / "f2.png" + "' '" + dir / "f3.png" +
                        "' -o '" + dir / "a.webp" + "'"));
    CImage first, expected;
    CPictureSink firstSink(&first), expectedSink(&expected);
    ReadReport report;
    ASSERT_EQ(StreamWebpFile((dir / "a.webp").c_str(), &firstSink, {}, &report), ReadProblem::None) << report.detail;
    EXPECT_EQ(report.pages.pages, 3);
    EXPECT_TRUE(report.pages.frames);
    ASSERT_EQ(StreamPngFile((dir / "f1.png").c_str(), &expectedSink), ReadProblem::None);
    EXPECT_TRUE(SamePicture(PicturePixels(expected), PicturePixels(first), 3 * kW));
}

// A frame smaller than the canvas is drawn over the frame before it, as
// libwebpdemux composes it: the second frame is the first with the small
// one at its place; a frame past the last is missing, and the count is the
// chunks' own.
TEST(WebpReader, AFrameIsComposedOverTheFramesBeforeIt)
{
    ExpectToolsThere();
    TempDir dir;
    // The offsets are even because WebP stores a frame's position in units of two pixels. The
    // small frame covers columns 8 to 17 and rows 4 to 11, well inside the canvas.
    const int kSubW = 10, kSubH = 8, kAtX = 8, kAtY = 4;
    WriteBytes(dir / "f1.png", SourcePng(false));
    // The largest sample is 40 * 2 + 9 * 9 + 7 = 168, so none wraps, and the channels differ, so a
    // swap of them would show.
    WriteBytes(dir / "sub.png",
               EncodePng({kSubW, kSubH, 2, 8, false, {}, {}}, [](int x, int y, int c) { return 40u * c + x * 9 + y; }));
    // webpmux takes WebP frames, so both PNGs are encoded first. In its frame options, 100 is the
    // duration in milliseconds, then come the offsets, then 0, which leaves the frame on the
    // canvas, and -b, which overwrites without blending.
    ASSERT_TRUE(RunTool("cd '" + dir.path() +
                        "' && cwebp -lossless f1.png -o f1.webp && cwebp -lossless sub.png -o sub.webp && "
                        "webpmux -frame f1.webp +100+0+0+0-b -frame sub.webp +100+" +
                        std::to_string(kAtX) + "+" + std::to_string(kAtY) + "+0-b -o a.webp"));
    CImage first, sub;
    CPictureSink firstSink(&first), subSink(&sub);
    ASSERT_EQ(StreamPngFile((dir / "f1.png").c_str(), &firstSink), ReadProblem::None);
    ASSERT_EQ(StreamPngFile((dir / "sub.png").c_str(), &subSink), ReadProblem::None);
    std::vector<BYTE> expected = PicturePixels(first);
    // The packed pixels have 3 bytes each and no row padding. The small frame's first row lands at
    // byte 3 * (4 * 37 + 8) = 468, and each row copies 30 bytes.
    for (int y = 0; y < kSubH; ++y)
        std::copy_n(sub.GetPixelPtr(0, y), 3 * kSubW, expected.begin() + 3 * ((kAtY + y) * kW + kAtX));

    CImage second;
    CPageSink secondSink(&second, 1);
    ReadReport report;
    ASSERT_EQ(StreamWebpFile((dir / "a.webp").c_str(), &secondSink, {}, &report), ReadProblem::None) << report.detail;
    EXPECT_EQ(report.pages.pages, 2);
    EXPECT_TRUE(SamePicture(expected, PicturePixels(second), 3 * kW));

    CImage none;
    // Pages count from 0, so 2 asks for a third frame of two; the read is refused before an image
    // is created.
    CPageSink thirdSink(&none, 2);
    ReadReport missing;
    EXPECT_EQ(StreamWebpFile((dir / "a.webp").c_str(), &thirdSink, {}, &missing), ReadProblem::Damaged);
    EXPECT_EQ(missing.detail, "a frame is missing");
    EXPECT_FALSE(none.IsCreated());

    const PageCount frames = CountWebpFrames((dir / "a.webp").c_str());
    EXPECT_EQ(frames.pages, 2);
    EXPECT_TRUE(frames.frames);
    EXPECT_FALSE(frames.atLeast);
    const PageCount still = CountWebpFrames((dir / "f1.webp").c_str());
    EXPECT_EQ(still.pages, 1);
    EXPECT_FALSE(still.frames);
}

// A file of endless frames costs the walk of kCountedPages chunk headers:
// one past them is "at least" as many.
TEST(WebpReader, FramesAreCountedNoFurtherThanTheBound)
{
    // The bytes are put together by hand, so this test needs none of the WebP tools.
    TempDir dir;
    for (const int chunks : {kCountedPages, kCountedPages + 1}) {
        SCOPED_TRACE(chunks);
        std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 0,   0,   0, 0, 'W', 'E',
                                     'B', 'P', 'V', 'P', '8', 'X', 0, 0, 0,   0};
        // Each chunk takes 10 bytes: name, size, one byte of content and the padding byte that
        // RIFF adds after an odd size. A walk that forgot the padding would miss the next header.
        for (int i = 0; i < chunks; ++i)
            riff.insert(riff.end(), {'A', 'N', 'M', 'F', 1, 0, 0, 0, 0, 0});
        // The RIFF size leaves out its own 8-byte header and is stored lowest byte first, so it
        // can be filled in only once the chunks are there.
        const size_t declared = riff.size() - 8;
        for (int b = 0; b < 4; ++b)
            riff[4 + b] = static_cast<uint8_t>(declared >> (8 * b));
        WriteBytes(dir / "many.webp", riff);
        const PageCount count = CountWebpFrames((dir / "many.webp").c_str());
        // Both files give the same number; atLeast alone tells the exact count from the one cut
        // off at the bound.
        EXPECT_EQ(count.pages, kCountedPages);
        EXPECT_EQ(count.atLeast, chunks > kCountedPages);
        EXPECT_TRUE(count.frames);
    }
}

// Whatever the coding and wherever the cut falls, the reason is the same and no image is created.
TEST(WebpReader, AFileCutShortIsRefusedAsEndingEarly)
{
    ExpectToolsThere();
    TempDir dir;
    for (const char* encode :
         {"cwebp -q 75 IN -o OUT", "cwebp -lossless IN -o OUT", "cwebp -q 75 -metadata all IN -o OUT"}) {
        const std::vector<uint8_t> webp = MadeByTool(dir, SourcePng(true), encode, "webp");
        // More than 40 bytes makes 16 and 30 real cuts of the file.
        ASSERT_GT(webp.size(), 40u);
        // 16 bytes end right after the first chunk's name, before its size; 30 hold the RIFF
        // header, a chunk header and 10 bytes of content; the last length lacks a single byte.
        for (const size_t length : {size_t{16}, size_t{30}, webp.size() / 2, webp.size() - 1}) {
            SCOPED_TRACE(std::string(encode) + ", " + std::to_string(length) + " bytes");
            WriteBytes(dir / "cut.webp", {webp.begin(), webp.begin() + ptrdiff_t(length)});
            CImage image;
            CPictureSink sink(&image);
            ReadReport report;
            EXPECT_EQ(StreamWebpFile((dir / "cut.webp").c_str(), &sink, {}, &report), ReadProblem::Damaged);
            EXPECT_EQ(report.detail, "Not enough image data");
            EXPECT_FALSE(image.IsCreated());
        }
    }
    // A header declaring less than its own 30 bytes ends there: damaged,
    // whichever way libwebp finds it.
    for (const uint8_t declared : {0, 1, 21}) {
        SCOPED_TRACE("RIFF size " + std::to_string(declared));
        std::vector<uint8_t> shortRiff = MadeByTool(dir, SourcePng(false), "cwebp -q 75 IN -o OUT", "webp");
        // The size is four bytes, lowest first; clearing them all lets the one byte set next be
        // the whole value. The largest, 21, ends the file at byte 29, one short of 30.
        std::fill_n(shortRiff.begin() + 4, 4, 0);
        shortRiff[4] = declared;
        shortRiff.resize(10000);  // more than the reader's first look
        WriteBytes(dir / "short.webp", shortRiff);
        CImage image;
        CPictureSink sink(&image);
        ReadReport report;
        EXPECT_EQ(StreamWebpFile((dir / "short.webp").c_str(), &sink, {}, &report), ReadProblem::Damaged);
        EXPECT_FALSE(image.IsCreated());
    }
    // A small file whose header declares 4 GiB ends early; it needs no
    // memory for bytes it does not have.
    std::vector<uint8_t> webp = MadeByTool(dir, SourcePng(false), "cwebp -q 75 IN -o OUT", "webp");
    std::fill_n(webp.begin() + 4, 4, 0xF0);
    WriteBytes(dir / "declares.webp", webp);
    CImage image;
    CPictureSink sink(&image);
    ReadReport report;
    ReadLimits limits;
    // 2 MiB is far below the declared size, so a reader that budgeted for the declaration would
    // answer TooMuchMemory instead of Damaged.
    limits.maxMemory = 2 << 20;
    EXPECT_EQ(StreamWebpFile((dir / "declares.webp").c_str(), &sink, limits, &report), ReadProblem::Damaged);
    EXPECT_EQ(report.detail, "Not enough image data");
}

TEST(WebpReader, TheBudgetsAdmitThePictureFromItsHeader)
{
    ExpectToolsThere();
    TempDir dir;
    // 1000 x 1000 declared in a few hundred bytes of lossless data.
    const std::vector<uint8_t> webp =
        MadeByTool(dir, EncodePng({1000, 1000, 2, 8, false, {}, {}}, [](int, int, int) { return 255u; }),
                   "cwebp -lossless IN -o OUT", "webp");
    WriteBytes(dir / "big.webp", webp);
    // Every call starts with its own limits and image, so one read's result cannot reach the next.
    auto read = [&](unsigned long long maxPixels, unsigned long long maxMemory, ReadReport* pReport) {
        ReadLimits limits;
        limits.maxPixels = maxPixels;
        limits.maxMemory = maxMemory;
        CImage image;
        CPictureSink sink(&image);
        return StreamWebpFile((dir / "big.webp").c_str(), &sink, limits, pReport);
    };
    ReadReport pixels;
    // The limit is one pixel short of 1000 * 1000. The report gives the amount needed, and the
    // width even though the picture is refused.
    EXPECT_EQ(read(999'999, ReadLimits::kDefaultMaxMemory, &pixels), ReadProblem::TooManyPixels);
    EXPECT_EQ(pixels.amount, 1'000'000u);
    EXPECT_EQ(pixels.width, 1000);
    ReadReport enough;
    EXPECT_EQ(read(1'000'000, ReadLimits::kDefaultMaxMemory, &enough), ReadProblem::None);
    // A lossless picture: the file, its decoded picture of 4 bytes a pixel
    // and the picture handed over of 3, 64 bytes a column, 256 KiB and the
    // reader's row.
    ReadReport memory;
    EXPECT_EQ(read(1'000'000, 1 << 20, &memory), ReadProblem::TooMuchMemory);
    // The 4 + 3 bytes a pixel make 7,000,000, the columns 64,000, the fixed part 262,144 and the
    // row 3,000: 7,329,144 bytes plus the file's size.
    EXPECT_EQ(memory.amount, webp.size() + 7'000'000 + 64'000 + (256 << 10) + 3'000);
    ReadReport exactly;
    // The reported amount, given back as the limit, is just enough: the limit is inclusive, and a
    // change to the reader's buffers must be matched in the sum above.
    EXPECT_EQ(read(1'000'000, memory.amount, &exactly), ReadProblem::None);
}
