/*
 * Pins down the exact bytes that the two BMP writers put on disk, and how they behave when the
 * file cannot be created or fully written. A test builds a CImage, saves it into a scratch
 * TempDir, then checks the raw bytes at fixed offsets through U16 and U32, or loads the file again
 * and compares pixels. The last test forks a child process, so it needs a POSIX system.
 */
#include "imagefile/BmpFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

uint32_t U32(const std::vector<uint8_t>& f, size_t at)
{
    // BMP fields are little-endian. The top byte is widened first because shifting a value of 0x80
    // or more left by 24 would not fit an int.
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (uint32_t(f[at + 3]) << 24);
}

uint16_t U16(const std::vector<uint8_t>& f, size_t at)
{
    return uint16_t(f[at] | (f[at + 1] << 8));
}

// Fills pixel (x, y) with a pattern that differs in every byte.
void Pattern(CImage& img, int w, int h)
{
    // ASSERT_EQ needs a function returning void, and a failure here leaves Pattern alone, not the
    // calling test.
    ASSERT_EQ(img.Create(w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = img.GetPixelPtr(x, y);
            // The casts wrap modulo 256, which matters for wide pictures: x = 37, y = 0 gives 259,
            // stored as 3.
            p[0] = BYTE(x * 7 + y);
            p[1] = BYTE(x + y * 13);
            p[2] = BYTE(x ^ y);
        }
}

}  // namespace

TEST(SaveMonoBmpFile, WorkingPictureHeaderAndLength)
{
    TempDir dir;
    CImage img;
    ASSERT_EQ(img.Create(256, 256), 0);
    img.Fill(255);
    ASSERT_EQ(SaveMonoBmpFile(&img, (dir / "out.bmp").c_str()), 0);
    const auto f = ReadBytes(dir / "out.bmp");
    // 14 + 40 header bytes and an 8-byte palette make 62; 256 rows of 32 bytes add 8192.
    ASSERT_EQ(f.size(), 8254u);
    struct Field {
        const char* name;
        size_t at;
        uint32_t value;
        int size;
    } fields[] = {
        {"bfType", 0, 0x4D42, 2},
        {"bfSize", 2, 8254, 4},
        {"bfReserved", 6, 0, 4},
        {"bfOffBits", 10, 62, 4},
        {"biSize", 14, 40, 4},
        {"biWidth", 18, 256, 4},
        {"biHeight", 22, 256, 4},
        {"biPlanes", 26, 1, 2},
        {"biBitCount", 28, 1, 2},
        {"biCompression", 30, 0, 4},
        {"biSizeImage", 34, 8192, 4},
        {"biXPelsPerMeter", 38, 0, 4},
        {"biYPelsPerMeter", 42, 0, 4},
        {"biClrUsed", 46, 0, 4},
        {"biClrImportant", 50, 0, 4},
        {"palette black", 54, 0, 4},
        {"palette white", 58, 0xFFFFFFFF, 4},
    };
    for (const auto& fd : fields)
        EXPECT_EQ(fd.size == 2 ? U16(f, fd.at) : U32(f, fd.at), fd.value) << fd.name;
    // A row of 256 pixels fills 32 bytes exactly, so there is no zero padding among the white
    // bits.
    for (size_t i = 62; i < f.size(); ++i)
        ASSERT_EQ(f[i], 0xFF) << "byte " << i;
}

TEST(SaveMonoBmpFile, PacksBitsFromTheBlueByteMostSignificantFirst)
{
    // storedRow includes the padding to a multiple of 4 bytes: 33 pixels need 5 bytes and take 8.
    // Column 9 is the second bit of the second byte, hence 0x40.
    struct Case {
        int width;
        std::vector<int> whiteColumns;
        std::vector<uint8_t> storedRow;
    } cases[] = {
        {10, {0, 9}, {0x80, 0x40, 0, 0}},
        {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0xFF, 0xC0, 0, 0}},
        {33, {32}, {0, 0, 0, 0, 0x80, 0, 0, 0}},
        {1, {0}, {0x80, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        CImage img;
        ASSERT_EQ(img.Create(c.width, 2), 0);
        img.FillColor(255, 255, 0);  // blue 0: black whatever green and red say
        for (int x : c.whiteColumns)
            img.GetPixelPtr(x, 1)[0] = 1;  // blue 1 is enough for white
        ASSERT_EQ(SaveMonoBmpFile(&img, (dir / "o.bmp").c_str()), 0);
        const auto f = ReadBytes(dir / "o.bmp");
        const size_t r = c.storedRow.size();
        ASSERT_EQ(f.size(), 62 + 2 * r) << "width " << c.width;
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + 62, f.begin() + 62 + r), c.storedRow)
            << "bottom row stored first, width " << c.width;
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + 62 + r, f.end()), std::vector<uint8_t>(r, 0))
            << "top row all black, width " << c.width;
    }
}

