// A picture no longer wanted: every reader stops at the first point its
// library allows, asks for no further row and says why (ReadFailed,
// ECANCELED), however far it had come.
#include "imagefile/GifFile.h"
#include "imagefile/HeifFile.h"
#include "imagefile/JpegFile.h"
#include "imagefile/PngFile.h"
#include "imagefile/TiffFile.h"
#include "imagefile/WebpFile.h"
#include "support/HeifFixtures.h"
#include "support/JpegFixtures.h"
#include "support/LibraryTools.h"
#include "support/PngFixtures.h"
#include "support/TempDir.h"
#include "support/TiffGifFixtures.h"
#include "support/WebpFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Gives the picture up as the dialog's load does, once nRows rows were
// handed over (0: as the picture begins; -2: once the header is read; -3:
// never), and counts what the reader asks and hands over after it has said
// so.
class GivingUpSink : public IRowSink {
public:
    GivingUpSink(std::atomic<bool>* pAbandoned, int nRows, int nPage)
        : m_abandoned(*pAbandoned),
          m_rows(nRows),
          m_page(nPage)
    {
    }
    int WantedPage() const override { return m_page; }
    // Asked once the header is read, before the picture is decoded: -2
    // gives up there.
    bool WantsOrientation() const override
    {
        if (m_rows == -2)
            m_abandoned = true;
        return true;
    }
    BOOL Begin(int nWidth, int nHeight) override
    {
        m_began = true;
        m_height = nHeight;
        m_row.resize(3 * static_cast<size_t>(nWidth));
        if (m_rows == 0)
            m_abandoned = true;
        return TRUE;
    }
    int NextWantedRow(int y) const override
    {
        if (m_abandoned) {
            m_asksAfter += m_saidStop ? 1 : 0;
            m_saidStop = true;
            return m_height;
        }
        return y;
    }
    BYTE* RowBuffer(int) override { return m_row.data(); }
    void RowDone(int) override
    {
        m_handedAfter += m_abandoned ? 1 : 0;
        if (++m_done == m_rows)
            m_abandoned = true;
    }

    bool m_began = false;
    mutable int m_asksAfter = 0;  // after the sink has once answered that no row is wanted
    mutable bool m_saidStop = false;
    int m_handedAfter = 0;

private:
    std::atomic<bool>& m_abandoned;
    int m_rows, m_page;
    int m_height = 0, m_done = 0;
    std::vector<BYTE> m_row;
};

using Reader = std::function<ReadProblem(const std::string&, IRowSink*, const ReadLimits&, ReadReport*)>;

// A reader of a named file, as the table's readers are called.
template <auto Stream>
ReadProblem ReadNamed(const std::string& path, IRowSink* sink, const ReadLimits& limits, ReadReport* report)
{
    return Stream(path.c_str(), sink, limits, report);
}
constexpr auto ReadPng = ReadNamed<StreamPngFile>;
constexpr auto ReadJpeg = ReadNamed<StreamJpegFile>;
constexpr auto ReadTiff = ReadNamed<StreamTiffFile>;
constexpr auto ReadGif = ReadNamed<StreamGifFile>;
constexpr auto ReadWebp = ReadNamed<StreamWebpFile>;
constexpr auto ReadHeif = ReadNamed<StreamHeifFile>;

unsigned Sample(int x, int y, int c)
{
    return static_cast<unsigned>((x * 3 + y * 5 + c * 70) & 0xFF);
}

struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Reader read;
    int page;           // the page or frame asked for
    bool decodedFirst;  // decoded whole before any row is handed over: given up before, it never begins
};

