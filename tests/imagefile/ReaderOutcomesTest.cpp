// What every reader of the format table answers, for a named file and for a
// stream read as standard input is: the same answer for the same fault,
// returned and in the report alike.
#include "imagefile/FileNames.h"
#include "imagefile/Formats.h"
#include "imagefile/PictureSink.h"
#include "support/BmpBuilder.h"
#include "support/JpegFixtures.h"
#include "support/LibraryTools.h"
#include "support/PngFixtures.h"
#include "support/TempDir.h"
#include "support/TiffGifFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Refuses every size, as the placement refuses one no picture can hold.
class RefusingSink : public CPictureSink {
public:
    using CPictureSink::CPictureSink;
    BOOL Begin(int, int) override { return FALSE; }
};

// As standard input is read: front to back where the format can, else
// copied first into a file that can be sought.
ReadProblem ReadAsStream(const FileFormat& format, const std::string& path, IRowSink* pSink, const ReadLimits& limits,
                         ReadReport* pReport)
{
    if (format.streamStream) {
        FILE* stream = std::fopen(path.c_str(), "rb");
        EXPECT_NE(stream, nullptr);
        const ReadProblem problem = format.streamStream(stream, pSink, limits, pReport);
        std::fclose(stream);
        return problem;
    }
    const int in = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(in, 0);
    const int copy = format.spool(in, nullptr, 0, limits, pReport);
    ::close(in);
    EXPECT_GE(copy, 0);
    const ReadProblem problem =
        format.StreamFile(("/proc/self/fd/" + std::to_string(copy)).c_str(), pSink, limits, pReport);
    ::close(copy);
    return problem;
}

}  // namespace

TEST(ReaderOutcomes, EveryReaderSaysWhatBecameOfTheFile)
{
    // A 4 x 3 picture in each format read, and how much of it leaves the
    // file cut short: a pixel of the BMP's rows, the JPEG's tables, the
    // PNG's data, the TIFF's directory, the GIF's last bytes, the WebP's
    // picture, the HEIF's and AVIF's compressed data (made by the libraries'
    // own encoders).
    TempDir tools;
    BmpBuilder bmp;
    bmp.width = 4;
    bmp.height = 3;
    bmp.rows.assign(3, std::vector<uint8_t>(12, 0x80));
    const std::vector<uint8_t> png =
        EncodePng({4, 3, 2, 8, false, {}, {}}, [](int x, int y, int c) { return unsigned(40 * (x + y + c)); });
    const std::map<ImageFileKind, std::pair<std::vector<uint8_t>, size_t>> pictures = {
        {ImageFileKind::Bmp, {bmp.Build(), bmp.Build().size() - 1}},
        {ImageFileKind::Jpeg, {EncodeJpeg({4, 3, 3, false, 90}), 100}},
        {ImageFileKind::Png, {png, 40}},
        {ImageFileKind::Tiff, {EncodeTiff(4, 3), 20}},
        {ImageFileKind::Gif, {EncodeGif(4, 3), EncodeGif(4, 3).size() - 4}},
        {ImageFileKind::Webp, {MadeByTool(tools, png, "cwebp IN -o OUT", "webp"), 60}},
        {ImageFileKind::Heif, {MadeByTool(tools, png, "heif-enc IN -o OUT", "heic"), 500}},
        {ImageFileKind::Avif, {MadeByTool(tools, png, "heif-enc -A IN -o OUT", "avif"), 250}},
    };
    for (const auto& [kind, picture] : pictures)
        ASSERT_GT(picture.first.size(), picture.second) << ImageFileKindName(kind) << ": its encoder is missing";
    enum class File { Whole, CutShort, Text, Missing };
    constexpr unsigned long long kAny = ReadLimits::kDefaultMaxPixels;
    struct Case {
        const char* name;
        File file;
        unsigned long long maxPixels;
        bool sinkRefuses;
        ReadProblem problem;
    } cases[] = {
        {"read", File::Whole, kAny, false, ReadProblem::None},
        {"missing", File::Missing, kAny, false, ReadProblem::CannotOpen},
        {"text", File::Text, kAny, false, ReadProblem::NotThisFormat},
        {"cut short", File::CutShort, kAny, false, ReadProblem::Damaged},
        {"a pixel over the limit", File::Whole, 11, false, ReadProblem::TooManyPixels},
        {"a size the sink refuses", File::Whole, kAny, true, ReadProblem::PictureTooLarge},
    };
    TempDir dir;
    int formats = 0;
    for (const FileFormat& format : FileFormats()) {
        if (!format.Reads())
            continue;
        ++formats;
        const auto picture = pictures.find(format.kind);
        ASSERT_NE(picture, pictures.end()) << format.name << " has no picture here";
        const std::vector<uint8_t>& whole = picture->second.first;
        for (const Case& c : cases)
            for (const bool stream : {false, true}) {
                if (stream && c.file == File::Missing)
                    continue;
                SCOPED_TRACE(std::string(format.name) + (stream ? " stream, " : " file, ") + c.name);
                const std::string path = dir / "f";
                std::remove(path.c_str());
                if (c.file == File::Whole)
                    WriteBytes(path, whole);
                else if (c.file == File::CutShort)
                    WriteBytes(path, {whole.begin(), whole.begin() + ptrdiff_t(picture->second.second)});
                else if (c.file == File::Text)
                    WriteBytes(path, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '\n'});
                ReadLimits limits;
                limits.maxPixels = c.maxPixels;
                CImage image;
                CPictureSink taking(&image);
                RefusingSink refusing(&image);
                IRowSink* sink = &taking;
                if (c.sinkRefuses)
                    sink = &refusing;
                ReadReport report;
                EXPECT_EQ(stream ? ReadAsStream(format, path, sink, limits, &report)
                                 : format.StreamFile(path.c_str(), sink, limits, &report),
                          c.problem);
                EXPECT_EQ(report.problem, c.problem) << report.detail;
                EXPECT_EQ(image.IsCreated(), c.problem == ReadProblem::None);
            }
    }
    EXPECT_EQ(formats, 8) << "BMP, JPEG, PNG, TIFF, GIF, WebP, HEIF and AVIF are read";
}
