#include "binarize/StreamPlacer.h"
#include "imagefile/JpegFile.h"
#include "imagefile/PictureSink.h"
#include "support/JpegFixtures.h"
#include "support/TempDir.h"
#include "support/Testdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class JpegReader : public ::testing::Test {
protected:
    std::string Put(const std::vector<uint8_t>& bytes, const std::string& name = "f.jpg")
    {
        WriteBytes(m_dir / name, bytes);
        return m_dir / name;
    }
    void Marker()
    {
        m_image.Create(2, 2);
        m_image.Fill(0x5A);
    }
    bool StillTheMarker() const
    {
        return m_image.IsCreated() && m_image.GetSize().cx == 2 && m_image.GetPixelPtr(1, 1)[0] == 0x5A;
    }
    // Every pixel must hold the reference decode's samples as blue, green, red.
    void ExpectMatchesReference(const std::string& path)
    {
        DecodedJpeg ref;
        ASSERT_TRUE(DecodeJpegReference(path, &ref));
        ASSERT_EQ(m_image.GetSize().cx, ref.width);
        ASSERT_EQ(m_image.GetSize().cy, ref.height);
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x) {
                const uint8_t* s = &ref.samples[(size_t(y) * ref.width + x) * ref.components];
                const BYTE* p = m_image.GetPixelPtr(x, y);
                const uint8_t r = s[0], g = ref.components == 3 ? s[1] : s[0], b = ref.components == 3 ? s[2] : s[0];
                ASSERT_TRUE(p[0] == b && p[1] == g && p[2] == r)
                    << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
                    << ", expected " << int(b) << "," << int(g) << "," << int(r);
            }
    }

    TempDir m_dir;
    CImage m_image;
};

}  // namespace

TEST_F(JpegReader, DecodesLikeTheLibraryWithBytesInPictureOrder)
{
    struct Case {
        const char* what;
        JpegShape shape;
    } cases[] = {
        {"colour", {17, 9, 3, false, 90}},
        {"grayscale", {13, 21, 1, false, 90}},
        {"progressive colour", {40, 33, 3, true, 75}},
        {"progressive grayscale", {7, 5, 1, true, 75}},
        {"one pixel", {1, 1, 3, false, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Put(EncodeJpeg(c.shape));
        ASSERT_EQ(LoadJpegFile(path.c_str(), &m_image), ReadProblem::None);
        ExpectMatchesReference(path);
        if (m_image.GetStride() > 3 * c.shape.width) {
            EXPECT_EQ(m_image.GetLinePtr(0)[3 * c.shape.width], 0) << "padding stays zero";
        }
    }
}

TEST_F(JpegReader, ColourSamplesArriveRedGreenBlueAndAreStoredBlueGreenRed)
{
    // At quality 100 the smooth fixture decodes within a step of what was encoded.
    const std::string path = Put(EncodeJpeg({8, 8, 3, false, 100}));
    ASSERT_EQ(LoadJpegFile(path.c_str(), &m_image), ReadProblem::None);
    const BYTE* p = m_image.GetPixelPtr(3, 2);
    EXPECT_NEAR(p[2], JpegFixtureSample(3, 2, 0), 3) << "red";
    EXPECT_NEAR(p[1], JpegFixtureSample(3, 2, 1), 3) << "green";
    EXPECT_NEAR(p[0], JpegFixtureSample(3, 2, 2), 3) << "blue";
}

TEST_F(JpegReader, RefusedFilesKeepThePicture)
{
    auto two = EncodeJpeg({8, 8, 2, false, 90});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ReadProblem problem;
    } cases[] = {
        {"a BMP named .jpg",
         {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0, 0},
         ReadProblem::NotThisFormat},
        {"empty", {}, ReadProblem::Damaged},
        {"only the start marker", {0xFF, 0xD8}, ReadProblem::Damaged},
        {"two components", two, ReadProblem::Unsupported},
    };
    for (const auto& c : cases) {
        Marker();
        EXPECT_EQ(LoadJpegFile(Put(c.bytes).c_str(), &m_image), c.problem) << c.what;
        EXPECT_TRUE(StillTheMarker()) << c.what;
    }
    Marker();
    EXPECT_EQ(LoadJpegFile((m_dir / "missing.jpg").c_str(), &m_image), ReadProblem::CannotOpen);
    EXPECT_TRUE(StillTheMarker());
}

// Ink to colour without a profile, by hand: cyan 0, magenta 128, yellow 10
// and black 100 let through 255, 127 and 245 of 255 and 155 of 255: red
// 155, green 127 * 155 / 255 = 77.2 and blue 245 * 155 / 255 = 148.9,
// rounded to nearest. Flat blocks at quality 100 decode exactly.
TEST_F(JpegReader, InksTurnIntoColourByHand)
{
    for (const auto inks : {JpegShape::Adobe, JpegShape::AdobeYcck, JpegShape::Plain}) {
        JpegShape shape{16, 16, 4, false, 100};
        shape.content = JpegShape::Flat;
        shape.inks = inks;
        const uint8_t flat[4] = {0, 128, 10, 100};
        std::copy(flat, flat + 4, shape.flat);
        ASSERT_EQ(LoadJpegFile(Put(EncodeJpeg(shape)).c_str(), &m_image), ReadProblem::None) << inks;
        const BYTE* p = m_image.GetPixelPtr(5, 9);
        const int tolerance = inks == JpegShape::AdobeYcck ? 1 : 0;  // YCCK's colour transform rounds
        EXPECT_NEAR(p[2], 155, tolerance) << "red, inks " << inks;
        EXPECT_NEAR(p[1], 77, tolerance) << "green, inks " << inks;
        EXPECT_NEAR(p[0], 149, tolerance) << "blue, inks " << inks;
    }
}

// A CMYK copy of a picture, in each way files hold inks, decodes to the
// colours of its RGB original within JPEG's loss.
TEST_F(JpegReader, CmykCopiesGiveTheColoursOfTheirOriginal)
{
    DecodedJpeg original;
    ASSERT_TRUE(DecodeJpegReference(Put(EncodeJpeg({48, 40, 3, false, 100, 1, 1})), &original));
    for (const auto inks : {JpegShape::Adobe, JpegShape::AdobeYcck, JpegShape::Plain}) {
        JpegShape shape{48, 40, 4, false, 100};
        shape.inks = inks;
        ASSERT_EQ(LoadJpegFile(Put(EncodeJpeg(shape)).c_str(), &m_image), ReadProblem::None) << inks;
        double total = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x)
                for (int c = 0; c < 3; ++c)
                    total += std::abs(int(m_image.GetPixelPtr(x, y)[2 - c]) -
                                      original.samples[(size_t(y) * 48 + x) * 3 + c]);
        EXPECT_LT(total / (48 * 40 * 3), 2.0) << "mean difference, inks " << inks;
    }
}