TEST(SaveBmpFile, ThreeByTwoLayout)
{
    TempDir dir;
    CImage img;
    Pattern(img, 3, 2);
    ASSERT_EQ(SaveBmpFile(&img, (dir / "o.bmp").c_str()), 0);
    const auto f = ReadBytes(dir / "o.bmp");
    // Three pixels take 9 bytes, padded to 12; two rows after the 54-byte header end at 78.
    ASSERT_EQ(f.size(), 78u);
    EXPECT_EQ(U32(f, 2), 78u);
    EXPECT_EQ(U32(f, 10), 54u);
    EXPECT_EQ(U16(f, 28), 24);
    EXPECT_EQ(U32(f, 34), 24u);
    // Pattern gives blue 1 at (0, 1) but 0 at (0, 0), so a file stored top row first would fail
    // here.
    EXPECT_EQ(f[54], img.GetPixelPtr(0, 1)[0]) << "bottom row first";
    EXPECT_EQ(f[54 + 9], 0) << "padding";
}

TEST(SaveBmpFile, RoundTripsThroughTheReaderAtOddSizes)
{
    TempDir dir;
    // These widths need 1, 2 or 3 padding bytes a row; width 2, for example, has 6 pixel bytes and
    // 2 of padding.
    for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {3, 2}, {5, 7}, {33, 1}, {255, 3}, {257, 2}}) {
        CImage img, back;
        Pattern(img, w, h);
        ASSERT_EQ(SaveBmpFile(&img, (dir / "o.bmp").c_str()), 0);
        ASSERT_EQ(LoadBmpFile(&back, (dir / "o.bmp").c_str()), ReadProblem::None) << w << "x" << h;
        ASSERT_EQ(back.GetSize().cx, w);
        ASSERT_EQ(back.GetSize().cy, h);
        // The sizes are asserted first because memcmp reads the same length from both buffers.
        EXPECT_EQ(std::memcmp(back.GetBits(), img.GetBits(), size_t(img.GetStride()) * h), 0) << w << "x" << h;
    }
}

TEST(BmpWriters, FailToCreateWithoutTouchingAnything)
{
    TempDir dir;
    CImage img, empty;
    ASSERT_EQ(img.Create(4, 4), 0);
    for (auto save : {SaveMonoBmpFile, SaveBmpFile}) {
        CFileException error;
        // The parent directory does not exist. With an error object passed in, the failure comes
        // back as -1 and a cause instead of an exception.
        EXPECT_EQ(save(&img, (dir / "missing/o.bmp").c_str(), &error), -1);
        EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(save(&empty, (dir / "o.bmp").c_str(), nullptr), -1) << "an empty picture writes nothing";
        EXPECT_EQ(dir.EntryCount(), 0u);
    }
}

TEST(BmpWriters, ReplaceAnExistingFile)
{
    TempDir dir;
    // The old file is far longer than the 94 bytes that replace it, so a leftover tail would show
    // in the size.
    WriteBytes(dir / "o.bmp", std::vector<uint8_t>(100000, 0x11));
    CImage img;
    ASSERT_EQ(img.Create(8, 8), 0);
    ASSERT_EQ(SaveMonoBmpFile(&img, (dir / "o.bmp").c_str()), 0);
    EXPECT_EQ(ReadBytes(dir / "o.bmp").size(), 62u + 8 * 4);
    EXPECT_EQ(dir.EntryCount(), 1u);
}

// A child process with a small file size limit makes the write fail after the
// file was created; the writer must raise, keep the old output whole and
// leave no temporary file behind.
TEST(BmpWriters, FailedWriteRaisesAndKeepsTheOldOutput)
{
    TempDir dir;
    const std::vector<uint8_t> old(5000, 0x22);
    for (auto save : {SaveMonoBmpFile, SaveBmpFile}) {
        WriteBytes(dir / "o.bmp", old);
        // The size limit must stay in a child, or it would also bind the parent's later WriteBytes
        // calls.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default SIGXFSZ kills the process; ignored, the write returns an error that the
            // writer can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // 1024 bytes is below both outputs, 8254 and 196662 bytes, so either writer hits the
            // limit.
            rlimit limit{1024, 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            CImage img;
            img.Create(256, 256);
            try {
                save(&img, (dir / "o.bmp").c_str(), nullptr);
            } catch (CFileException* e) {
                const bool full = e->m_cause == CFileException::diskFull;
                // The exception is caught by pointer and must be freed with Delete, so its cause
                // is read beforehand.
                e->Delete();
                // _exit skips destructors, so the child's copy of dir cannot act on the directory
                // that the parent still checks.
                _exit(full ? 42 : 43);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 42) << "42: raised diskFull; 0: no exception; 43: other cause";
        EXPECT_EQ(ReadBytes(dir / "o.bmp"), old);
        EXPECT_EQ(dir.EntryCount(), 1u) << "no temporary file is left";
    }
}
