#include "imagefile/BmpFile.h"
#include "imagefile/PictureSink.h"
#include "support/BmpBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <atomic>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

// Fixture for LoadBmpFile. GoogleTest builds a new one for each test, so directory and picture
// start fresh, while several loads in one test overwrite the same file.
class BmpReader : public ::testing::Test {
protected:
    // Loads the built file into a picture that holds a 2 × 2 marker before.
    ReadProblem Load(const BmpBuilder& b) { return LoadBytes(b.Build()); }
    ReadProblem LoadBytes(const std::vector<uint8_t>& bytes)
    {
        WriteBytes(m_dir / "f.bmp", bytes);
        // The marker is made anew before each load, so a case cannot pass on what an earlier one
        // left.
        m_image.Create(2, 2);
        m_image.Fill(0x5A);
        return LoadBmpFile(&m_image, (m_dir / "f.bmp").c_str());
    }
    bool StillTheMarker() const
    {
        // IsCreated must come first, since an empty picture has no pixel to look at.
        return m_image.IsCreated() && m_image.GetSize().cx == 2 && m_image.GetSize().cy == 2 &&
               m_image.GetPixelPtr(1, 1)[2] == 0x5A;
    }
    std::vector<int> Pixel(int x, int y) const
    {
        // The pointer is not checked, so ask only for positions inside a picture that has loaded.
        const BYTE* p = m_image.GetPixelPtr(x, y);
        return {p[0], p[1], p[2]};
    }

    TempDir m_dir;
    CImage m_image;
};

}  // namespace