// The first Exif block of the file counts: an XMP block before it is passed
// over, a second Exif block after it too.
TEST_F(JpegReader, TheFirstExifBlockCounts)
{
    auto bytes = WithExif(WithExif(EncodeJpeg({8, 8, 3, false, 90}), ExifTiff(2)), ExifTiff(7, true));
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, uint8_t(2 + xmp.size() + 1)};
    app1.insert(app1.end(), xmp.begin(), xmp.end() + 1);
    bytes.insert(bytes.begin() + 2, app1.begin(), app1.end());
    CImage picture;
    CPictureSink sink(&picture);
    ReadReport report;
    ASSERT_EQ(StreamJpegFile(Put(bytes).c_str(), &sink, {}, &report), ReadProblem::None);
    EXPECT_EQ(report.orientation, 7);
    EXPECT_EQ(report.warnings, 0);
}

TEST_F(JpegReader, FileCutInsideTheImageDataStillLoads)
{
    auto bytes = EncodeJpeg({64, 64, 3, false, 90});
    bytes.resize(bytes.size() * 2 / 3);
    Marker();
    EXPECT_EQ(LoadJpegFile(Put(bytes).c_str(), &m_image), ReadProblem::None);
    EXPECT_EQ(m_image.GetSize().cx, 64);
}

TEST_F(JpegReader, PictureTooLargeToCreateIsRefusedAsSuch)
{
    // The frame header of a small file, patched to declare 65500 × 65500.
    auto bytes = EncodeJpeg({8, 8, 3, false, 90});
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = bytes[i + 7] = 0xFF;
            bytes[i + 6] = bytes[i + 8] = 0xDC;
            break;
        }
    Marker();
    EXPECT_EQ(LoadJpegFile(Put(bytes).c_str(), &m_image), ReadProblem::PictureTooLarge);
    EXPECT_FALSE(m_image.IsCreated());
    EXPECT_EQ(m_image.GetSize().cx, 65500) << "the size asked for is recorded";
}

