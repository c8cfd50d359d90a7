#include "imagefile/JpegFile.h"
#include "support/JpegFixtures.h"
#include "support/TempDir.h"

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
        ASSERT_EQ(LoadJpegFile(path.c_str(), &m_image), 0);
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
    ASSERT_EQ(LoadJpegFile(path.c_str(), &m_image), 0);
    const BYTE* p = m_image.GetPixelPtr(3, 2);
    EXPECT_NEAR(p[2], JpegFixtureSample(3, 2, 0), 3) << "red";
    EXPECT_NEAR(p[1], JpegFixtureSample(3, 2, 1), 3) << "green";
    EXPECT_NEAR(p[0], JpegFixtureSample(3, 2, 2), 3) << "blue";
}

TEST_F(JpegReader, RefusedFilesKeepThePicture)
{
    auto cmyk = EncodeJpeg({8, 8, 4, false, 90});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a BMP named .jpg", {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0, 0}},
        {"empty", {}},
        {"only the start marker", {0xFF, 0xD8}},
        {"CMYK", cmyk},
    };
    for (const auto& c : cases) {
        Marker();
        EXPECT_EQ(LoadJpegFile(Put(c.bytes).c_str(), &m_image), -2) << c.what;
        EXPECT_TRUE(StillTheMarker()) << c.what;
    }
    Marker();
    EXPECT_EQ(LoadJpegFile((m_dir / "missing.jpg").c_str(), &m_image), -1);
    EXPECT_TRUE(StillTheMarker());
}

TEST_F(JpegReader, FileCutInsideTheImageDataStillLoads)
{
    auto bytes = EncodeJpeg({64, 64, 3, false, 90});
    bytes.resize(bytes.size() * 2 / 3);
    Marker();
    EXPECT_EQ(LoadJpegFile(Put(bytes).c_str(), &m_image), 0);
    EXPECT_EQ(m_image.GetSize().cx, 64);
}

TEST_F(JpegReader, PictureTooLargeToCreateGivesMinusThree)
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
    EXPECT_EQ(LoadJpegFile(Put(bytes).c_str(), &m_image), -3);
    EXPECT_FALSE(m_image.IsCreated());
    EXPECT_EQ(m_image.GetSize().cx, 65500) << "the size asked for is recorded";
}

namespace {

// Patches the frame header's height and width.
void Declare(std::vector<uint8_t>& bytes, int width, int height)
{
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = uint8_t(height >> 8);
            bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8);
            bytes[i + 8] = uint8_t(width);
            return;
        }
    ADD_FAILURE() << "no frame header";
}

}  // namespace

TEST_F(JpegReader, FilesDeclaringFarMoreThanTheirDataHoldAreDamaged)
{
    // 2.5 KB declaring 4000 × 4000: complete data would need at least 16 KB.
    for (bool progressive : {false, true}) {
        auto bytes = EncodeJpeg({64, 64, 3, progressive, 90});
        Declare(bytes, 4000, 4000);
        Marker();
        EXPECT_EQ(LoadJpegFile(Put(bytes).c_str(), &m_image), -2) << "progressive " << progressive;
        EXPECT_TRUE(StillTheMarker());
    }
    // Small pictures are decoded whatever is missing.
    auto small = EncodeJpeg({64, 64, 3, false, 90});
    Declare(small, 2000, 2000);
    EXPECT_EQ(LoadJpegFile(Put(small).c_str(), &m_image), 0);
    EXPECT_EQ(m_image.GetSize().cx, 2000);
}

TEST_F(JpegReader, ThousandsOfScansAreRefused)
{
    // The last scan of a progressive file repeated: each repeat is a legal
    // marker sequence that walks the whole picture again.
    auto bytes = EncodeJpeg({32, 32, 1, true, 90});
    size_t lastScan = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            lastScan = i;
    ASSERT_GT(lastScan, 0u);
    const std::vector<uint8_t> scan(bytes.begin() + long(lastScan), bytes.end() - 2);
    auto repeated = [&](int n) {
        std::vector<uint8_t> out(bytes.begin(), bytes.end() - 2);
        for (int i = 0; i < n; ++i)
            out.insert(out.end(), scan.begin(), scan.end());
        out.push_back(0xFF);
        out.push_back(0xD9);
        return out;
    };
    EXPECT_EQ(LoadJpegFile(Put(repeated(900)).c_str(), &m_image), 0) << "repeated scans are only warnings";
    Marker();
    EXPECT_EQ(LoadJpegFile(Put(repeated(1100)).c_str(), &m_image), -2);
    EXPECT_TRUE(StillTheMarker());
}

// The reader asks the library for blue-green-red rows written straight into
// the picture; every byte must equal the default decode copied as described.
TEST_F(JpegReader, PublicSuiteDecodesLikeTheLibraryDefaults)
{
    const char* env = std::getenv("NIMARU_TESTDATA");
    const std::filesystem::path dir = env ? std::filesystem::path(env) : std::filesystem::path(NIMARU_TESTDATA_DIR);
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no test suites at " << dir;
    int compared = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().extension() != ".jpg")
            continue;
        DecodedJpeg ref;
        if (!DecodeJpegReference(e.path().string(), &ref) || (ref.components != 1 && ref.components != 3))
            continue;
        SCOPED_TRACE(e.path().string());
        ASSERT_EQ(LoadJpegFile(e.path().c_str(), &m_image), 0);
        ExpectMatchesReference(e.path().string());
        ++compared;
    }
    EXPECT_GT(compared, 5);
}
