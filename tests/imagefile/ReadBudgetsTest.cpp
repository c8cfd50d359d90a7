// Every reader's budgets at the limit and one past it, with the amounts
// worked out by hand: what passes at the limit is refused one below it,
// and the refusal names the amount and the limit.
#include "binarize/StreamPlacer.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
#include "imagefile/MemoryBudget.h"
#include "imagefile/PngFile.h"
#include "imagefile/Spool.h"
#include "support/BmpBuilder.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

enum class Reader { Bmp, Jpeg, Png };

struct Budget {
    const char* name;
    Reader reader;
    std::vector<uint8_t> file;
    ReadProblem problem;        // the budget at stake
    unsigned long long amount;  // what the file costs, by hand
    bool pixels;                // the pixel budget (else memory)
};

ReadProblem Read(Reader reader, const std::string& path, const ReadLimits& limits, ReadReport* pReport)
{
    CImage work;
    CStreamPlacer placer(&work);
    switch (reader) {
    case Reader::Bmp:
        return StreamBmpFile(path.c_str(), &placer, limits, pReport);
    case Reader::Jpeg:
        return StreamJpegFile(path.c_str(), &placer, limits, pReport);
    case Reader::Png:
        return StreamPngFile(path.c_str(), &placer, limits, pReport);
    }
    return ReadProblem::NotRead;
}

std::vector<uint8_t> Bmp7x3()
{
    BmpBuilder b;
    b.width = 7;
    b.height = 3;
    b.rows.assign(3, std::vector<uint8_t>(24, 90));
    return b.Build();
}

}  // namespace

TEST(ReadBudgets, EachReaderPassesAtTheLimitAndRefusesOnePast)
{
    const auto levels = [](int x, int y, int c) { return unsigned(x * 3 + y * 5 + c) % 256; };
    // A progressive 64 x 64 colour JPEG (4:2:0) keeps every coefficient:
    // luma 8 x 8 blocks, chroma 4 x 4 each, 128 bytes a block: 12288 bytes;
    // plus four rows of 8-pixel blocks per component at twice the sampling
    // height (4 x 8 x 2 x 8 blocks x 8 for luma, 4 x 8 x 2 x 4 x 8 for each
    // chroma: 8192 bytes), 8 bytes a pixel of one row (512) and the rows of
    // the reader and the sink (3 + 3 bytes a pixel: 384): 21376.
    const Budget cases[] = {
        {"BMP 7 x 3", Reader::Bmp, Bmp7x3(), ReadProblem::TooManyPixels, 21, true},
        {"JPEG 64 x 64", Reader::Jpeg, EncodeJpeg({64, 64, 3, false, 90}), ReadProblem::TooManyPixels, 4096, true},
        {"PNG 100 x 70", Reader::Png, EncodePng({100, 70, 2, 8, false, {}, {}}, levels), ReadProblem::TooManyPixels,
         7000, true},
        {"progressive JPEG 64 x 64", Reader::Jpeg, EncodeJpeg({64, 64, 3, true, 90}), ReadProblem::TooMuchMemory, 21376,
         false},
        // libpng's two rows of at most 4 bytes a pixel at 8 bits, 104
        // pixels wide, and 53 bytes over (4 x 104 + 53 = 469 each: 938);
        // the reader's row of 3 x 100 bytes, or interlaced, the whole picture.
        {"PNG 100 x 70", Reader::Png, EncodePng({100, 70, 2, 8, false, {}, {}}, levels), ReadProblem::TooMuchMemory,
         1238, false},
        {"interlaced PNG 100 x 70", Reader::Png, EncodePng({100, 70, 2, 8, true, {}, {}}, levels),
         ReadProblem::TooMuchMemory, 21938, false},
        // A row as wide as a file may make it: 8 bytes a pixel at 16 bits
        // (800000 + 57 each) and the reader's 300000: 1900114.
        {"16-bit RGBA PNG 100000 x 1", Reader::Png,
         EncodePng({100000, 1, 6, 16, false, {}, {}}, [](int x, int, int c) { return unsigned(x * 7 + c) % 65536; }),
         ReadProblem::TooMuchMemory, 1900114, false},
        // 1-bit gray: 4 bytes a pixel in libpng (400053 each), 3 in the reader.
        {"1-bit gray PNG 100000 x 1", Reader::Png,
         EncodePng({100000, 1, 0, 1, false, {}, {}}, [](int x, int, int) { return unsigned(x % 3 == 0); }),
         ReadProblem::TooMuchMemory, 1100106, false},
    };
    TempDir dir;
    for (const Budget& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "f", c.file);
        for (const unsigned long long limit : {c.amount, c.amount - 1}) {
            ReadLimits limits;
            (c.pixels ? limits.maxPixels : limits.maxMemory) = limit;
            ReadReport report;
            const ReadProblem status = Read(c.reader, dir / "f", limits, &report);
            if (limit == c.amount) {
                EXPECT_EQ(status, ReadProblem::None) << "at the limit: " << report.detail;
                continue;
            }
            EXPECT_EQ(status, c.problem) << "one past the limit";
            EXPECT_EQ(report.problem, c.problem);
            EXPECT_EQ(report.amount, c.amount);
            EXPECT_EQ(report.limit, limit);
        }
    }
}

