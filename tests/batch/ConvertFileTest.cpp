#include "batch/ConvertFile.h"
#include "batch/BatchRunner.h"
#include "binarize/BinarizePipeline.h"
#include "binarize/WholePicture.h"
#include "image/Orientation.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
#include "imagefile/PictureSink.h"
#include "imagefile/PngFile.h"
#include "support/BmpBuilder.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/SamePicture.h"
#include "support/TempDir.h"
#include "support/TooLarge.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>

#include <cstdlib>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

TEST(ConvertFile, ReaderAndOutputNameFollowTheEnding)
{
    struct Case {
        const char* path;
        ImageFileKind kind;
        const char* output;
    } cases[] = {
        {"/p/a.bmp", ImageFileKind::Bmp, "/p/a_bw.bmp"},
        {"/p/A.BMP", ImageFileKind::Bmp, "/p/A_bw.bmp"},
        {"/p/b.Jpg", ImageFileKind::Jpeg, "/p/b_bw.bmp"},
        {"/p/c.jpeg", ImageFileKind::Jpeg, "/p/c_bw.bmp"},
        {"/p/d.JPE", ImageFileKind::Jpeg, "/p/d_bw.bmp"},
        {"/p/x.y.jpg", ImageFileKind::Jpeg, "/p/x.y_bw.bmp"},
        {"/scans.jpg/e.bmp", ImageFileKind::Bmp, "/scans.jpg/e_bw.bmp"},
        {"/p/c.png", ImageFileKind::Png, "/p/c_bw.bmp"},
        {"/p/scan.tif", ImageFileKind::Tiff, "/p/scan_bw.bmp"},
        {"/p/scan.TIFF", ImageFileKind::Tiff, "/p/scan_bw.bmp"},
        {"/p/anim.gif", ImageFileKind::Gif, "/p/anim_bw.bmp"},
        {"/p/c.psd", ImageFileKind::Unknown, nullptr},
        {"/p.jpg/noext", ImageFileKind::Unknown, nullptr},
        {"/p/bmp", ImageFileKind::Unknown, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageFileKindOf(c.path), c.kind) << c.path;
        if (c.output) {
            EXPECT_STREQ(DefaultOutputPath(c.path), c.output) << c.path;
        }
    }
    // An ending kept, as written; a name without one keeps all of itself.
    EXPECT_STREQ(DefaultOutputPath("/p/IMG_0001.JPG", ImageFileKind::Bmp, true), "/p/IMG_0001_JPG_bw.bmp");
    EXPECT_STREQ(DefaultOutputPath("/p/IMG_0001.png", ImageFileKind::Png, true), "/p/IMG_0001_png_bw.png");
    EXPECT_STREQ(DefaultOutputPath("/p/x.y.jpeg", ImageFileKind::Bmp, true), "/p/x.y_jpeg_bw.bmp");
    EXPECT_STREQ(DefaultOutputPath("/p.jpg/noext", ImageFileKind::Bmp, true), "/p.jpg/noext_bw.bmp");
    EXPECT_STREQ(DefaultOutputPath("/p.jpg/noext"), "/p.jpg/noext_bw.bmp");
    EXPECT_STREQ(DefaultOutputPath("photo"), "photo_bw.bmp");
    EXPECT_STREQ(OutputPathFor("/p/a.JPG", "", "/out", "k/", ImageFileKind::Bmp, true), "/out/k/a_JPG_bw.bmp");
    EXPECT_STREQ(OutputPathFor("/p/a.jpg", "", "/out"), "/out/a_bw.bmp");
    EXPECT_STREQ(OutputPathFor("/p/a.jpg", "", "/out/"), "/out/a_bw.bmp");
    EXPECT_STREQ(OutputPathFor("/p/a.jpg", "/x/y.bmp", ""), "/x/y.bmp");
}

TEST(ConvertFile, OutputIsThePipelineResultAsTheDialogSavesIt)
{
    TempDir dir;
    WriteBytes(dir / "p.jpg", EncodeJpeg({300, 200, 3, false, 90}));
    // The braces hold the tone, the median switch and the rotate switch, in that order; a bare
    // number is a fixed threshold. The same three values go to MakePreviewImage below, and the two
    // must stay equal for the comparison to mean anything.
    ASSERT_EQ(ConvertFile((dir / "p.jpg").c_str(), (dir / "p_bw.bmp").c_str(), {100, TRUE, TRUE}), "");

    // The expected file takes the other route, loading, previewing and saving step by step, so a
    // setting that ConvertFile dropped or applied differently would show as a difference.
    CImage source, work;
    ASSERT_EQ(LoadJpegFile((dir / "p.jpg").c_str(), &source), ReadProblem::None);
    ASSERT_EQ(MakePreviewImage(&source, 100, TRUE, TRUE, &work), 0);
    ASSERT_EQ(SaveMonoBmpFile(&work, (dir / "expected.bmp").c_str()), 0);
    EXPECT_TRUE(SamePicture(ReadBytes(dir / "expected.bmp"), ReadBytes(dir / "p_bw.bmp")));
}

