// What a run promises about power cuts: outputs are synced to disk only
// under --sync (each file before its name, each folder once at the end),
// and -n takes as done only an existing output that is a whole file of its
// format, so that one left empty or cut short is converted again.
#include "batch/BatchOptions.h"
#include "batch/BatchRunner.h"
#include "batch/CompleteOutput.h"
#include "platform/core/CReplacingFile.h"
#include "support/JpegFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Synced {
    bool folder;
    ino_t inode;
    bool named;  // the output already had its name
};
std::vector<Synced> g_synced;
std::string g_output;

int RecordSync(int fd)
{
    struct stat st {
    }, named{};
    if (fstat(fd, &st) != 0)
        return -1;
    const bool exists = stat(g_output.c_str(), &named) == 0;
    g_synced.push_back({S_ISDIR(st.st_mode), st.st_ino, exists && named.st_ino == st.st_ino});
    return 0;
}

ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs the converter in this process; what it said on standard error.
std::string RunQuietly(const BatchOptions& options, int* pFailures = nullptr)
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* err = open_memstream(&buf, &len);
    const int failures = RunBatch(options, err, false);
    std::fclose(err);
    std::string said(buf, len);
    std::free(buf);
    if (pFailures)
        *pFailures = failures;
    return said;
}

class Durability : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteBytes(m_dir / "p.jpg", EncodeJpeg({90, 60, 3, false, 90}));
        std::filesystem::create_directories(m_dir / "out");
        g_synced.clear();
        CReplacingFile::SetSyncCall(RecordSync);
    }
    void TearDown() override
    {
        CReplacingFile::SetSyncCall(nullptr);
        CReplacingFile::SetSyncing(true);
    }
    BatchOptions Options(ImageFileKind format = ImageFileKind::Bmp) const
    {
        BatchOptions options;
        options.files = {(m_dir / "p.jpg").c_str()};
        options.strOutputDir = (m_dir / "out").c_str();
        options.settings.format = format;
        options.bVerbose = true;
        return options;
    }

    TempDir m_dir;
};

}  // namespace

TEST_F(Durability, ByDefaultNothingIsSynced)
{
    g_output = m_dir / "out/p_bw.bmp";
    EXPECT_EQ(RunQuietly(Options()), "nimaru-batch: " + std::string(m_dir / "p.jpg") + ": threshold 127\n");
    EXPECT_TRUE(g_synced.empty());
    EXPECT_EQ(ReadBytes(g_output).size(), 8254u);
}

// The output's own data before it has its name, then its folder, once.
TEST_F(Durability, SyncSyncsEachOutputBeforeItsNameAndTheFolderAfter)
{
    g_output = m_dir / "out/p_bw.bmp";
    BatchOptions options = Options();
    options.bSync = true;
    RunQuietly(options);
    ASSERT_EQ(g_synced.size(), 2u);
    EXPECT_FALSE(g_synced[0].folder);
    EXPECT_FALSE(g_synced[0].named) << "synced before the name was given";
    EXPECT_EQ(g_synced[0].inode, InodeOf(g_output)) << "the very file that took the name";
    EXPECT_TRUE(g_synced[1].folder);
    EXPECT_EQ(g_synced[1].inode, InodeOf(m_dir / "out"));
}

// An output left by an earlier run is kept only when whole: cut by one
// byte, grown by one, empty, or another picture, it is converted again
// (with a note under -v); whole, it is the very file it was.
TEST_F(Durability, NoClobberConvertsAgainWhatIsNotAWholeOutput)
{
    for (const auto& [format, ending] :
         {std::pair{ImageFileKind::Bmp, "bmp"}, {ImageFileKind::Pbm, "pbm"}, {ImageFileKind::Png, "png"}}) {
        const std::string out = m_dir / (std::string("out/p_bw.") + ending);
        BatchOptions options = Options(format);
        RunQuietly(options);
        const std::vector<unsigned char> whole = ReadBytes(out);
        ASSERT_FALSE(whole.empty()) << ending;
        options.bNoClobber = true;

        const ino_t kept = InodeOf(out);
        int failures = -1;
        EXPECT_EQ(RunQuietly(options, &failures), "") << ending << ": skipped, nothing said";
        EXPECT_EQ(InodeOf(out), kept) << ending << ": a whole output is kept";

        std::vector<unsigned char> longer = whole;
        longer.push_back(0);
        std::vector<unsigned char> other = whole;
        other[format == ImageFileKind::Pbm ? 3 : 18] ^= 1;  // the width
        const std::vector<std::pair<const char*, std::vector<unsigned char>>> broken{
            {"empty", {}},
            {"cut by one byte", {whole.begin(), whole.end() - 1}},
            {"cut after the header", {whole.begin(), whole.begin() + 70}},
            {"one byte longer", longer},
            {"another width", other},
        };
        for (const auto& [what, bytes] : broken) {
            WriteBytes(out, bytes);
            const std::string said = RunQuietly(options, &failures);
            EXPECT_EQ(ReadBytes(out), whole) << ending << ", " << what << ": converted again";
            EXPECT_EQ(failures, 0);
            const std::string note = "nimaru-batch: " + std::string(m_dir / "p.jpg") + ": converted again, since " +
                                     out +
                                     (bytes.empty() ? " it is empty\n"
                                                    : std::string(" it is not a complete 256 x 256 ") +
                                                          (format == ImageFileKind::Bmp   ? "BMP"
                                                           : format == ImageFileKind::Pbm ? "PBM"
                                                                                          : "PNG") +
                                                          " file (cut short or another picture)\n");
            EXPECT_EQ(said.substr(0, note.size()), note) << ending << ", " << what;
        }
    }
}