// The work budget is 12 block-walks per 64 pixels of the pixel budget. A
// progressive gray 64 x 64 file walks its 64 blocks once per scan; libjpeg's
// script has 6 scans, and repeating the last one adds a walk each time. At
// the budget of 4096 pixels (768 walks) 12 scans pass and 13 are refused.
TEST(ReadBudgets, TheWorkBudgetHoldsAtTwelveWalksPer64Pixels)
{
    TempDir dir;
    ReadLimits limits;
    limits.maxPixels = 4096;
    for (const int scans : {12, 13}) {
        SCOPED_TRACE(std::to_string(scans) + " scans");
        WriteBytes(dir / "f.jpg", RepeatLastScan(EncodeJpeg({64, 64, 1, true, 90}), scans - 6));
        ReadReport report;
        const ReadProblem status = Read(Reader::Jpeg, dir / "f.jpg", limits, &report);
        if (scans == 12) {
            EXPECT_EQ(status, ReadProblem::None) << report.detail;
            continue;
        }
        EXPECT_EQ(status, ReadProblem::TooMuchWork);
        EXPECT_EQ(report.problem, ReadProblem::TooMuchWork);
        EXPECT_EQ(report.amount, 832u);
        EXPECT_EQ(report.limit, 768u);
    }
}

// A few bytes declaring 300 000 000 x 1 pixels of 1-bit gray are within
// the pixel budget but would cost libpng two rows of 1.2 GB and the reader
// 900 MB: 2 x (4 x 300000000 + 53) + 900000000 = 3300000106 bytes, refused
// under the default memory budget before libpng makes its rows or any
// picture is asked for.
TEST(ReadBudgets, AWidePngIsRefusedBeforeItsRowsAreMade)
{
    auto bytes = EncodePng({8, 1, 0, 1, false, {}, {}}, [](int, int, int) { return 1u; });
    DeclarePngSize(bytes, 300'000'000, 1);
    TempDir dir;
    WriteBytes(dir / "wide.png", bytes);
    struct CountingSink : CStreamPlacer {
        using CStreamPlacer::CStreamPlacer;
        BOOL Begin(int w, int h) override
        {
            begun = true;
            return CStreamPlacer::Begin(w, h);
        }
        bool begun = false;
    };
    CImage work;
    CountingSink sink(&work);
    CMemoryBudget shared(ReadLimits::kDefaultMaxMemory);
    ReadLimits limits;
    limits.pShared = &shared;
    ReadReport report;
    EXPECT_EQ(StreamPngFile((dir / "wide.png").c_str(), &sink, limits, &report), ReadProblem::TooMuchMemory);
    EXPECT_EQ(report.problem, ReadProblem::TooMuchMemory);
    EXPECT_EQ(report.amount, 3'300'000'106ULL);
    EXPECT_EQ(report.limit, ReadLimits::kDefaultMaxMemory);
    EXPECT_FALSE(sink.begun);
    EXPECT_TRUE(shared.Reserve(shared.Total())) << "nothing of the shared budget kept";
}

// A stream kept whole to be read is kept no further than the memory limit:
// at the limit it is kept, one byte past it refused with what was kept.
TEST(ReadBudgets, AStreamKeptWholeStopsAtTheMemoryLimit)
{
    for (const size_t length : {size_t(100), size_t(101)}) {
        SCOPED_TRACE(length);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const std::vector<char> bytes(length, 'x');
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), ssize_t(length));
        ::close(ends[1]);
        ReadReport report;
        const int fd = SpoolWholeStream(ends[0], "II*", 3, ReadLimits{ReadLimits::kDefaultMaxPixels, 103}, &report);
        ::close(ends[0]);
        if (length == 100) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::lseek(fd, 0, SEEK_END), 103);
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(report.problem, ReadProblem::TooMuchMemory);
            EXPECT_EQ(report.amount, 104u);
            EXPECT_EQ(report.limit, 103u);
        }
    }
}
