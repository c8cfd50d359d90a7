// The output formats beside BMP hold exactly the BMP's pixels.
#include "imagefile/BmpFile.h"
#include "imagefile/FileNames.h"
#include "imagefile/MonoFile.h"
#include "imagefile/PictureSink.h"
#include "imagefile/PngFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// White or black by a pattern that differs along rows and columns, with
// gray bytes only in green and red (the writers read blue).
void TwoColours(CImage& img, int w, int h)
{
    // A fatal assertion needs a function returning void, so the picture comes back through the
    // reference. On failure it leaves this helper only and the calling test goes on.
    ASSERT_EQ(img.Create(w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = img.GetPixelPtr(x, y);
            // Along row 0 the remainders run 0, 3, 6, 2, so the pixels are white, black, black,
            // white. The pattern repeats every 7 pixels, out of step with the 8 pixels of a packed
            // byte, so a shift by a bit or a byte shows.
            p[0] = ((x * 3 + y * 5) % 7 < 3) ? 255 : 0;
            // These bytes wrap at 256 and must not reach any output; a writer that read green or
            // red would produce another picture.
            p[1] = BYTE(x);
            p[2] = BYTE(y);
        }
}

// The length is passed in because the expected bytes contain a zero, where a plain C string would
// end.
std::vector<BYTE> Picture(const char* bytes, size_t n)
{
    return std::vector<BYTE>(bytes, bytes + n);
}

}  // namespace

TEST(MonoWriters, PbmIsRawP4TopRowFirstWithOneForBlack)
{
    CImage img;
    ASSERT_EQ(img.Create(10, 2), 0);
    img.Fill(255);
    // Only blue goes to 0 while green and red stay 255, and the pixel must still count as black.
    img.GetPixelPtr(0, 0)[0] = 0;
    img.GetPixelPtr(9, 0)[0] = 0;
    img.GetPixelPtr(1, 1)[0] = 0;
    // Ten pixels take two bytes per row, leftmost pixel in the highest bit, the six spare bits
    // zero. Row 0 has pixel 0 black (0x80) and pixel 9, the second bit of the second byte (0x40);
    // row 1 has pixel 1 black (0x40, 0x00).
    const char expected[] = "P4\n10 2\n\x80\x40\x40\x00";
    // The subtraction drops the literal's own terminator, not the picture's final zero byte.
    EXPECT_EQ(MonoPbmFileBytes(&img), Picture(expected, sizeof expected - 1));
    EXPECT_TRUE(MonoPbmFileBytes(nullptr).empty());
}

TEST(MonoWriters, PngIsOneBitGrayAndReadsBackToTheSamePixelsAtOddSizes)
{
    TempDir dir;
    // Widths just below, at and just above a multiple of 8 cover full and partly filled last bytes
    // of a row.
    for (auto [w, h] : {std::pair{1, 1}, {7, 3}, {8, 1}, {9, 2}, {33, 5}, {256, 256}, {257, 3}}) {
        CImage img, back;
        TwoColours(img, w, h);
        const std::vector<BYTE> png = MonoPngFileBytes(&img);
        // The 8-byte signature and the 25-byte header chunk make 33 bytes, so the two header bytes
        // read next are in range.
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(png[24], 1) << "bit depth, " << w << "x" << h;
        EXPECT_EQ(png[25], 0) << "colour type gray, " << w << "x" << h;
        WriteBytes(dir / "o.png", png);
        CPictureSink sink(&back);
        ReadReport report;
        ASSERT_EQ(StreamPngFile((dir / "o.png").c_str(), &sink, {}, &report), ReadProblem::None) << report.detail;
        ASSERT_EQ(back.GetSize().cx, w);
        ASSERT_EQ(back.GetSize().cy, h);
        // The sides use different channels on purpose: the original holds its black or white in
        // blue alone, while a gray PNG is read back with the level in green too.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(back.GetPixelPtr(x, y)[1], img.GetPixelPtr(x, y)[0])
                    << x << "," << y << " of " << w << "x" << h;
        EXPECT_EQ(MonoPngFileBytes(&img), png) << "the same picture, the same bytes";
    }
}