// Error diffusion reaches the output: the converter's file is the dialog's
// placed and gray picture dithered at the threshold, for each method.
TEST(ConvertFile, DitheringIsThePipelinesGrayDithered)
{
    TempDir dir;
    WriteBytes(dir / "p.jpg", EncodeJpeg({300, 200, 3, false, 90}));
    for (const DitherMethod method : {DitherMethod::FloydSteinberg, DitherMethod::Atkinson}) {
        // The median is off and the turn is on, so that the dithered area has to follow the turned
        // picture.
        ConvertSettings settings{DitherTone{method, 110}, FALSE, TRUE};
        ASSERT_EQ(ConvertFile((dir / "p.jpg").c_str(), (dir / "p_bw.bmp").c_str(), settings), "");

        // The pipeline is spelled out here because the order matters: place, gray and turn,
        // dither, then cut. Dithering needs the gray levels, so it has to come before the cut that
        // removes them.
        CImage source, work;
        ASSERT_EQ(LoadJpegFile((dir / "p.jpg").c_str(), &source), ReadProblem::None);
        ASSERT_EQ(PlaceSourceImage(source, &work), 0);
        const RECT placed = CImage::FitRect(source.GetRect(), work.GetRect());
        ASSERT_EQ(GrayWorkImage(&work, FALSE, TRUE), 0);
        // FitRect gives the area before the turn, but GrayWorkImage has already turned the pixels.
        // TurnedRect moves the rectangle along with them; without it the dithering would cover
        // margin and leave out part of the picture.
        DitherWorkImage(GrayViewOf(work), TurnedRect(placed, kWorkImageSize), 110, method);
        // The cut uses the same 110 as the dithering, as the converter has to when it is given one
        // level for both.
        CutWorkImage(&work, 110);
        EXPECT_TRUE(SamePicture(MonoBmpFileBytes(&work), ReadBytes(dir / "p_bw.bmp"))) << int(method);
    }
}

// The automatic threshold measures the placed picture wherever the turn put
// it, never its margins. A 200 x 100 picture of 100 and 140 in equal halves
// is placed 256 x 128 between white margins; its two tones split at 101.
// Measured over the unturned rectangle of the turned picture, half of it
// would be margin at 255, and the cut would fall between 140 and 255 (a
// between-class variance of 1/4 x 135^2 against 3/16 x 116.7^2): 141.
// Dithering without a level of its own spreads around the same 101.
TEST(ConvertFile, TheAutomaticThresholdMeasuresThePictureWhereverTheTurnPutsIt)
{
    TempDir dir;
    // The picture is twice as wide as it is high, so its area in the square work image differs
    // between turned and unturned. A square picture would give 101 even if the wrong rectangle
    // were measured.
    BmpBuilder b;
    b.width = 200;
    b.height = 100;
    // Three equal bytes a pixel make a gray of exactly 100 or 140. A row is 200 x 3 = 600 bytes,
    // already a multiple of four, so it needs no padding.
    std::vector<uint8_t> row;
    for (int x = 0; x < 200; ++x)
        row.insert(row.end(), 3, uint8_t(x < 100 ? 100 : 140));
    b.rows.assign(100, row);
    WriteBytes(dir / "halves.bmp", b.Build());
    // Two turns by two tones give four runs, and all must report the same level. The second tone
    // is a dither without a level, which has to fall back on the automatic measurement.
    for (const BOOL rotate : {FALSE, TRUE})
        for (const Tone& tone : {Tone{AutoThreshold{}}, Tone{DitherTone{}}}) {
            ConvertSettings settings{tone, FALSE, rotate};
            ConvertNotes notes;
            ASSERT_EQ(ConvertFile((dir / "halves.bmp").c_str(), (dir / "out.bmp").c_str(), settings, &notes), "");
            EXPECT_EQ(notes.threshold, 101) << (rotate ? "turned" : "as it is") << ", tone " << tone.index();
        }
}

// The local threshold works on the placed picture wherever the turn put it,
// after the median, and the margins stay white.
TEST(ConvertFile, TheLocalThresholdWorksOnThePlacedPicture)
{
    TempDir dir;
    BmpBuilder b;
    b.width = 200;
    b.height = 100;
    // Dark marks on a brighter ground, both growing lighter from left to right: the marks go from
    // 40 at x = 0 to 40 + 199 / 4 = 89 at x = 199, the ground from 90 to 90 + 597 / 4 = 239. At x
    // = 0, y = 0 the remainder is 0, so a mark of 40; at x = 1 it is 7, so ground of 90.
    for (int y = 0; y < 100; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 200; ++x)
            row.insert(row.end(), 3, uint8_t((x * 7 + y * 3) % 23 < 4 ? 40 + x / 4 : 90 + x * 3 / 4));
        b.rows.push_back(row);
    }
    WriteBytes(dir / "lit.bmp", b.Build());
    for (const bool paper : {false, true})
        for (const BOOL median : {FALSE, TRUE})
            for (const BOOL rotate : {FALSE, TRUE}) {
                // The fixed threshold only fills the place of the tone until the next lines choose
                // the local method.
                ConvertSettings settings{FixedThreshold{}, median, rotate};
                if (paper)
                    settings.tone = PaperParams{15};
                else
                    settings.tone = SauvolaParams{9, 300};
                ConvertNotes notes;
                ASSERT_EQ(ConvertFile((dir / "lit.bmp").c_str(), (dir / "out.bmp").c_str(), settings, &notes), "");
                // A local method decides from each pixel's surroundings, so there is no single
                // level to report and -1 stands for that.
                EXPECT_EQ(notes.threshold, -1) << "no one level";

                CImage source, work;
                ASSERT_EQ(LoadBmpFile(&source, (dir / "lit.bmp").c_str()), ReadProblem::None);
                ASSERT_EQ(PlaceSourceImage(source, &work), 0);
                // The median and the turn happen together with the graying, before the local
                // threshold looks at any pixel. Thresholding first would let specks through that
                // the median is there to remove.
                ASSERT_EQ(GrayWorkImage(&work, median, rotate), 0);
                const RECT placed = CImage::FitRect(source.GetRect(), work.GetRect());
                // The rectangle is turned only when the pixels were; 256 is the side of the work
                // image. The local methods get this area so that they leave the white margins
                // alone.
                const RECT area = rotate ? TurnedRect(placed, 256) : placed;
                if (paper)
                    PaperWorkImage(GrayViewOf(work), area, {15});
                else
                    SauvolaWorkImage(GrayViewOf(work), area, {9, 300});
                // The local method writes its verdict back into the gray picture, and this cut
                // turns it into the two-level one that is saved.
                CutWorkImage(&work, 127);
                EXPECT_TRUE(SamePicture(MonoBmpFileBytes(&work), ReadBytes(dir / "out.bmp")))
                    << (paper ? "paper" : "sauvola") << ", median " << median << ", rotate " << rotate;
            }
}