std::vector<Case> Cases(const TempDir& dir)
{
    std::vector<Case> cases = {
        {"PNG", EncodePng(PngShape{120, 90, 2, 8, false, {}, {}, {}}, Sample), ReadPng, 0, false},
        {"interlaced PNG", EncodePng(PngShape{120, 90, 2, 8, true, {}, {}, {}}, Sample), ReadPng, 0, false},
        {"JPEG", EncodeJpeg({120, 96, 3, false, 90}), ReadJpeg, 0, false},
        {"progressive JPEG", EncodeJpeg({120, 96, 3, true, 90}), ReadJpeg, 0, false},
        {"TIFF", EncodeTiff(120, 90), ReadTiff, 0, false},
        {"Group 4 TIFF's second page", EncodeTiff(120, 90, 2, true), ReadTiff, 1, false},
        {"GIF's third frame", EncodeGif(120, 90, 3), ReadGif, 2, true},
        {"WebP", EncodeWebp({120, 90, false, false, 75}, Sample), ReadWebp, 0, true},
        {"HEIF", EncodeHeif({64, 48, false, false, false, 80}, Sample), ReadHeif, 0, true},
        {"AVIF", EncodeHeif({64, 48, false, true, false, 60}, Sample), ReadHeif, 0, true},
    };
    // Tiles, decoded a band at a time.
    WriteBytes(dir / "strips.tif", EncodeTiff(120, 90));
    if (RunTool("tiffcp -t -w 32 -l 32 '" + dir / "strips.tif" + "' '" + dir / "tiles.tif" + "'"))
        cases.push_back({"tiled TIFF", ReadBytes(dir / "tiles.tif"), ReadTiff, 0, false});
    else
        ADD_FAILURE() << "tiffcp is missing (package libtiff-tools)";
    // An animation's third frame, its frames made by libwebp's own tool.
    WriteBytes(dir / "f1.png", EncodePng(PngShape{60, 40, 2, 8, false, {}, {}, {}}, Sample));
    WriteBytes(dir / "f2.png",
               EncodePng(PngShape{60, 40, 2, 8, false, {}, {}, {}}, [](int x, int, int) { return x * 4u; }));
    if (RunTool("img2webp -lossless '" + dir / "f1.png" + "' '" + dir / "f2.png" + "' '" + dir / "f1.png" + "' -o '" +
                dir / "a.webp" + "'"))
        cases.push_back({"animated WebP's third frame", ReadBytes(dir / "a.webp"), ReadWebp, 2, true});
    else
        ADD_FAILURE() << "img2webp is missing (package webp)";
    return cases;
}

}  // namespace

// Given up before the read, a reader that decodes the picture whole first
// begins none; given up as the
// picture begins, or after three of its rows, it hands over no further row
// and asks for none.
TEST(AbandonedRead, EveryReaderStopsWhereItIsGivenUp)
{
    TempDir dir;
    for (const Case& c : Cases(dir)) {
        ASSERT_FALSE(c.file.empty()) << c.name << " could not be made here";
        const std::string path = dir / "picture";
        WriteBytes(path, c.file);
        // Rows handed over before it is given up: -1 before the read.
        for (const int rows : {-1, 0, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", given up after " + std::to_string(rows) + " rows");
            std::atomic<bool> abandoned{rows < 0};
            GivingUpSink sink(&abandoned, rows, c.page);
            ReadLimits limits;
            limits.pAbandoned = &abandoned;
            ReadReport report;
            EXPECT_EQ(c.read(path, &sink, limits, &report), ReadProblem::ReadFailed);
            EXPECT_EQ(report.problem, ReadProblem::ReadFailed);
            EXPECT_EQ(report.osError, ECANCELED);
            if (c.decodedFirst) {
                EXPECT_EQ(sink.m_began, rows >= 0);
            }
            EXPECT_EQ(sink.m_handedAfter, 0);
            EXPECT_EQ(sink.m_asksAfter, 0);
        }
    }
}