TEST(MonoWriters, EveryFormatIsSavedAsItsRecordWritesIt)
{
    TempDir dir;
    CImage img;
    TwoColours(img, 256, 256);
    ASSERT_EQ(FileFormats().front().kind, ImageFileKind::Bmp) << "BMP is the default";
    EXPECT_EQ(FormatOfKind(ImageFileKind::Bmp)->output.fileBytes(GrayViewOf(img), {}), MonoBmpFileBytes(&img));
    for (const FileFormat& f : FileFormats()) {
        if (!f.Writes())
            continue;
        const std::string ending = "." + f.endings.front();
        const std::string path = dir / ("o" + ending);
        ASSERT_EQ(SaveMonoFile(f.kind, &img, path.c_str()), 0) << f.name;
        // Default settings are used here, so the saved file must not depend on the name in the
        // path, even for formats that can carry one.
        EXPECT_EQ(ReadBytes(path), f.output.fileBytes(GrayViewOf(img), {})) << f.name;
        // Addresses are compared: the lookup must return the table's own record, not a copy.
        EXPECT_EQ(WriteFormatNamed(f.word), &f);
        EXPECT_STREQ(DefaultOutputPath("/p/a.b.jpg", f.kind), ("/p/a.b_bw" + ending).c_str());
        EXPECT_TRUE(IsOutputName(("/p/a_bw" + ending).c_str())) << f.name;
    }
    EXPECT_EQ(SaveMonoFile(ImageFileKind::Png, nullptr, (dir / "none.png").c_str()), -1);
    EXPECT_EQ(SaveMonoFile(ImageFileKind::Jpeg, &img, (dir / "x.jpg").c_str()), -1) << "JPEG has no writer";
    // A refused save must leave no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.jpg"));
    EXPECT_EQ(WriteFormatNamed("PNG"), nullptr) << "--format's words are lower case";
    EXPECT_EQ(WriteFormatNamed("jpeg"), nullptr) << "JPEG is read, not written";
    EXPECT_EQ(FormatEndingsText(FormatRole::Written), ".bmp, .pbm, .png, .xbm, .h, .c or .bin");
}

TEST(MonoWriters, AnOutputNamesItsFormatByItsEnding)
{
    struct Case {
        const char* path;
        // Says whether the last part of the path has a dot, not whether the ending is known: "o."
        // counts, while the dot in "a.png/out" belongs to a directory and does not.
        bool hasEnding;
        const char* format;  // nullptr: none
    } cases[] = {
        {"o.bmp", true, "bmp"},   {"O.PNG", true, "png"},          {"d/o.Pbm", true, "pbm"},
        {"o.jpg", true, nullptr}, {"o.bmp.gz", true, nullptr},     {"o.", true, nullptr},
        {"out", false, nullptr},  {"/dev/stdout", false, nullptr}, {"a.png/out", false, nullptr},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that leaves it unset fails.
        bool hasEnding = !c.hasEnding;
        const FileFormat* format = WriteFormatOfName(c.path, &hasEnding);
        EXPECT_EQ(hasEnding, c.hasEnding) << c.path;
        EXPECT_STREQ(format ? format->word : nullptr, c.format) << c.path;
    }
    EXPECT_FALSE(IsOutputName("/p/a_bw.jpg"));
    EXPECT_FALSE(IsOutputName("/p/a_bw.PNG")) << "an output's name is written in lower case";
}