// A photo held sideways (or any of Exif's eight ways) converts upright, in
// JPEG and PNG, exactly as the dialog shows it and as turning the stored
// picture first would; --no-auto-orient and a damaged block place it as
// stored.
TEST(ConvertFile, PhotosArePlacedUprightAsTheirExifSays)
{
    TempDir dir;
    // The sides are odd and unequal, so an orientation that swaps the sides changes how the
    // picture is placed, and an edge lost in turning is not hidden by round sizes.
    const auto jpeg = EncodeJpeg({301, 203, 3, false, 95});
    PngShape pngShape{77, 45, 2, 8, false, {}, {}};
    // The value grows by 3 along x and by 7 along y, wrapping at 256, so no turn or mirroring maps
    // the picture onto itself. With a symmetric one, a mistaken orientation could pass unnoticed.
    const auto sample = [](int x, int y, int c) { return unsigned((x * 3 + y * 7 + c * 50) & 0xFF); };
    const auto settingsFor = [](bool autoOrient) {
        ConvertSettings s{FixedThreshold{127}, FALSE, FALSE};
        s.bAutoOrient = autoOrient;
        return s;
    };
    // Converts one file and hands back the bytes of the result. Each call overwrites the same
    // out.bmp, but the bytes are read before it returns, so two calls can stand in one comparison.
    // It uses EXPECT_EQ since googletest's ASSERT macros cannot be used in a function that returns
    // a value.
    const auto converted = [&](const std::string& name, bool autoOrient, ConvertNotes* notes = nullptr) {
        EXPECT_EQ(ConvertFile((dir / name).c_str(), (dir / "out.bmp").c_str(), settingsFor(autoOrient), notes), "")
            << name;
        return ReadBytes(dir / "out.bmp");
    };
    WriteBytes(dir / "plain.jpg", jpeg);
    // Written before the loop gives pngShape an Exif block, so that the plain file has none and
    // serves as the picture as stored.
    WriteBytes(dir / "plain.png", EncodePng(pngShape, sample));
    // Exif knows the orientations 1 to 8, where 1 means upright as stored. It is included to show
    // that a block asking for nothing changes nothing.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        WriteBytes(dir / "o.jpg", WithExif(jpeg, ExifTiff(orientation, orientation % 2 == 0)));
        pngShape.exif = ExifTiff(orientation);
        WriteBytes(dir / "o.png", EncodePng(pngShape, sample));
        for (const char* kind : {"jpg", "png"}) {
            // The expected picture starts from the plain file, read through the sink, and is
            // turned by OrientPicture with the number from the loop. The Exif reader has no part
            // in it, so a misread orientation cannot show up on both sides.
            CImage stored, upright, work;
            CPictureSink sink(&stored);
            const std::string plain = dir / (std::string("plain.") + kind);
            // The second letter tells the two kinds apart: 'p' in jpg, 'n' in png.
            ASSERT_EQ(kind[1] == 'p' ? StreamJpegFile(plain.c_str(), &sink) : StreamPngFile(plain.c_str(), &sink),
                      ReadProblem::None);
            ASSERT_EQ(OrientPicture(stored, orientation, &upright), 0);
            ASSERT_EQ(MakePreviewImage(&upright, 127, FALSE, FALSE, &work), 0);
            EXPECT_TRUE(SamePicture(MonoBmpFileBytes(&work), converted(std::string("o.") + kind, true))) << kind;
            // With orienting switched off, the tagged file must come out just as the plain one
            // does with it on, since the plain one has no orientation to follow.
            EXPECT_TRUE(
                SamePicture(converted(std::string("plain.") + kind, true), converted(std::string("o.") + kind, false)))
                << kind << ", --no-auto-orient";
        }
        // The dialog reads the same file upright.
        CImage shown, work;
        ASSERT_EQ(LoadJpegFile((dir / "o.jpg").c_str(), &shown), ReadProblem::None);
        ASSERT_EQ(MakePreviewImage(&shown, 127, FALSE, FALSE, &work), 0);
        EXPECT_TRUE(SamePicture(MonoBmpFileBytes(&work), converted("o.jpg", true))) << "the dialog";
    }
    // An intact block with orientation 6 would turn the picture by a quarter. After the damage the
    // result must equal the plain file's, so this also shows that no half-read orientation is
    // applied.
    auto damaged = ExifTiff(6);
    damaged[30] = 9;
    WriteBytes(dir / "d.jpg", WithExif(jpeg, damaged));
    ConvertNotes notes;
    // Only the second conversion is given the notes, so the warning checked next belongs to the
    // damaged file.
    EXPECT_TRUE(SamePicture(converted("plain.jpg", true), converted("d.jpg", true, &notes)));
    EXPECT_EQ(notes.warning, "damaged data decoded past (damaged Exif block, its orientation ignored)");
}

