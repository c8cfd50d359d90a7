// How a named file is read: as what its first bytes hold, else as its
// ending says, among the formats the asking program reads.
#include "imagefile/Formats.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

// Every signature of a TIFF (little- and big-endian, classic and BigTIFF)
// and of a GIF (87a, 89a) is read as one, whatever the name; a start that
// is almost one is not.
TEST(FormatResolution, TiffsAndGifsAreKnownByEachOfTheirSignatures)
{
    TempDir dir;
    const FileFormat* kTiff = FormatOfKind(ImageFileKind::Tiff);
    const FileFormat* kGif = FormatOfKind(ImageFileKind::Gif);
    struct Case {
        std::vector<unsigned char> bytes;
        const FileFormat* held;
    } cases[] = {
        {{'I', 'I', 42, 0, 8, 0, 0, 0}, kTiff},
        {{'M', 'M', 0, 42, 0, 0, 0, 8}, kTiff},
        {{'I', 'I', 43, 0, 8, 0, 0, 0}, kTiff},
        {{'M', 'M', 0, 43, 0, 8, 0, 0}, kTiff},
        {{'I', 'I', 42, 1}, nullptr},
        {{'M', 'M', 42, 0}, nullptr},
        {{'G', 'I', 'F', '8', '7', 'a'}, kGif},
        {{'G', 'I', 'F', '8', '9', 'a'}, kGif},
        {{'G', 'I', 'F', '8', '8', 'a'}, nullptr},
        {{'G', 'I', 'F', '8'}, nullptr},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string name = dir / ("download" + std::to_string(i++) + ".jpg");
        SCOPED_TRACE(name);
        WriteBytes(name, c.bytes);
        const InputFormat read = ResolveInputFormat(name.c_str(), FormatRole::Read);
        EXPECT_EQ(read.held, c.held);
        EXPECT_EQ(read.format, c.held ? c.held : FormatOfKind(ImageFileKind::Jpeg));
    }
    WriteBytes(dir / "scan.TIF", {'h', 'i'});
    WriteBytes(dir / "anim.Gif", {'h', 'i'});
    EXPECT_EQ(ResolveInputFormat((dir / "scan.TIF").c_str(), FormatRole::Dialog).format, kTiff);
    EXPECT_EQ(ResolveInputFormat((dir / "anim.Gif").c_str(), FormatRole::Dialog).format, kGif);
}

TEST(FormatResolution, ContentDecidesBeforeTheEndingForEachProgram)
{
    TempDir dir;
    const std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const std::vector<unsigned char> jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
    const std::vector<unsigned char> bmp = {'B', 'M', 0, 0};
    const std::vector<unsigned char> pbm = {'P', '4', '\n', '1'};
    const std::vector<unsigned char> text = {'h', 'i'};
    const FileFormat* kBmp = FormatOfKind(ImageFileKind::Bmp);
    const FileFormat* kJpeg = FormatOfKind(ImageFileKind::Jpeg);
    const FileFormat* kPng = FormatOfKind(ImageFileKind::Png);
    const FileFormat* kPbm = FormatOfKind(ImageFileKind::Pbm);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const FileFormat* named;
        const FileFormat* held;
        const FileFormat* converter;  // read as by nimaru-batch
        const FileFormat* dialog;     // read as by the dialog
    } cases[] = {
        {"a.jpg", jpeg, kJpeg, kJpeg, kJpeg, kJpeg},        {"download.jpg", png, kJpeg, kPng, kPng, kPng},
        {"scan.JPG", bmp, kJpeg, kBmp, kBmp, kBmp},         {"photo", jpeg, nullptr, kJpeg, kJpeg, kJpeg},
        {"text.jpg", text, kJpeg, nullptr, kJpeg, kJpeg},   {"text.png", text, kPng, nullptr, kPng, kPng},
        {"made.jpg", pbm, kJpeg, kPbm, nullptr, nullptr},   {"out.pbm", text, kPbm, nullptr, nullptr, nullptr},
        {"out.pbm.png", pbm, kPng, kPbm, nullptr, nullptr}, {"notes.txt", text, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / c.name, c.bytes);
        const InputFormat read = ResolveInputFormat((dir / c.name).c_str(), FormatRole::Read);
        EXPECT_EQ(read.named, c.named);
        EXPECT_EQ(read.held, c.held);
        EXPECT_EQ(read.format, c.converter);
        EXPECT_FALSE(read.empty);
        EXPECT_EQ(ResolveInputFormat((dir / c.name).c_str(), FormatRole::Dialog).format, c.dialog);
        // Whatever is chosen can read: a format that is only written never is.
        EXPECT_TRUE(!read.format || read.format->Reads());
    }
    WriteBytes(dir / "empty.jpg", {});
    EXPECT_TRUE(ResolveInputFormat((dir / "empty.jpg").c_str(), FormatRole::Read).empty);
    // A FIFO is not opened (its bytes belong to its reader): its name decides.
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0644), 0);
    const InputFormat fifo = ResolveInputFormat((dir / "pipe.png").c_str(), FormatRole::Read);
    EXPECT_EQ(fifo.format, kPng);
    EXPECT_EQ(fifo.held, nullptr);
    EXPECT_FALSE(fifo.empty);
    const InputFormat missing = ResolveInputFormat((dir / "missing.jpg").c_str(), FormatRole::Read);
    EXPECT_EQ(missing.format, kJpeg);
    EXPECT_EQ(missing.held, nullptr);

    // Asked to read, a format that is only written refuses instead.
    ReadReport report;
    EXPECT_EQ(kPbm->StreamFile((dir / "a.jpg").c_str(), nullptr, ReadLimits{}, &report), ReadProblem::NotRead);
    EXPECT_EQ(report.problem, ReadProblem::NotRead);
}
