// What a run promises about power cuts: outputs are synced to disk only
// under --sync (each file before its name, each folder once at the end),
// and -n takes as done only an existing output that is a whole file of its
// format, so that one left empty or cut short is converted again.
#include "batch/BatchOptions.h"
#include "batch/BatchRunner.h"
#include "batch/CompleteOutput.h"
#include "batch/ConvertFile.h"
#include "platform/core/CReplacingFile.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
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
            const std::string note = "nimaru-batch: " + std::string(m_dir / "p.jpg") + ": converted again: " + out +
                                     (bytes.empty() ? " is there, but it is empty\n"
                                                    : std::string(" is there, but it is not a complete 256 x 256 ") +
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
        EXPECT_NE(RunQuietly(options).find(": converted again: "), std::string::npos);
        EXPECT_EQ(ReadBytes(out), whole);
        // One byte longer is not whole either; without -v it is converted
        // again without a word.
        std::vector<unsigned char> longer = whole;
        longer.push_back('\n');
        WriteBytes(out, longer);
        BatchOptions quiet = options;
        quiet.bVerbose = false;
        EXPECT_EQ(RunQuietly(quiet), "");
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
        std::string why;
        EXPECT_EQ(IsCompleteOutput((dir / "o").c_str(), *FormatOfKind(c.kind), {}, &why), c.whole) << c.what;
        EXPECT_EQ(why.empty(), c.whole) << c.what;
    }
}

// -n judges only regular files, the run's own: a FIFO, a device or a
// folder at an output's name, or a name of one of the process's streams,
// is written, or fails, exactly as without -n. The FIFO has a reader from
// the start, so that the write lands in it instead of waiting.
TEST_F(Durability, NoClobberWritesAFifoOrADeviceAndFailsAFolderAsWithoutIt)
{
    const std::string fifo = m_dir / "out/p_bw.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string converted = "nimaru-batch: " + std::string(m_dir / "p.jpg") + ": threshold 127\n";
    for (const char* output : {"", "/dev/null"}) {
        SCOPED_TRACE(*output ? output : "a FIFO");
        BatchOptions options = Options();
        options.bNoClobber = true;
        if (*output) {
            options.strOutputDir.Empty();
            options.strOutput = output;
        }
        int failures = -1;
        EXPECT_EQ(RunQuietly(options, &failures), converted) << "converted, not skipped";
        EXPECT_EQ(failures, 0);
    }
    std::vector<unsigned char> got(9000);
    EXPECT_EQ(read(reader, got.data(), got.size()), 8254) << "the whole BMP went into the FIFO";
    close(reader);

    std::filesystem::create_directories(m_dir / "folder/p_bw.bmp");
    BatchOptions options = Options();
    options.strOutputDir = (m_dir / "folder").c_str();
    int without = -1, with = -1;
    const std::string failed = RunQuietly(options, &without);
    options.bNoClobber = true;
    EXPECT_EQ(RunQuietly(options, &with), failed);
    EXPECT_EQ(with, 1) << "a folder at the output's name fails with -n too";
    EXPECT_EQ(without, 1);
}

// -o /dev/stdout writes the process's standard output in place, whatever
// file it is: with -n too, a pipe gets the picture and ">>" appends it,
// even to a complete output.
TEST_F(Durability, NoClobberWritesStandardOutputThroughItsName)
{
    const std::string batch = NIMARU_BATCH_EXE;
    const std::string source = m_dir / "p.jpg", done = m_dir / "done.bmp";
    ASSERT_EQ(Shell(batch + " -q -o " + done + " " + source), 0);
    ASSERT_EQ(ReadBytes(done).size(), 8254u);
    ASSERT_EQ(Shell(batch + " -q -n -o /dev/stdout " + source + " | wc -c > " + (m_dir / "count")), 0);
    EXPECT_EQ(ReadText(m_dir / "count"), "8254\n");
    ASSERT_EQ(Shell(batch + " -q -n -o /dev/stdout " + source + " >> " + done), 0);
    EXPECT_EQ(ReadBytes(done).size(), 2 * 8254u) << "appended, not skipped";
}