// With --no-auto-orient the Exif block is not read at all: a damaged one
// neither warns nor fails the file under --strict, in JPEG and in PNG.
TEST(ConvertFile, NoAutoOrientLeavesTheExifBlockUnread)
{
    TempDir dir;
    auto damaged = ExifTiff(6);
    damaged[30] = 9;
    PngShape pngShape{77, 45, 2, 8, false, {}, {}, damaged};
    WriteBytes(dir / "d.jpg", WithExif(EncodeJpeg({301, 203, 3, false, 95}), damaged));
    WriteBytes(dir / "d.png", EncodePng(pngShape, [](int x, int y, int) { return unsigned((x + 2 * y) & 0xFF); }));
    // Two files by two switches by two make eight runs, of which only those with orienting on may
    // notice the damage.
    for (const char* name : {"d.jpg", "d.png"})
        for (const bool autoOrient : {true, false})
            for (const bool strict : {false, true}) {
                SCOPED_TRACE(std::string(name) + (autoOrient ? "" : " --no-auto-orient") + (strict ? " --strict" : ""));
                ConvertSettings s{127, FALSE, FALSE};
                s.bAutoOrient = autoOrient;
                s.bStrict = strict;
                ConvertNotes notes;
                const std::string warning = "damaged data decoded past (damaged Exif block, its orientation ignored)";
                const std::string result = ConvertFile((dir / name).c_str(), (dir / "out.bmp").c_str(), s, &notes);
                // Strict mode moves the text from the notes to the result and adds its suffix. So
                // orienting with strict fails and leaves the warning empty, orienting without
                // strict succeeds with a warning, and without orienting both strings are empty.
                EXPECT_EQ(result, autoOrient && strict ? warning + " (--strict)" : "");
                EXPECT_EQ(notes.warning, autoOrient && !strict ? warning : "");
            }
}

// A CMYK copy of a photo, as Adobe's applications store it, converts to
// within a few pixels of its RGB original.
TEST(ConvertFile, ACmykCopyConvertsLikeItsOriginal)
{
    TempDir dir;
    WriteBytes(dir / "rgb.jpg", EncodeJpeg({300, 200, 3, false, 95, 1, 1}));
    JpegShape cmyk{300, 200, 4, false, 95};
    WriteBytes(dir / "cmyk.jpg", EncodeJpeg(cmyk));
    for (const char* name : {"rgb", "cmyk"})
        ASSERT_EQ(ConvertFile((dir / (std::string(name) + ".jpg")).c_str(),
                              (dir / (std::string(name) + ".bmp")).c_str(), {127, FALSE, FALSE}),
                  "");
    const auto a = ReadBytes(dir / "rgb.bmp"), b = ReadBytes(dir / "cmyk.bmp");
    // Stops the test on unequal sizes, as the loop below uses the length of one file to index
    // both.
    ASSERT_EQ(a.size(), b.size());
    int differ = 0;
    // The pixels start at byte 62: 14 bytes of file header, 40 of info header and 8 for the two
    // palette entries. Each byte holds eight pixels, so the bits set in the exclusive or are the
    // pixels that differ. For example, 0xF0 against 0xF1 counts one.
    for (size_t i = 62; i < a.size(); ++i)
        differ += __builtin_popcount(unsigned(a[i] ^ b[i]));
    // The picture has 256 x 256 = 65536 pixels, so one percent allows 655 to differ. Some must be
    // allowed, since the two JPEG files are compressed separately and gray levels near 127 may
    // fall on either side.
    EXPECT_LE(differ, 65536 / 100) << "pixels that differ";
}