// Every written format's record judges its own outputs: what its writer
// made is complete, and the same cut by a byte, grown by one, or asked for
// at another size, in another layout or under another name is not, where
// the file can tell (raw bytes in rows say nothing of their bit order).
TEST(MonoWriters, EveryRecordJudgesWhatItsWriterMakes)
{
    TempDir dir;
    // The judge gets only an open descriptor, the size and the settings, never a path, so it must
    // decide from the contents and what was asked for.
    const auto judged = [&](const FileFormat& f, const std::vector<BYTE>& bytes, const OutputSettings& s) {
        WriteBytes(dir / "o", bytes);
        const int fd = open((dir / "o").c_str(), O_RDONLY | O_CLOEXEC);
        const bool whole = fd >= 0 && f.output.isComplete(WrittenFile{fd, bytes.size()}, s);
        close(fd);
        return whole;
    };
    for (const FileFormat& f : FileFormats()) {
        if (!f.Writes())
            continue;
        ASSERT_NE(f.output.isComplete, nullptr) << f.name << ": nothing is complete without a judge";
        // 256 fills its row bytes exactly; 36 needs 5 bytes and leaves 4 bits spare.
        for (const SIZE size : {SIZE{256, 256}, SIZE{36, 45}}) {
            CImage img;
            TwoColours(img, size.cx, size.cy);
            const ByteLayout layouts[] = {ByteLayout::RowsMsb, ByteLayout::RowsLsb, ByteLayout::Pages};
            for (const ByteLayout layout : layouts) {
                // A format that ignores the layout is judged once, in the first one.
                if (!f.output.takesLayout && layout != ByteLayout::RowsMsb)
                    continue;
                SCOPED_TRACE(std::string(f.name) + " " + std::to_string(size.cx) + " x " + std::to_string(size.cy) +
                             " layout " + std::to_string(int(layout)));
                const OutputSettings s{.size = size, .bytes = layout, .stem = "logo"};
                const std::vector<BYTE> bytes = f.output.fileBytes(GrayViewOf(img), s);
                EXPECT_TRUE(judged(f, bytes, s));
                EXPECT_FALSE(judged(f, {bytes.begin(), bytes.end() - 1}, s)) << "cut by a byte";
                std::vector<BYTE> longer = bytes;
                // A whole PNG already ends in 0x82, the last byte of its end chunk's checksum, so
                // looking at the final byte alone would not catch the extra one.
                longer.push_back(f.kind == ImageFileKind::Png ? 0x82 : '\n');
                EXPECT_FALSE(judged(f, longer, s)) << "a byte longer";
                OutputSettings wider = s, larger = s;
                // In raw rows 36 and 37 pixels both take 5 bytes, but 256 and 257 take 32 and 33.
                ++wider.size.cx;
                // Eight more pixels add a byte to every row, so even raw rows change length.
                larger.size = {size.cx + 8, size.cy + 8};
                // Raw rows one pixel wider may hold as many bytes.
                EXPECT_EQ(judged(f, bytes, wider),
                          f.kind == ImageFileKind::Raw && layout != ByteLayout::Pages && size.cx % 8 != 0)
                    << "another width";
                EXPECT_FALSE(judged(f, bytes, larger)) << "another size";
                OutputSettings renamed = s;
                renamed.stem = "other";
                // Only these two kinds are expected to notice another stem.
                const bool named = f.kind == ImageFileKind::Xbm || f.kind == ImageFileKind::CArray;
                EXPECT_EQ(judged(f, bytes, renamed), !named) << "another name";
                for (const ByteLayout other : layouts) {
                    OutputSettings laid = s;
                    laid.bytes = other;
                    // A C array must reveal its layout even at equal length. Other formats can
                    // tell only by length, so raw rows in one bit order also pass as the other.
                    const bool told = f.kind == ImageFileKind::CArray ||
                                      f.output.fileBytes(GrayViewOf(img), laid).size() != bytes.size();
                    if (f.output.takesLayout && other != layout) {
                        EXPECT_EQ(judged(f, bytes, laid), !told) << "judged in layout " << int(other);
                    }
                }
            }
        }
    }
    EXPECT_EQ(FormatWordsText(FormatRole::Layout, ", ", " and "), "c and raw");
    EXPECT_TRUE(FormatOfKind(ImageFileKind::Png)->output.Ready(nullptr)) << "libpng is loaded for PNG outputs";
}