// The frames after the one given up are not walked: of a hundred, the read
// ends before a quarter of the file.
TEST(AbandonedRead, AGifsLaterFramesAreNotRead)
{
    TempDir dir;
    const std::vector<uint8_t> gif = EncodeGif(200, 200, 100);
    WriteBytes(dir / "a.gif", gif);
    FILE* stream = std::fopen((dir / "a.gif").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    std::atomic<bool> abandoned{false};
    GivingUpSink sink(&abandoned, 0, 0);
    ReadLimits limits;
    limits.pAbandoned = &abandoned;
    ReadReport report;
    EXPECT_EQ(StreamGifStream(stream, &sink, limits, &report), ReadProblem::ReadFailed);
    EXPECT_EQ(report.osError, ECANCELED);
    EXPECT_LT(std::ftell(stream), static_cast<long>(gif.size() / 4));
    std::fclose(stream);
}

// Given up once the header is read, a picture is not decoded at all: a
// file whose picture data is damaged is then not found damaged (not even
// by an interlaced PNG's passes), and of an animation whose second frame
// is damaged, not even the first frame is decoded.
TEST(AbandonedRead, APictureGivenUpBeforeItsDecodeIsNotDecoded)
{
    TempDir dir;
    // The bytes from from to to made 0xFF.
    const auto damaged = [](std::vector<uint8_t> file, size_t from, size_t to) {
        std::fill(file.begin() + static_cast<std::ptrdiff_t>(from), file.begin() + static_cast<std::ptrdiff_t>(to),
                  uint8_t(0xFF));
        return file;
    };
    struct File {
        std::string name;
        std::vector<uint8_t> bytes;
        Reader read;
        int page;
        bool begins;  // begins the picture before it decodes any of it
    };
    std::vector<File> files;
    // An interlaced PNG's passes, its compressed data damaged past the middle.
    const std::vector<uint8_t> png = EncodePng(PngShape{120, 90, 2, 8, true, {}, {}, {}}, [](int x, int y, int c) {
        return (static_cast<unsigned>(x * 7919 + y * 104729 + c * 31) * 2654435761u) >> 24;
    });
    files.push_back({"interlaced PNG", damaged(png, png.size() / 2, png.size() - 12), ReadPng, 0, true});
    const std::vector<uint8_t> webp = EncodeWebp({120, 90, false, true, 75}, Sample);
    files.push_back({"WebP", damaged(webp, webp.size() / 2, webp.size()), ReadWebp, 0, false});
    const std::vector<uint8_t> heif = EncodeHeif({64, 48, false, false, false, 80}, Sample);
    // The length of the picture's first coded unit, which libheif reads only as it decodes.
    const size_t data = std::string(heif.begin(), heif.end()).find("mdat") + 4;
    ASSERT_LT(data, heif.size());
    files.push_back({"HEIF", damaged(heif, data, data + 4), ReadHeif, 0, false});
    WriteBytes(dir / "f1.webp", EncodeWebp({60, 40, false, true, 75}, Sample));
    WriteBytes(dir / "f2.webp", EncodeWebp({60, 40, false, true, 75}, [](int x, int y, int c) {
                   return (static_cast<unsigned>(x * 7919 + y * 104729 + c * 31) * 2654435761u) >> 24;
               }));
    ASSERT_TRUE(RunTool("webpmux -frame '" + dir / "f1.webp" + "' +100+0+0+0-b -frame '" + dir / "f2.webp" +
                        "' +100+0+0+0-b -o '" + dir / "a.webp" + "'"))
        << "webpmux is missing (package webp)";
    // The second frame's data, from its middle on.
    std::vector<uint8_t> animation = ReadBytes(dir / "a.webp");
    const std::string text(animation.begin(), animation.end());
    const size_t secondFrame = text.find("ANMF", text.find("ANMF") + 4);
    ASSERT_NE(secondFrame, std::string::npos);
    files.push_back({"animation", damaged(animation, (secondFrame + animation.size()) / 2, animation.size() - 8),
                     ReadWebp, 1, false});
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.bytes.empty());
        const std::string path = dir / "picture";
        WriteBytes(path, f.bytes);
        std::atomic<bool> abandoned{false};
        ReadLimits limits;
        limits.pAbandoned = &abandoned;
        GivingUpSink wanted(&abandoned, -3, f.page);
        ReadReport report;
        EXPECT_EQ(f.read(path, &wanted, limits, &report), ReadProblem::Damaged) << "the file shows its damage";
        GivingUpSink givenUp(&abandoned, -2, f.page);
        report = {};
        EXPECT_EQ(f.read(path, &givenUp, limits, &report), ReadProblem::ReadFailed) << report.detail;
        EXPECT_EQ(report.osError, ECANCELED);
        EXPECT_EQ(givenUp.m_began, f.begins);
    }
}

// Given up in the middle of a frame's data, a GIF is read no further than
// the line it was on.
TEST(AbandonedRead, AGifStopsWithinTheFrameItIsGivenUpIn)
{
    const std::vector<uint8_t> gif = EncodeGif(1000, 1000, 1);
    struct Source {
        const std::vector<uint8_t>& bytes;
        std::atomic<bool> abandoned{false};
        size_t at = 0;
    } source{gif};
    // Reads the file from memory, giving the picture up once half of it is read.
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
        auto& s = *static_cast<Source*>(cookie);
        const size_t n = std::min(size, s.bytes.size() - s.at);
        std::copy_n(s.bytes.begin() + static_cast<std::ptrdiff_t>(s.at), n, buffer);
        s.at += n;
        if (s.at >= s.bytes.size() / 2)
            s.abandoned = true;
        return static_cast<ssize_t>(n);
    };
    FILE* stream = fopencookie(&source, "rb", io);
    ASSERT_NE(stream, nullptr);
    std::setvbuf(stream, nullptr, _IONBF, 0);
    GivingUpSink sink(&source.abandoned, -3, 0);
    ReadLimits limits;
    limits.pAbandoned = &source.abandoned;
    ReadReport report;
    EXPECT_EQ(StreamGifStream(stream, &sink, limits, &report), ReadProblem::ReadFailed);
    EXPECT_EQ(report.osError, ECANCELED);
    EXPECT_FALSE(sink.m_began);
    EXPECT_LT(source.at, gif.size() / 2 + 4096) << "of " << gif.size();
    std::fclose(stream);
}