// Every refusal names its reason as a sentence; nothing is written for it.
TEST(ConvertFile, FailuresNameTheReasonAndWriteNothing)
{
    TempDir dir;
    auto bmp = [](uint16_t bits, uint32_t compression = 0, uint32_t infoSize = 40) {
        BmpBuilder b;
        b.bitCount = bits;
        b.compression = compression;
        b.infoSize = infoSize;
        b.rows = {{0, 0, 0, 0}};
        return b.Build();
    };
    BmpBuilder cut;
    cut.width = 4;
    cut.height = 4;
    cut.rows = {std::vector<uint8_t>(12, 7)};
    auto twelveBit = EncodeJpeg({8, 8, 1, false, 90});
    for (size_t i = 0; i + 4 < twelveBit.size(); ++i)
        if (twelveBit[i] == 0xFF && twelveBit[i + 1] == 0xC0) {
            twelveBit[i + 4] = 12;  // the frame's sample precision
            break;
        }
    const auto jpeg = EncodeJpeg({8, 8, 3, false, 90});
    const auto okBmp = bmp(24);
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;  // none: the file is missing
        std::string reason;
    } cases[] = {
        {"bad.jpg", {'n', 'o', 't'}, "not a JPEG file"},
        {"bad.bmp", {'n', 'o', 't'}, "not a BMP file"},
        {"stub.bmp", {'B', 'M', 0, 0}, "not a BMP file"},
        {"stub.png", {0x89, 'P', 'N'}, "not a PNG file"},
        {"sig.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, 'X', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}, "not a PNG file"},
        {"deep.bmp", bmp(64), "a BMP file with 64-bit pixels is not read"},
        {"odd.bmp", bmp(7), "a BMP file with 7-bit pixels is not read"},
        {"rle24.bmp", bmp(24, 1), "a BMP file with 24-bit pixels in run-length data is not read"},
        {"jpeg.bmp", bmp(24, 4), "a BMP file with JPEG data inside is not read"},
        {"huffman.bmp", bmp(1, 3, 64), "a BMP file with Huffman compression is not read"},
        {"header.bmp", bmp(24, 0, 13), "damaged BMP file: 13-byte header"},
        {"short.bmp", cut.Build(), "damaged BMP file: shorter than its header says"},
        {"two.jpg", EncodeJpeg({8, 8, 2, false, 90}),
         "a JPEG file with 2 components is not read (only grayscale, colour and CMYK ones with 8-bit samples are)"},
        {"deep.jpg", twelveBit,
         "a JPEG file with 12-bit samples is not read (only grayscale, colour and CMYK ones with 8-bit samples are)"},
        {"missing.jpg", {}, "cannot open: No such file or directory"},
    };
    for (const auto& c : cases) {
        if (!c.bytes.empty())
            WriteBytes(dir / c.name, c.bytes);
        EXPECT_EQ(ConvertFile((dir / c.name).c_str(), (dir / "out.bmp").c_str(), {127, FALSE, FALSE}), c.reason)
            << c.name;
    }
    WriteBytes(dir / "ok.jpg", jpeg);
    EXPECT_EQ(ConvertFile((dir / "ok.jpg").c_str(), (dir / "nofolder/ok_bw.bmp").c_str(), {127, FALSE, FALSE}),
              "cannot write " + dir / "nofolder/ok_bw.bmp: No such file or directory");
    EXPECT_EQ(ConvertFile((dir.path() + "/").c_str(), (dir / "x.bmp").c_str(), {127, FALSE, FALSE}),
              "a folder, not a file");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bmp")) << "nothing written for a refused file";
    // Asked for a format that is only read, nothing is written, to a file or
    // to standard output, and the file fails.
    for (const char* output : {"out.jpg", "-"}) {
        ConvertSettings read{127, FALSE, FALSE};
        read.format = ImageFileKind::Jpeg;
        const std::string path = *output == '-' ? std::string(output) : dir / output;
        EXPECT_EQ(ConvertFile((dir / "ok.jpg").c_str(), path.c_str(), read),
                  "unexpected error: no format was chosen for the output")
            << output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.jpg"));

    // libpng is loaded when first needed; when it cannot be, the loader says why.
    ReadReport noLibrary;
    noLibrary.problem = ReadProblem::CannotOpen;
    noLibrary.osError = ELIBACC;
    noLibrary.detail = "libpng16.so.16: cannot open shared object file: No such file or directory";
    EXPECT_EQ(DescribeRefusal(ImageFileKind::Png, noLibrary),
              "cannot open: Can not access a needed shared library (libpng16.so.16: cannot open shared object file: "
              "No such file or directory)");
}

// A write that fails after the read is told as a write failure, also when
// the output is spelled as the input is. The write fails for real: a file
// size limit, its signal ignored, makes write() return EFBIG.
TEST(ConvertFile, AFailedWriteIsToldAsOneWhateverTheOutputIsCalled)
{
    TempDir dir;
    BmpBuilder b;
    b.bitCount = 24;
    b.rows = {{0, 0, 0, 0}};
    const auto source = b.Build();
    WriteBytes(dir / "p.bmp", source);
    // The default action of SIGXFSZ ends the process, which would take the whole test run with it.
    // The old handler is kept so that it can be put back.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    for (const char* output : {"p.bmp", "q.bmp"}) {
        SCOPED_TRACE(output);
        rlimit small = before;
        // Only the soft limit is lowered. A process without privileges may raise that again up to
        // the hard limit, but could not undo a lowered hard one. The output needs 62 + 256 x 32 =
        // 8254 bytes, far above 64.
        small.rlim_cur = 64;  // the input is shorter, the output longer
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::string failure = ConvertFile((dir / "p.bmp").c_str(), (dir / output).c_str(), {127, FALSE, FALSE});
        // Lifted before anything is checked, because the limit holds for the whole process and
        // would also stop googletest from writing a report file.
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_EQ(failure, "cannot write " + dir / output + ": " + std::strerror(EFBIG));
    }
    std::signal(SIGXFSZ, oldHandler);
    // The failed write must leave the input whole even when it was the target, and must leave no
    // partial q.bmp behind.
    EXPECT_EQ(ReadBytes(dir / "p.bmp"), source);
    EXPECT_FALSE(fs::exists(dir / "q.bmp"));
}