// A name the run refuses is refused on every run: -n skips only what the
// run would otherwise write, so the rerun of a run that failed a file
// fails it again, in the same words, instead of counting it as skipped.
TEST_F(Durability, NoClobberStillFailsWhatTheRunRefuses)
{
    WriteBytes(m_dir / "IMG_0001.JPG", ReadBytes(m_dir / "p.jpg"));
    WriteBytes(m_dir / "IMG_0001.png", EncodePng({}, [](int x, int y, int) { return unsigned(x * y); }));
    // A complete output, named next as an input.
    const std::string photo = m_dir / "p.jpg", output = m_dir / "p_bw.bmp";
    ASSERT_EQ(ConvertFile(photo.c_str(), output.c_str(), {127, FALSE, FALSE}), "");
    const struct {
        const char* what;
        std::vector<InputFile> files;
        const char* said;
    } cases[] = {
        {"two inputs, one output",
         {(m_dir / "IMG_0001.JPG").c_str(), (m_dir / "IMG_0001.png").c_str()},
         "; --keep-ending keeps them apart\n"},
        {"an output that is an input", {photo.c_str(), output.c_str()}, ": output would overwrite the input "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BatchOptions options;
        options.files = c.files;
        options.bQuiet = true;
        int failures = -1;
        const std::string refused = RunQuietly(options, &failures);
        EXPECT_EQ(failures, 1);
        EXPECT_NE(refused.find(c.said), std::string::npos) << refused;
        options.bNoClobber = true;
        EXPECT_EQ(RunQuietly(options, &failures), refused) << "the same failure, not a skip";
        EXPECT_EQ(failures, 1);
    }
}

// -n asks for exactly what this run writes: a C array in another layout,
// or one named after another file, is converted again; an XBM or a C array
// with a name longer than its first few hundred bytes is judged by its
// whole text, and kept when complete.
TEST_F(Durability, NoClobberAsksForTheRunsLayoutAndNameWhateverTheirLength)
{
    const std::string longName(240, 'n');
    WriteBytes(m_dir / (longName + ".jpg"), ReadBytes(m_dir / "p.jpg"));
    for (const char* ending : {"xbm", "h"}) {
        SCOPED_TRACE(ending);
        BatchOptions options = Options(*ending == 'x' ? ImageFileKind::Xbm : ImageFileKind::CArray);
        options.files = {(m_dir / (longName + ".jpg")).c_str()};
        options.settings.area.width = 36;
        options.settings.area.height = 45;
        options.bVerbose = false;
        EXPECT_EQ(RunQuietly(options), "");
        const std::string out = m_dir / ("out/" + longName + "_bw." + ending);
        ASSERT_GT(ReadBytes(out).size(), 512u);
        options.bNoClobber = true;
        const ino_t kept = InodeOf(out);
        EXPECT_EQ(RunQuietly(options), "") << "skipped, nothing said";
        EXPECT_EQ(InodeOf(out), kept) << "a complete output with a long name is kept";
    }

    BatchOptions options = Options(ImageFileKind::CArray);
    options.settings.area.width = 36;
    options.settings.area.height = 45;
    const std::string out = m_dir / "out/p_bw.h";
    RunQuietly(options);
    const std::vector<unsigned char> rows = ReadBytes(out);
    options.settings.bytes = ByteLayout::RowsLsb;
    options.bNoClobber = true;
    const std::string again = "nimaru-batch: " + std::string(m_dir / "p.jpg") + ": converted again: " + out +
                              " is there, but it is not a complete 36 x 45 C file (cut short or another picture)\n";
    std::string said = RunQuietly(options);
    EXPECT_EQ(said.substr(0, again.size()), again) << "another layout: " << said;
    const std::vector<unsigned char> lsb = ReadBytes(out);
    EXPECT_NE(lsb, rows);
    EXPECT_EQ(RunQuietly(options).find("converted again"), std::string::npos) << "now it is the run's own";

    // The same array under another output's name names its array otherwise.
    WriteBytes(m_dir / "out/q_bw.h", lsb);
    WriteBytes(m_dir / "q.jpg", ReadBytes(m_dir / "p.jpg"));
    options.files = {(m_dir / "q.jpg").c_str()};
    said = RunQuietly(options);
    EXPECT_NE(said.find("converted again"), std::string::npos) << "another name: " << said;
    EXPECT_NE(ReadBytes(m_dir / "out/q_bw.h"), lsb);
}
