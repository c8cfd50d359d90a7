// Every reader's budgets at the limit and one past it, with the amounts
// worked out by hand: what passes at the limit is refused one below it,
// and the refusal names the amount and the limit.
#include "binarize/StreamPlacer.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
#include "imagefile/PngFile.h"
#include "support/BmpBuilder.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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

short Read(Reader reader, const std::string& path, const ReadLimits& limits, ReadReport* pReport)
{
    CImage work;
    CStreamPlacer placer(&work);
    switch (reader) {
    case Reader::Bmp:
        return short(StreamBmpFile(path.c_str(), &placer, limits, pReport));
    case Reader::Jpeg:
        return StreamJpegFile(path.c_str(), &placer, limits, pReport);
    case Reader::Png:
        return StreamPngFile(path.c_str(), &placer, limits, pReport);
    }
    return -1;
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
    // chroma: 8192 bytes) and 8 bytes a pixel of one row (512): 20992.
    const Budget cases[] = {
        {"BMP 7 x 3", Reader::Bmp, Bmp7x3(), ReadProblem::TooManyPixels, 21, true},
        {"JPEG 64 x 64", Reader::Jpeg, EncodeJpeg({64, 64, 3, false, 90}), ReadProblem::TooManyPixels, 4096, true},
        {"PNG 100 x 70", Reader::Png, EncodePng({100, 70, 2, 8, false, {}, {}}, levels), ReadProblem::TooManyPixels,
         7000, true},
        {"progressive JPEG 64 x 64", Reader::Jpeg, EncodeJpeg({64, 64, 3, true, 90}), ReadProblem::TooMuchMemory, 20992,
         false},
        // One row of 3 x 100 bytes at a time; interlaced, the whole picture.
        {"PNG 100 x 70", Reader::Png, EncodePng({100, 70, 2, 8, false, {}, {}}, levels), ReadProblem::TooMuchMemory,
         300, false},
        {"interlaced PNG 100 x 70", Reader::Png, EncodePng({100, 70, 2, 8, true, {}, {}}, levels),
         ReadProblem::TooMuchMemory, 21000, false},
    };
    TempDir dir;
    for (const Budget& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "f", c.file);
        for (const unsigned long long limit : {c.amount, c.amount - 1}) {
            ReadLimits limits;
            (c.pixels ? limits.maxPixels : limits.maxMemory) = limit;
            ReadReport report;
            const short status = Read(c.reader, dir / "f", limits, &report);
            if (limit == c.amount) {
                EXPECT_EQ(status, 0) << "at the limit: " << report.detail;
                continue;
            }
            EXPECT_NE(status, 0) << "one past the limit";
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
        const short status = Read(Reader::Jpeg, dir / "f.jpg", limits, &report);
        if (scans == 12) {
            EXPECT_EQ(status, 0) << report.detail;
            continue;
        }
        EXPECT_NE(status, 0);
        EXPECT_EQ(report.problem, ReadProblem::TooMuchWork);
        EXPECT_EQ(report.amount, 832u);
        EXPECT_EQ(report.limit, 768u);
    }
}