// A file is read as what it holds, whatever its name says, with a warning
// naming what it holds; --strict fails it. What no reader reads is refused
// before any reader is called.
TEST(ConvertFile, FilesAreReadAsWhatTheyHold)
{
    TempDir dir;
    const auto jpeg = EncodeJpeg({40, 30, 3, false, 90});
    const auto png =
        EncodePng({30, 20, 2, 8, false, {}, {}}, [](int x, int y, int c) { return unsigned(x * 8 + y * c); });
    BmpBuilder b;
    b.width = 2;
    b.rows = {{0, 0, 0, 255, 255, 255, 0, 0}};
    const auto bmp = b.Build();
    const ConvertSettings plain{127, FALSE, FALSE};
    ConvertSettings strict = plain;
    strict.bStrict = true;
    std::map<std::string, std::vector<uint8_t>> expected;
    for (const auto& [name, bytes] : {std::pair{"right.jpg", jpeg}, {"right.png", png}, {"right.bmp", bmp}}) {
        WriteBytes(dir / name, bytes);
        ConvertNotes notes;
        ASSERT_EQ(ConvertFile((dir / name).c_str(), (dir / "out.bmp").c_str(), plain, &notes), "") << name;
        EXPECT_EQ(notes.warning, "") << name;
        expected[name] = ReadBytes(dir / "out.bmp");
    }
    struct Case {
        const char* name;
        const char* like;  // the rightly named file of the same bytes
        const char* held;
    } cases[] = {
        {"download.jpg", "right.png", "PNG"}, {"scan.jpg", "right.bmp", "BMP"}, {"photo.bmp", "right.jpg", "JPEG"},
        {"photo.PNG", "right.jpg", "JPEG"},   {"photo", "right.jpg", "JPEG"},   {"notes.txt", "right.png", "PNG"},
        {"out_bw.pbm", "right.bmp", "BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(dir / c.like, dir / c.name);
        fs::remove(dir / "out.bmp");
        ConvertNotes notes;
        ASSERT_EQ(ConvertFile((dir / c.name).c_str(), (dir / "out.bmp").c_str(), plain, &notes), "");
        EXPECT_EQ(notes.warning, std::string("holds ") + c.held + " data; read as " + c.held);
        EXPECT_EQ(ReadBytes(dir / "out.bmp"), expected[c.like]);
        fs::remove(dir / "out.bmp");
        EXPECT_EQ(ConvertFile((dir / c.name).c_str(), (dir / "out.bmp").c_str(), strict),
                  std::string("holds ") + c.held + " data, not what its name says (--strict)");
        EXPECT_FALSE(fs::exists(dir / "out.bmp"));
    }

    const std::vector<uint8_t> pbm = {'P', '4', '\n', '8', ' ', '1', '\n', 0x0f};
    const std::string read = FormatNamesText(FormatRole::Read);  // "BMP, JPEG, ... or GIF"
    struct Refused {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string reason;
    } refused[] = {
        {"made.jpg", pbm, "holds PBM data; only " + read + " files are read"},
        {"made.pbm", pbm, "holds PBM data; only " + read + " files are read"},
        {"ascii.pbm",
         {'P', '1', '\n', '1', ' ', '1', '\n', '1'},
         "a PBM file is not read (only " + read + " files are)"},
        {"empty.jpg", {}, "the file is empty"},
        {"empty.png", {}, "the file is empty"},
        {"empty", {}, "the file is empty"},
        {"text.jpg", {'h', 'i'}, "not a JPEG file"},
    };
    for (const Refused& r : refused) {
        WriteBytes(dir / r.name, r.bytes);
        EXPECT_EQ(ConvertFile((dir / r.name).c_str(), (dir / "out.bmp").c_str(), plain), r.reason) << r.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.bmp")) << r.name;
    }
    // Handed a format that is only written, the conversion refuses rather
    // than calling a reader that does not exist.
    EXPECT_EQ(
        ConvertFile((dir / "right.jpg").c_str(), FormatOfKind(ImageFileKind::Pbm), (dir / "out.bmp").c_str(), plain),
        "a PBM file is not read (only " + read + " files are)");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bmp"));
    // The format planned is the one read: a JPEG planned as PNG is refused by
    // the PNG reader, not read again by its name.
    EXPECT_EQ(
        ConvertFile((dir / "right.jpg").c_str(), FormatOfKind(ImageFileKind::Png), (dir / "out.bmp").c_str(), plain),
        "not a PNG file; it holds JPEG data (rename it to .jpg)");
}

// libjpeg's and libpng's texts that real files produce are said in the
// converter's words (and so in the user's language); others as they are.
TEST(ConvertFile, TheLibrariesWordsBecomeOurs)
{
    // Each row feeds a library's text to DescribeRefusal without a damaged file. Numbers and chunk
    // names are carried over, such as the 12 stray bytes or tEXt. A text that only resembles a
    // known one, like "IDAT: CRC error in data" with its extra words, passes through unchanged
    // behind the common opening.
    struct Case {
        ImageFileKind kind;
        const char* detail;
        const char* said;
    } cases[] = {
        {ImageFileKind::Jpeg, "Empty input file", "damaged JPEG file: the file is empty"},
        {ImageFileKind::Jpeg, "Premature end of input file", "damaged JPEG file: the data ends early"},
        {ImageFileKind::Jpeg, "JPEG datastream contains no image",
         "damaged JPEG file: no picture before the data ends (is the file cut short?)"},
        {ImageFileKind::Jpeg, "Corrupt JPEG data: 12 extraneous bytes before marker 0xd9",
         "damaged JPEG file: 12 stray bytes before a marker"},
        {ImageFileKind::Jpeg, "Corrupt JPEG data: bad Huffman code", "damaged JPEG file: a bad Huffman code"},
        {ImageFileKind::Png, "Read Error", "damaged PNG file: the data ends early"},
        {ImageFileKind::Png, "Not enough image data", "damaged PNG file: the data ends early"},
        {ImageFileKind::Png, "IHDR: CRC error", "damaged PNG file: the checksum of its IHDR chunk is wrong"},
        {ImageFileKind::Png, "tEXt: CRC error", "damaged PNG file: the checksum of its tEXt chunk is wrong"},
        {ImageFileKind::Png, "IDAT: CRC error in data", "damaged PNG file: IDAT: CRC error in data"},
        {ImageFileKind::Png, "IDAT: invalid distance too far back",
         "damaged PNG file: IDAT: invalid distance too far back"},
        {ImageFileKind::Bmp, "13-byte header", "damaged BMP file: 13-byte header"},
    };
    for (const Case& c : cases) {
        ReadReport report;
        report.problem = ReadProblem::Damaged;
        report.detail = c.detail;
        EXPECT_EQ(DescribeRefusal(c.kind, report), c.said) << c.detail;
    }
}

// Data the library decodes past is a warning: the output is the dialog's,
// and the warning says what happened.
TEST(ConvertFile, DataEndingEarlyIsAWarningAndStillConverts)
{
    TempDir dir;
    auto bytes = EncodeJpeg({64, 64, 3, false, 90});
    // Keeps the first two thirds, so that the headers survive and the cut falls in the picture
    // data: 1500 bytes would become 1000.
    bytes.resize(bytes.size() * 2 / 3);
    WriteBytes(dir / "cut.jpg", bytes);
    ConvertNotes notes;
    // The result is empty although the data is cut, since without strict mode this counts as a
    // success and only the notes tell of it.
    ASSERT_EQ(ConvertFile((dir / "cut.jpg").c_str(), (dir / "cut_bw.bmp").c_str(), {127, FALSE, FALSE}, &notes), "");
    EXPECT_EQ(notes.warning, "data ends early; the rows past it are filled in");
    CImage source, work;
    ASSERT_EQ(LoadJpegFile((dir / "cut.jpg").c_str(), &source), ReadProblem::None);
    ASSERT_EQ(MakePreviewImage(&source, 127, FALSE, FALSE, &work), 0);
    ASSERT_EQ(SaveMonoBmpFile(&work, (dir / "expected.bmp").c_str()), 0);
    EXPECT_TRUE(SamePicture(ReadBytes(dir / "expected.bmp"), ReadBytes(dir / "cut_bw.bmp")));
}

TEST(RunBatch, ResultsAndReportsDoNotDependOnTheNumberOfJobs)
{
    // Both folders get the same files; one is converted by a single job and the other by four.
    TempDir one, many;
    std::vector<std::string> names;
    // Indexes 4 and 9 leave a remainder of 4 and become broken BMP files, which is where the two
    // expected failures come from. The others grow from 40 x 30 to 117 x 151 and alternate between
    // colour and gray, so the jobs do not all have the same work.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i) + (i % 5 == 4 ? ".bmp" : ".jpg");
        for (TempDir* d : {&one, &many}) {
            if (i % 5 == 4)
                WriteBytes(*d / name, {'B', 'M'});  // damaged
            else
                WriteBytes(*d / name, EncodeJpeg({40 + 7 * i, 30 + 11 * i, i % 2 ? 1 : 3, i % 3 == 0, 80}));
        }
        names.push_back(name);
    }
    std::string reports[2];
    int failures[2];
    int k = 0;
    for (auto [d, jobs] : {std::pair{&one, 1}, {&many, 4}}) {
        BatchOptions options;
        options.nJobs = jobs;
        for (const auto& n : names)
            options.files.emplace_back((*d / n).c_str());
        char* buf = nullptr;
        size_t len = 0;
        FILE* err = open_memstream(&buf, &len);
        failures[k] = RunBatch(options, err, false);
        // The stream has to be closed before its buffer is used: only a flush or a close brings
        // buf and len up to date. The buffer then belongs to the caller, who frees it once the
        // text is copied.
        std::fclose(err);
        reports[k] = std::string(buf, len);
        std::free(buf);
        // Reports name the files of their own folder; make them comparable.
        for (size_t at; (at = reports[k].find(d->path())) != std::string::npos;)
            reports[k].replace(at, d->path().size(), "DIR");
        // The closing count says how long the run took: that may differ.
        reports[k] = std::regex_replace(reports[k], std::regex(" in [0-9.]+ s\n"), " in T s\n");
        ++k;
    }
    EXPECT_EQ(failures[0], 2);
    EXPECT_EQ(failures[1], 2);
    // Equal texts mean equal order too, so reports have to follow the order of the inputs and not
    // the order in which the jobs finish.
    EXPECT_EQ(reports[0], reports[1]);
    for (int i = 0; i < 12; ++i) {
        const std::string out = "f" + std::to_string(i) + "_bw.bmp";
        EXPECT_TRUE(SamePicture(ReadBytes(many / out), ReadBytes(one / out))) << out;
        // Output is absent exactly for the two broken files. This also gives weight to the line
        // above, which two empty results could satisfy as well.
        EXPECT_EQ(ReadBytes(one / out).empty(), i % 5 == 4) << out;
    }
}

