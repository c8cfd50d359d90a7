// How a named file is read: as what its first bytes hold, else as its
// ending says, among the formats the asking program reads.
#include "imagefile/InputRule.h"
#include "imagefile/PictureSink.h"
#include "imagefile/Refusals.h"
#include "support/PngFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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
        EXPECT_EQ(read.refusal.problem == ReadProblem::None, read.format != nullptr);
        EXPECT_EQ(ResolveInputFormat((dir / c.name).c_str(), FormatRole::Dialog).format, c.dialog);
        // Whatever is chosen can read: a format that is only written never is.
        EXPECT_TRUE(!read.format || read.format->Reads());
    }
    // Asked to read, a format that is only written refuses instead.
    ReadReport report;
    EXPECT_EQ(kPbm->StreamFile((dir / "a.jpg").c_str(), nullptr, ReadLimits{}, &report), ReadProblem::NotRead);
    EXPECT_EQ(report.problem, ReadProblem::NotRead);
}

// The input rule refuses, before anything is opened that could wait, what
// is not a regular file holding a format read, and says which it is.
TEST(FormatResolution, WhatIsNotARegularFileOfAFormatReadIsRefusedWithItsReason)
{
    TempDir dir;
    WriteBytes(dir / "empty.jpg", {});
    WriteBytes(dir / "out.pbm", {'h', 'i'});
    WriteBytes(dir / "made.jpg", {'P', '4', '\n', '1'});
    WriteBytes(dir / "notes.txt", {'h', 'i'});
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir / "pictures.jpg").c_str(), 0755), 0);
    const FileFormat* kJpeg = FormatOfKind(ImageFileKind::Jpeg);
    const FileFormat* kPng = FormatOfKind(ImageFileKind::Png);
    const FileFormat* kPbm = FormatOfKind(ImageFileKind::Pbm);
    const struct {
        std::string path;
        ReadProblem problem;
        unsigned fileType;
        int osError;
        const FileFormat* concerned;
    } cases[] = {
        {dir / "empty.jpg", ReadProblem::Empty, 0, 0, kJpeg},
        {dir / "out.pbm", ReadProblem::NotRead, 0, 0, kPbm},
        {dir / "made.jpg", ReadProblem::HoldsNotRead, 0, 0, kPbm},
        {dir / "notes.txt", ReadProblem::UnknownFormat, 0, 0, nullptr},
        {dir / "pipe.png", ReadProblem::NotAFile, S_IFIFO, 0, kPng},
        {dir / "pictures.jpg", ReadProblem::NotAFile, S_IFDIR, 0, kJpeg},
        {"/dev/null", ReadProblem::NotAFile, S_IFCHR, 0, nullptr},
        {dir / "missing.jpg", ReadProblem::CannotOpen, 0, ENOENT, kJpeg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (FormatRole role : {FormatRole::Read, FormatRole::Dialog}) {
            const InputFormat input = ResolveInputFormat(c.path.c_str(), role);
            EXPECT_EQ(input.format, nullptr);
            EXPECT_EQ(input.refusal.problem, c.problem);
            EXPECT_EQ(input.refusal.fileType, c.fileType);
            EXPECT_EQ(input.refusal.osError, c.osError);
            EXPECT_EQ(input.Concerned(), c.concerned);
        }
    }
}

// A file removed after it was planned is refused by every reader with why
// it could not be opened.
TEST(FormatResolution, AFileGoneAfterPlanningIsRefusedByEveryReaderWithWhy)
{
    TempDir dir;
    for (const FileFormat& format : FileFormats()) {
        if (!format.Reads())
            continue;
        SCOPED_TRACE(format.name);
        CImage image;
        CPictureSink sink(&image);
        ReadReport report;
        EXPECT_EQ(format.StreamFile((dir / ("gone." + format.endings.front())).c_str(), &sink, ReadLimits{}, &report),
                  ReadProblem::CannotOpen);
        EXPECT_EQ(report.osError, ENOENT);
        EXPECT_EQ(DescribeRefusal(&format, report, [](const char* s) { return s; }),
                  "cannot open: No such file or directory");
    }
}

// A name planned as a regular file and swapped for a FIFO before it is
// read is refused by every reader, not waited on, even when the FIFO has a
// writer with a whole picture in it.
TEST(FormatResolution, AFileSwappedForAFifoAfterPlanningIsRefusedByEveryReader)
{
    TempDir dir;
    // Longer than what a BMP stream's copy takes before it looks (a reader
    // that waits would wait here), shorter than a pipe holds.
    PngShape shape;
    shape.width = shape.height = 64;
    std::mt19937 random(20270103);
    std::vector<unsigned> noise(64 * 64 * 3);
    for (unsigned& n : noise)
        n = random() & 255;
    const std::vector<uint8_t> picture =
        EncodePng(shape, [&](int x, int y, int c) { return noise[size_t((y * 64 + x) * 3 + c)]; });
    ASSERT_GT(picture.size(), 2048u);
    for (const FileFormat& format : FileFormats()) {
        if (!format.Reads())
            continue;
        SCOPED_TRACE(format.name);
        const std::string path = dir / ("swapped." + format.endings.front());
        WriteBytes(path, picture);
        ASSERT_NE(ResolveInputFormat(path.c_str(), FormatRole::Read).format, nullptr);
        ASSERT_EQ(std::remove(path.c_str()), 0);
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        const int writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, picture.data(), picture.size()), static_cast<ssize_t>(picture.size()));
        CImage image;
        CPictureSink sink(&image);
        ReadReport report;
        EXPECT_EQ(format.StreamFile(path.c_str(), &sink, ReadLimits{}, &report), ReadProblem::NotAFile);
        EXPECT_EQ(report.fileType, unsigned(S_IFIFO));
        // Without a writer, an open that waited would wait for ever.
        ::close(writer);
        ReadReport alone;
        EXPECT_EQ(format.StreamFile(path.c_str(), &sink, ReadLimits{}, &alone), ReadProblem::NotAFile);
        ASSERT_EQ(std::remove(path.c_str()), 0);
    }
}