// A file is judged by what decoding it would cost, checked before the cost
// is paid, not by how many pixels it declares per byte.
TEST_F(JpegReader, BudgetsRefuseWhatAFileWouldCostAndSaySo)
{
    struct Case {
        const char* name;
        JpegShape shape;
        int declaredWidth, declaredHeight;
        ReadLimits limits;
        ReadProblem problem;
        unsigned long long amount, limit;
    };
    const ReadLimits defaults;
    const unsigned long long k6000x4000 = 6000ULL * 4000;
    const Case cases[] = {
        {"2.5 KB declaring 4000 x 4000 loads", {64, 64, 3, true, 90}, 4000, 4000, defaults, ReadProblem::None, 0, 0},
        {"26000 x 26000 in 2.8 KB",
         {64, 64, 3, false, 90},
         26000,
         26000,
         defaults,
         ReadProblem::TooManyPixels,
         26000ULL * 26000,
         ReadLimits::kDefaultMaxPixels},
        {"pixels at the limit",
         {64, 64, 1, false, 90},
         6000,
         4000,
         {k6000x4000, defaults.maxMemory},
         ReadProblem::None,
         0,
         0},
        {"one pixel past the limit",
         {64, 64, 1, false, 90},
         6000,
         4000,
         {k6000x4000 - 1, defaults.maxMemory},
         ReadProblem::TooManyPixels,
         k6000x4000,
         k6000x4000 - 1},
        // 750 × 500 blocks of two-byte coefficients, plus a few rows.
        {"progressive coefficients over the memory budget",
         {64, 64, 1, true, 90},
         6000,
         4000,
         {defaults.maxPixels, 24'000'000},
         ReadProblem::TooMuchMemory,
         0,
         24'000'000},
        {"a sequential file keeps no coefficients",
         {64, 64, 1, false, 90},
         6000,
         4000,
         {defaults.maxPixels, 24'000'000},
         ReadProblem::None,
         0,
         0},
    };
    for (const Case& c : cases) {
        auto bytes = EncodeJpeg(c.shape);
        DeclareJpegSize(bytes, c.declaredWidth, c.declaredHeight);
        CImage work;
        CStreamPlacer placer(&work);
        ReadReport report;
        EXPECT_EQ(StreamJpegFile(Put(bytes).c_str(), &placer, c.limits, &report), c.problem) << c.name;
        EXPECT_EQ(report.problem, c.problem) << c.name << ": " << report.detail;
        if (c.amount) {
            EXPECT_EQ(report.amount, c.amount) << c.name;
        }
        if (c.problem == ReadProblem::TooMuchMemory) {
            EXPECT_GT(report.amount, 6000ULL * 4000 / 64 * 128) << c.name << ": every coefficient counted";
        }
        EXPECT_EQ(report.limit, c.limit) << c.name;
    }
}

// Empty scans repeated over a large picture walk it once per scan: the work
// budget refuses the flood as its scans begin, before the walks are paid.
TEST_F(JpegReader, AFloodOfScansMeetsTheWorkBudget)
{
    auto bytes = RepeatLastScan(EncodeJpeg({32, 32, 1, true, 90}), 999);
    DeclareJpegSize(bytes, 6000, 6000);
    // A smaller budget than the default keeps the test quick; the default's
    // time on such a file is in the benchmark figures.
    const ReadLimits limits{40'000'000, ReadLimits::kDefaultMaxMemory};
    CImage work;
    CStreamPlacer placer(&work);
    ReadReport report;
    EXPECT_EQ(StreamJpegFile(Put(bytes).c_str(), &placer, limits, &report), ReadProblem::TooMuchWork);
    EXPECT_EQ(report.problem, ReadProblem::TooMuchWork);
    EXPECT_EQ(report.limit, limits.MaxBlockScans());
    EXPECT_GT(report.amount, report.limit);
    EXPECT_LT(report.amount, report.limit + 750 * 750) << "refused at the first scan past the budget";
}

// Arithmetic coding packs a blank page far tighter than Huffman coding can;
// such a page is an ordinary file.
TEST_F(JpegReader, AnArithmeticCodedBlankPageLoads)
{
    JpegShape page{6000, 4000, 1, false, 90};
    page.arithmetic = true;
    page.content = JpegShape::White;
    const auto bytes = EncodeJpeg(page);
    EXPECT_LT(bytes.size(), 24000u) << "more than 1000 pixels per byte";
    ASSERT_EQ(LoadJpegFile(Put(bytes).c_str(), &m_image), ReadProblem::None);
    EXPECT_EQ(m_image.GetSize().cx, 6000);
    EXPECT_EQ(m_image.GetPixelPtr(3000, 2000)[0], 255);
}

TEST_F(JpegReader, ThousandsOfScansAreRefused)
{
    const auto bytes = EncodeJpeg({32, 32, 1, true, 90});
    EXPECT_EQ(LoadJpegFile(Put(RepeatLastScan(bytes, 900)).c_str(), &m_image), ReadProblem::None)
        << "repeated scans are only warnings";
    Marker();
    EXPECT_EQ(LoadJpegFile(Put(RepeatLastScan(bytes, 1100)).c_str(), &m_image), ReadProblem::TooManyScans);
    EXPECT_TRUE(StillTheMarker());
}

// The reader asks the library for blue-green-red rows written straight into
// the picture; every byte must equal the default decode copied as described.
TEST_F(JpegReader, PublicSuiteDecodesLikeTheLibraryDefaults)
{
    const std::filesystem::path dir = TestdataDir();
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no test suites at " << dir << " (set NIMARU_TESTDATA)";
    int compared = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().extension() != ".jpg")
            continue;
        DecodedJpeg ref;
        if (!DecodeJpegReference(e.path().string(), &ref) || (ref.components != 1 && ref.components != 3))
            continue;
        SCOPED_TRACE(e.path().string());
        ASSERT_EQ(LoadJpegFile(e.path().c_str(), &m_image), ReadProblem::None);
        ExpectMatchesReference(e.path().string());
        ++compared;
    }
    EXPECT_GT(compared, 5);
}