TEST(RunBatch, TwoInputsWithOneOutputAreNotBothWritten)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    WriteBytes(dir / "a/x.jpg", EncodeJpeg({8, 8, 3, false, 90}));
    WriteBytes(dir / "b/x.jpg", EncodeJpeg({8, 8, 1, false, 90}));
    BatchOptions options;
    // With one output folder, a/x.jpg and b/x.jpg both lead to out/x_bw.bmp, as the input's folder
    // is not part of the name.
    options.strOutputDir = (dir / "out").c_str();
    std::filesystem::create_directories(dir / "out");
    options.files = {(dir / "a/x.jpg").c_str(), (dir / "b/x.jpg").c_str()};
    FILE* err = std::tmpfile();
    // One of the two counts as a failure and the other is still converted, so a clash does not
    // stop the batch. The report goes to a temporary file that vanishes when closed, as its
    // wording is not checked here.
    EXPECT_EQ(RunBatch(options, err, false), 1);
    std::fclose(err);
    EXPECT_TRUE(std::filesystem::exists(dir / "out/x_bw.bmp"));
}

TEST(NimaruBatch, ExitStatusAndMessages)
{
    TempDir dir;
    WriteBytes(dir / "ok.jpg", EncodeJpeg({8, 8, 3, false, 90}));
    const std::string exe = NIMARU_BATCH_EXE;
    // Runs the program inside the temporary folder, so that relative names work and outputs land
    // there. Each run overwrites out.txt and err.txt, so their text must be looked at before the
    // next run. A program that did not exit normally gives -1, which matches no expected status.
    auto run = [&](const std::string& args) {
        const std::string cmd = "cd " + dir.path() + " && " + exe + " " + args + " >out.txt 2>err.txt";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto text = [&](const char* name) {
        const auto b = ReadBytes(dir / name);
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(run("ok.jpg"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "ok_bw.bmp"));
    EXPECT_EQ(text("err.txt"), "") << "quiet on success, and no progress when stderr is not a terminal";
    // One good and one absent file: the status is 1 for a failed file, apart from the 2 that
    // stands for a command line not understood.
    EXPECT_EQ(run("ok.jpg missing.jpg"), 1);
    EXPECT_NE(text("err.txt").find("nimaru-batch: missing.jpg: cannot open"), std::string::npos) << text("err.txt");
    // A threshold of 300 is beyond the gray levels, which end at 255, so it is refused as a usage
    // error and the usage text goes to stderr.
    EXPECT_EQ(run("-t 300 ok.jpg"), 2);
    EXPECT_NE(text("err.txt").find("Usage: nimaru-batch"), std::string::npos);
    EXPECT_EQ(run(""), 2);
    // Version and help were asked for, so they go to stdout with status 0, unlike the usage text
    // after a mistake.
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(text("out.txt"), "nimaru-batch (Nimaru) 1.0.0.1\n");
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(text("out.txt").find("--threshold"), std::string::npos);
    // The name given with -o replaces the derived ok_bw.bmp.
    EXPECT_EQ(run("-o single.bmp ok.jpg"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "single.bmp"));
}

// The input rule as the converter says it: what is not a regular file is
// refused at once with what it is, and every reader admits a picture's size
// in one order, so a picture no limit could admit is said to be one, in the
// same words for BMP, JPEG and PNG.
TEST(ConvertFile, TheInputRuleRefusesWhatItCannotReadInOneSetOfWords)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0644), 0);
    WriteTooLargePictures(dir);
    WriteBytes(dir / "empty.png", {});
    const std::string tooLarge = kTooLargeReason;
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir / "pipe.jpg", "a FIFO, not a regular file (give it as standard input: - < NAME)"},
        {"/dev/zero", "a device, not a regular file"},
        {dir / "empty.png", "the file is empty"},
        {dir / "huge.jpg", tooLarge},
        {dir / "huge.png", tooLarge},
        {dir / "huge.bmp", tooLarge},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertFile(c.path.c_str(), (dir / "out.bmp").c_str(), {127, FALSE, FALSE}), c.reason) << c.path;
    // Whatever the limit, a picture no picture can hold is said to be one.
    ConvertSettings limited{127, FALSE, FALSE};
    limited.limits.maxPixels = 1000;
    EXPECT_EQ(ConvertFile((dir / "huge.png").c_str(), (dir / "out.bmp").c_str(), limited), tooLarge);
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
}