// At a display's size every format's whole output is kept and a cut one is
// converted again: the check asks for the run's size and, for raw bytes,
// its layout, not for 256 x 256.
TEST_F(Durability, NoClobberJudgesOutputsOfTheRunsSizeInEveryFormat)
{
    const struct {
        ImageFileKind format;
        const char* ending;
        ByteLayout bytes;
        size_t length;  // of the whole output: 0 for text, whose length depends on the pixels
    } cases[] = {
        {ImageFileKind::Bmp, "bmp", ByteLayout::RowsMsb, 62 + 8 * 45},  // rows of 36 pixels: 8 bytes
        {ImageFileKind::Pbm, "pbm", ByteLayout::RowsMsb, 9 + 5 * 45},
        {ImageFileKind::Png, "png", ByteLayout::RowsMsb, 0},
        {ImageFileKind::Xbm, "xbm", ByteLayout::RowsLsb, 0},
        {ImageFileKind::CArray, "h", ByteLayout::Pages, 0},
        {ImageFileKind::Raw, "bin", ByteLayout::Pages, 36 * 6},  // six pages of 8 rows, a byte a column
        {ImageFileKind::Raw, "bin", ByteLayout::RowsMsb, 5 * 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        const std::string out = m_dir / (std::string("out/p_bw.") + c.ending);
        BatchOptions options = Options(c.format);
        options.settings.area.width = 36;
        options.settings.area.height = 45;
        options.settings.bytes = c.bytes;
        RunQuietly(options);
        const std::vector<unsigned char> whole = ReadBytes(out);
        ASSERT_FALSE(whole.empty());
        if (c.length) {
            EXPECT_EQ(whole.size(), c.length);
        }
        options.bNoClobber = true;
        const ino_t kept = InodeOf(out);
        EXPECT_EQ(RunQuietly(options), "") << "a whole output is skipped, nothing said";
        EXPECT_EQ(InodeOf(out), kept);
        WriteBytes(out, {whole.begin(), whole.end() - 1});
        EXPECT_NE(RunQuietly(options).find(": converted again, since "), std::string::npos);
        EXPECT_EQ(ReadBytes(out), whole);
    }
}

// The header cases by hand: what -n takes as a whole output, and what not.
TEST(CompleteOutput, HeadersAndLengthsByHand)
{
    TempDir dir;
    const std::string rows(8192, '\0');
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto bmp = [&](uint32_t size, int32_t height, uint16_t bits, uint32_t offBits) {
        return "BM" + le32(size) + le32(0) + le32(offBits) + le32(40) + le32(256) + le32(uint32_t(height)) +
               std::string{1, 0, char(bits), 0} + le32(0) + le32(8192) + std::string(16, '\0') +
               std::string(8, '\xff') + rows;
    };
    struct Case {
        const char* what;
        ImageFileKind kind;
        std::string bytes;
        bool whole;
    };
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8) +
                            std::string("\0\0\x01\0\0\0\x01\0", 8) + std::string(9, '\1') + "....." +
                            std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    const Case cases[] = {
        {"our BMP", ImageFileKind::Bmp, bmp(8254, 256, 1, 62), true},
        {"top-down", ImageFileKind::Bmp, bmp(8254, -256, 1, 62), true},
        {"size field one short", ImageFileKind::Bmp, bmp(8253, 256, 1, 62), false},
        {"rows one past the end", ImageFileKind::Bmp, bmp(8254, 256, 1, 63), false},
        {"8 bits a pixel", ImageFileKind::Bmp, bmp(8254, 256, 8, 62), false},
        {"255 high", ImageFileKind::Bmp, bmp(8254, 255, 1, 62), false},
        {"PBM", ImageFileKind::Pbm, "P4\n256 256\n" + rows, true},
        {"PBM with a comment", ImageFileKind::Pbm, "P4 # made here\n256\t256\n" + rows, true},
        {"PBM one byte short", ImageFileKind::Pbm, "P4\n256 256\n" + rows.substr(1), false},
        {"PBM 256 x 255", ImageFileKind::Pbm, "P4\n256 255\n" + rows, false},
        {"PBM plain", ImageFileKind::Pbm, "P1\n256 256\n" + rows, false},
        {"PNG", ImageFileKind::Png, png, true},
        {"PNG without IEND", ImageFileKind::Png, png.substr(0, png.size() - 12), false},
        {"PNG with IEND's check cut", ImageFileKind::Png, png.substr(0, png.size() - 1), false},
        {"PNG 257 wide", ImageFileKind::Png, png.substr(0, 18) + "\x01\x01" + png.substr(20), false},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "o", std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(WhyIncomplete((dir / "o").c_str(), c.kind).empty(), c.whole) << c.what;
    }
}

// -n judges only regular files: a FIFO or a device at an output's name is
// what the user set up to be written in place, so it counts as there and
// is skipped, neither read for its header nor written. The FIFO has a
// reader from the start, so that a write would land in it, not wait.
TEST_F(Durability, NoClobberSkipsAFifoOrADeviceAtTheOutputsName)
{
    const std::string fifo = m_dir / "out/p_bw.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const char* output : {"", "/dev/null"}) {
        SCOPED_TRACE(*output ? output : "a FIFO");
        BatchOptions options = Options();
        options.bNoClobber = true;
        if (*output) {
            options.strOutputDir.Empty();
            options.strOutput = output;
        }
        int failures = -1;
        EXPECT_EQ(RunQuietly(options, &failures), "") << "skipped, nothing said";
        EXPECT_EQ(failures, 0);
    }
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
    close(reader);
}