TEST_F(BmpReader, TwentyFourBitRowsMapBottomUpByteForByte)
{
    BmpBuilder b;
    b.width = 1;
    b.height = 2;
    b.rows = {{1, 2, 3, 0xFF}, {4, 5, 6, 0xFF}};  // the stored padding is not a pixel
    ASSERT_EQ(Load(b), ReadProblem::None);
    EXPECT_EQ(Pixel(0, 1), (std::vector<int>{1, 2, 3})) << "first stored row is the bottom row";
    EXPECT_EQ(Pixel(0, 0), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(m_image.GetLinePtr(0)[3], 0) << "padding stays zero";
}

TEST_F(BmpReader, TopDownFileKeepsItsFirstRowOnTop)
{
    BmpBuilder b;
    b.width = 1;
    // A negative height means the rows are stored top first; the picture still reports a height of
    // 2.
    b.height = -2;
    b.rows = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    ASSERT_EQ(Load(b), ReadProblem::None);
    EXPECT_EQ(m_image.GetSize().cy, 2);
    EXPECT_EQ(Pixel(0, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Pixel(0, 1), (std::vector<int>{4, 5, 6}));
}

TEST_F(BmpReader, EightBitPixelsTakeTheirPaletteColour)
{
    BmpBuilder b;
    b.bitCount = 8;
    b.width = 5;
    b.palette = RampPalette(256);
    // Five indices and three bytes of padding; the 9s must not turn into pixels.
    b.rows = {{0, 1, 2, 200, 255, 9, 9, 9}};
    ASSERT_EQ(Load(b), ReadProblem::None);
    // The expected colours follow i, 255 - i, i / 2: index 200 gives 200, 55, 100.
    EXPECT_EQ(Pixel(0, 0), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(Pixel(3, 0), (std::vector<int>{200, 55, 100}));
    EXPECT_EQ(Pixel(4, 0), (std::vector<int>{255, 0, 127}));
}

TEST_F(BmpReader, ShortPaletteAndGapsBeforeTheRows)
{
    for (uint32_t gap : {0u, 1u, 100u}) {
        BmpBuilder b;
        b.bitCount = 8;
        b.width = 3;
        // Sixteen entries of 4 bytes behind 14 + 40 bytes of headers end at 118. With a gap the
        // rows start later, so their place cannot be derived from the palette's end.
        b.clrUsed = 16;
        b.palette = RampPalette(16);  // rows start at 118 with no gap
        b.gap = gap;
        b.rows = {{15, 7, 0, 0}};
        ASSERT_EQ(Load(b), ReadProblem::None) << "gap " << gap;
        EXPECT_EQ(Pixel(0, 0), (std::vector<int>{15, 240, 7})) << "gap " << gap;
        EXPECT_EQ(Pixel(1, 0), (std::vector<int>{7, 248, 3})) << "gap " << gap;
    }
}

TEST_F(BmpReader, LongerInfoHeadersHaveTheirPaletteBehindThem)
{
    for (uint32_t infoSize : {108u, 124u}) {
        BmpBuilder b;
        b.bitCount = 8;
        b.infoSize = infoSize;
        b.width = 2;
        // Four entries are stored although an index can reach 255. With the 108-byte header, entry
        // 200 would be at 14 + 108 + 800 = 922 in a file of 142 bytes.
        b.palette = RampPalette(4);
        b.rows = {{3, 200, 0, 0}};
        ASSERT_EQ(Load(b), ReadProblem::None) << infoSize;
        EXPECT_EQ(Pixel(0, 0), (std::vector<int>{3, 252, 1})) << infoSize;
        // Entry 200 lies in the rows and past the end of the file: black.
        EXPECT_EQ(Pixel(1, 0), (std::vector<int>{0, 0, 0})) << infoSize;
    }
}

TEST_F(BmpReader, MissingPaddingAfterTheLastRowIsTolerated)
{
    BmpBuilder b;
    b.width = 1;
    b.height = 2;
    // The pixels need 4 + 3 = 7 bytes and the file holds exactly those; only the last padding byte
    // is absent.
    b.rows = {{1, 2, 3, 0}, {4, 5, 6}};
    ASSERT_EQ(Load(b), ReadProblem::None);
    EXPECT_EQ(Pixel(0, 0), (std::vector<int>{4, 5, 6}));
}

TEST_F(BmpReader, RefusedFilesLeaveThePictureAsItWas)
{
    // Each case starts from a valid 2 x 2 file, so its one change is the reason for the refusal. A
    // row has 6 pixel bytes and 2 of padding, so cutting the last one to 5 loses part of a pixel,
    // not just padding.
    auto with = [](auto change) {
        BmpBuilder b;
        b.width = 2;
        b.height = 2;
        b.rows = {{1, 2, 3, 4, 5, 6, 0, 0}, {1, 2, 3, 4, 5, 6, 0, 0}};
        change(b);
        return b.Build();
    };
    // The extreme sizes test the arithmetic: -2147483648 has no positive counterpart in 32 bits,
    // 20000 x 20000 calls for 1200000000 bytes of rows, and a width of 2147483647 overflows 32
    // bits once multiplied by 3.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"JPEG inside", with([](BmpBuilder& b) { b.compression = 4; })},
        {"3 bits", with([](BmpBuilder& b) { b.bitCount = 3; })},
        {"height -2147483648", with([](BmpBuilder& b) { b.height = INT_MIN; })},
        {"rows cut short", with([](BmpBuilder& b) { b.rows.back().resize(5); })},
        {"one row missing", with([](BmpBuilder& b) { b.rows.pop_back(); })},
        {"rows past a far offset", with([](BmpBuilder& b) { b.offBitsOverride = 0x7FFFFFF0; })},
        {"20000 x 20000 in 54 bytes", with([](BmpBuilder& b) {
             b.width = b.height = 20000;
             b.rows.clear();
         })},
        {"2147483647 wide", with([](BmpBuilder& b) {
             b.width = INT_MAX;
             b.height = 1;
         })},
        {"not BM",
         [&] {
             auto v = with([](BmpBuilder&) {});
             v[0] = 'X';
             return v;
         }()},
        {"JPEG bytes", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}},
        {"cut inside the info header",
         [&] {
             auto v = with([](BmpBuilder&) {});
             // 30 bytes are the 14 of the file header and 16 of the 40 in the info header.
             v.resize(30);
             return v;
         }()},
        {"cut inside the file header", {'B', 'M', 1, 2}},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        // Which problem is reported is left open here; what counts is that the load fails and the
        // marker survives.
        EXPECT_NE(LoadBytes(c.bytes), ReadProblem::None) << c.what;
        EXPECT_TRUE(StillTheMarker()) << c.what;
    }
}

TEST_F(BmpReader, AMissingFileIsRefusedAndItsOwnMonoOutputIsRead)
{
    m_image.Create(2, 2);
    // The picture must outlive this failed load, because the lines below write into it.
    EXPECT_EQ(LoadBmpFile(&m_image, (m_dir / "missing.bmp").c_str()), ReadProblem::CannotOpen);
    // The dialog's own output is a 1-bit file, and read like any other.
    for (int x = 0; x < 2; ++x)
        std::memset(m_image.GetPixelPtr(x, 0), x ? 255 : 0, 3);
    // Six bytes cover both pixels of the row, as pixels lie side by side. With only 0 and 255 in
    // use, one bit per pixel loses nothing.
    std::memset(m_image.GetPixelPtr(0, 1), 255, 6);
    ASSERT_EQ(SaveMonoBmpFile(&m_image, (m_dir / "mono.bmp").c_str()), 0);
    CImage back;
    ASSERT_EQ(LoadBmpFile(&back, (m_dir / "mono.bmp").c_str()), ReadProblem::None);
    EXPECT_EQ(back.GetPixelPtr(0, 0)[0], 0);
    EXPECT_EQ(back.GetPixelPtr(1, 0)[0], 255);
    EXPECT_EQ(back.GetPixelPtr(0, 1)[1], 255);
}

// A file that a writer holds locked for itself is not read half-written.
TEST_F(BmpReader, AFileLockedByAWriterIsNotRead)
{
    BmpBuilder b;
    b.width = 1;
    b.height = 1;
    b.rows = {{1, 2, 3, 0}};
    WriteBytes(m_dir / "f.bmp", b.Build());
    const int writer = ::open((m_dir / "f.bmp").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    ReadReport report;
    CPictureSink sink(&m_image);
    EXPECT_EQ(StreamBmpFile((m_dir / "f.bmp").c_str(), &sink, ReadLimits{}, &report), ReadProblem::CannotOpen);
    EXPECT_EQ(report.osError, EWOULDBLOCK) << "the system's reason was " << report.osError;
    ::close(writer);
    EXPECT_EQ(LoadBmpFile(&m_image, (m_dir / "f.bmp").c_str()), ReadProblem::None);
}

TEST_F(BmpReader, ZeroWidthFailsAtCreation)
{
    BmpBuilder b;
    b.width = 0;
    b.rows = {{}};
    EXPECT_EQ(Load(b), ReadProblem::NoPixels);
    // Unlike the refusals above, this one empties the picture: the zero width is passed on to
    // creation, which drops the marker.
    EXPECT_FALSE(m_image.IsCreated());
}

// A read error of the file layer is the reader's refusal, with the
// system's reason: nothing is raised across the reader.
TEST_F(BmpReader, ReadErrorsOfTheFileLayerAreReportedNotRaised)
{
    // Reading this process's memory at offset 0 fails with an I/O error.
    ReadReport report;
    try {
        CPictureSink sink(&m_image);
        EXPECT_EQ(StreamBmpFile("/proc/self/mem", &sink, ReadLimits{}, &report), ReadProblem::ReadFailed);
        EXPECT_EQ(report.osError, EIO);
        EXPECT_EQ(LoadBmpFile(&m_image, "/proc/self/mem"), ReadProblem::ReadFailed);
    } catch (CFileException* e) {
        ADD_FAILURE() << "raised: os error " << e->m_lOsError;
        e->Delete();
    }
}

namespace {

// Takes every row, and cuts the file short (as another program rewriting it
// would) when the first piece of a row arrives.
class TruncatingSink : public IRowSink {
public:
    TruncatingSink(std::string path, off_t keep) : m_path(std::move(path)), m_keep(keep) {}
    BOOL Begin(int nWidth, int) override
    {
        // One buffer of 3 bytes per pixel serves every row, since the test never looks at the
        // pixels.
        m_row.resize(3 * static_cast<size_t>(nWidth));
        return TRUE;
    }
    int NextWantedRow(int y) const override { return y; }
    BYTE* RowBuffer(int) override { return m_row.data(); }
    void RowPiece(int, int, const BYTE*, int) override
    {
        // Cuts once only. By now the reader has accepted the file's length and begun on the rows,
        // so the shortage can show only in a later read.
        if (!m_cut) {
            EXPECT_EQ(truncate(m_path.c_str(), m_keep), 0);
        }
        m_cut = true;
    }
    void RowDone(int) override {}

private:
    std::string m_path;
    off_t m_keep;
    bool m_cut = false;
    std::vector<BYTE> m_row;
};

}  // namespace

// A file that shrinks while its rows are read is refused as one that was
// short from the start, never handed on with rows of zeros.
TEST(BmpStream, AFileCutShortWhileItIsReadIsRefused)
{
    TempDir dir;
    for (const uint16_t bits : {8, 24}) {
        for (const int32_t height : {4, -4}) {
            SCOPED_TRACE(std::to_string(bits) + "-bit, height " + std::to_string(height));
            BmpBuilder b;
            b.bitCount = bits;
            b.width = 3;
            b.height = height;
            if (bits == 8)
                b.palette = RampPalette(256);
            // Three pixels take 3 bytes at 8 bits and 9 at 24, padded to 4 and 12.
            const size_t rowLength = bits == 8 ? 4 : 12;
            for (int r = 0; r < 4; ++r)
                b.rows.push_back(std::vector<uint8_t>(rowLength, uint8_t(40 * r)));
            const std::string path = dir / "shrinking.bmp";
            WriteBytes(path, b.Build());
            const off_t offBits = off_t(14 + 40 + b.palette.size());
            // The second row wanted keeps one byte: a read that comes back
            // short, not empty.
            const off_t secondStored = height < 0 ? 1 : 2;
            // Rows are wanted from the top, so in a bottom-up file the second one is stored row 2.
            // At 24 bits that keeps 54 + 24 + 1 = 79 of 102 bytes.
            TruncatingSink sink(path, offBits + off_t(rowLength) * secondStored + 1);
            ReadReport report;
            EXPECT_EQ(StreamBmpFile(path.c_str(), &sink, ReadLimits{}, &report), ReadProblem::Damaged);
            EXPECT_EQ(report.problem, ReadProblem::Damaged);
            EXPECT_EQ(report.detail, "shorter than its header says");
        }
    }
}

// The dialog's reader meets a file that shrinks after its length was
// checked: as root, a watcher holds each read of the file (fanotify
// permission events) and cuts the file short just before the rows are read.
// The reader must refuse it, not hand on rows of zeros.
TEST(BmpLoad, AFileCutShortWhileTheDialogReadsItIsRefused)
{
    // Permission events need a content-class group and privileges; without them the test is
    // skipped, not failed.
    const int fan = geteuid() == 0 ? fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE) : -1;
    if (fan < 0)
        GTEST_SKIP() << "needs root and fanotify permission events";
    TempDir dir;
    // 24-bit: the file header and the info header are read first; 8-bit:
    // the palette too. The read after those is the rows'.
    for (const uint16_t bits : {24, 8}) {
        SCOPED_TRACE(std::to_string(bits) + "-bit");
        BmpBuilder b;
        b.bitCount = bits;
        b.width = 3;
        b.height = 4;
        if (bits == 8)
            b.palette = RampPalette(256);
        const size_t rowLength = bits == 8 ? 4 : 12;
        for (int r = 0; r < 4; ++r)
            b.rows.push_back(std::vector<uint8_t>(rowLength, uint8_t(60 * r)));
        const std::string path = dir / ("shrinking" + std::to_string(bits) + ".bmp");
        WriteBytes(path, b.Build());
        const off_t offBits = off_t(14 + 40 + b.palette.size());
        // From here on each read of the file blocks until the watcher answers. The mark follows
        // the writing of the file, so that only the loader's reads are counted.
        ASSERT_EQ(fanotify_mark(fan, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, path.c_str()), 0);
        // Tied to how many reads LoadBmpFile makes before the rows; if that number changes, the
        // cut falls at another point.
        const int rowsRead = bits == 8 ? 4 : 3;
        std::atomic<bool> done{false};
        std::thread watcher([&] {
            for (int reads = 0; !done;) {
                pollfd p{fan, POLLIN, 0};
                // The 50 ms timeout lets the loop notice done. A plain blocking read would never
                // return once the loader has finished, and join would hang.
                if (poll(&p, 1, 50) <= 0)
                    continue;
                char buffer[4096];
                ssize_t n = read(fan, buffer, sizeof buffer);
                // One read can deliver several events, and FAN_EVENT_NEXT also lowers n by the
                // length of the event just handled.
                for (auto* e = reinterpret_cast<fanotify_event_metadata*>(buffer); n > 0 && FAN_EVENT_OK(e, n);
                     e = FAN_EVENT_NEXT(e, n)) {
                    if (++reads == rowsRead) {
                        // The loader is still held in its read, so the cut is certain to come
                        // before the data. At 24 bits 54 + 12 + 1 = 67 bytes remain.
                        EXPECT_EQ(truncate(path.c_str(), offBits + off_t(rowLength) + 1), 0);
                    }
                    // Every event needs an answer, or the loader stays blocked for good.
                    fanotify_response answer{e->fd, FAN_ALLOW};
                    EXPECT_EQ(write(fan, &answer, sizeof answer), ssize_t(sizeof answer));
                    // The kernel opens a descriptor for each event, and it is ours to close.
                    close(e->fd);
                }
            }
        });
        CImage image;
        EXPECT_EQ(LoadBmpFile(&image, path.c_str()), ReadProblem::Damaged);
        // Set only after the load has returned; stopping the watcher earlier would leave a held
        // read unanswered.
        done = true;
        watcher.join();
        fanotify_mark(fan, FAN_MARK_REMOVE, FAN_ACCESS_PERM, AT_FDCWD, path.c_str());
        // Shows that the cut really took place, so the refusal cannot have had another cause.
        EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(offBits) + rowLength + 1) << "the file was cut";
    }
    close(fan);
}
