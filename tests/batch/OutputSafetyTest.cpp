// What a conversion may do to the path it writes: replace a file whole (old
// or new, never partial), write into a pipe or device without replacing it,
// refuse a folder or one of its own inputs, and leave no temporary file,
// whatever the signals and limits it meets.
#include "batch/BatchRunner.h"
#include "batch/ConvertFile.h"
#include "batch/ConvertedPhoto.h"
#include "support/BmpBuilder.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/SamePicture.h"
#include "support/Spawn.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kBatch = NIMARU_BATCH_EXE;

// What a node is, by lstat: the table below checks that a pipe stays a pipe.
char Kind(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return '-';
    return S_ISREG(st.st_mode)    ? 'f'
           : S_ISLNK(st.st_mode)  ? 'l'
           : S_ISFIFO(st.st_mode) ? 'p'
           : S_ISCHR(st.st_mode)  ? 'c'
           : S_ISDIR(st.st_mode)  ? 'd'
                                  : '?';
}

size_t TemporaryFiles(const std::string& dir)
{
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.path().filename().string().rfind(".nimaru-", 0) == 0;
    return n;
}

class OutputSafety : public ConvertedPhoto {};

}  // namespace

TEST_F(OutputSafety, EachKindOfTargetIsWrittenReplacedOrRefusedAsItMust)
{
    const std::vector<unsigned char> old{'o', 'l', 'd'};
    const bool root = geteuid() == 0;
    const std::string asUser = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    fs::permissions(m_dir.path(), fs::perms::all);
    fs::permissions(m_dir / "p.jpg", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;  // creates the target
        std::string command;                           // "OUT" is the target, "IN" the input
        int status;
        char kindAfter;
        const char* check;    // the node whose bytes are checked ("OUT" or another name)
        std::string bytes;    // "new", "old", "none" (no file), "" (not checked) or "skip"
        const char* message;  // a part of the error line
    };
    const auto none = [](const std::string&) {};
    const auto regular = [&](const std::string& p) { WriteBytes(p, old); };
    const std::string out = "t";
    std::vector<Case> cases = {
        {"missing", none, "-o OUT IN", 0, 'f', "OUT", "new", ""},
        {"regular", regular, "-o OUT IN", 0, 'f', "OUT", "new", ""},
        {"read-only regular",
         [&](const std::string& p) {
             regular(p);
             chmod(p.c_str(), 0444);
         },
         "-o OUT IN", 1, 'f', "OUT", "old", "Permission denied"},
        {"link to a regular file",
         [&](const std::string& p) {
             regular(p + ".real");
             fs::create_symlink(p + ".real", p);
         },
         "-o OUT IN", 0, 'l', "OUT.real", "new", ""},
        // As cp: a link to nothing may point anywhere, and is left alone.
        {"dangling link", [&](const std::string& p) { fs::create_symlink("dangling.bmp", p); }, "-o OUT IN", 1, 'l',
         "dangling.bmp", "none", "p.jpg: not writing through the dangling symbolic link t\n"},
        {"FIFO with a reader", [&](const std::string& p) { mkfifo(p.c_str(), 0644); }, "-o OUT IN", 0, 'p', "got",
         "new", ""},
        {"character device", [&](const std::string& p) { mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)); },
         "-o OUT IN", 0, 'c', "OUT", "", ""},
        {"folder", [&](const std::string& p) { fs::create_directory(p); }, "-o OUT IN", 1, 'd', "OUT", "",
         "Is a directory"},
        {"input by hard link", [&](const std::string& p) { fs::create_hard_link(m_dir / "p.jpg", p); }, "-o OUT IN", 1,
         'f', "OUT", "input", "output would overwrite its input"},
        {"input by symbolic link", [&](const std::string& p) { fs::create_symlink(m_dir / "p.jpg", p); }, "-o OUT IN",
         1, 'l', "OUT", "input", "output would overwrite its input"},
        // An output named .jpg is a usage error before any name is compared.
        {"input by ./ spelling", none, "-o ./p.jpg IN", 2, '-', "p.jpg", "input", "its ending is not .bmp"},
        {"250-byte name", none, "-o " + std::string(246, 'n') + ".bmp IN", 0, '-', "", "skip", ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = m_dir / out;
        fs::remove_all(target);
        fs::remove(target + ".real");
        fs::remove(m_dir / "dangling.bmp");
        fs::remove(m_dir / "got");
        if (std::string(c.name) == "character device" && !root) {
            continue;  // only root may make a device node
        }
        c.make(target);
        std::string cmd = c.command;
        cmd.replace(cmd.find("IN"), 2, "p.jpg");
        if (auto at = cmd.find("OUT"); at != std::string::npos)
            cmd.replace(at, 3, out);
        std::string line = "cd " + m_dir.path() + " && ";
        if (Kind(target) == 'p')
            line += "{ cat " + out + " >got & } && ";
        const bool readOnly = std::string(c.name) == "read-only regular";
        line += (readOnly ? asUser : "") + kBatch + " " + cmd + " 2>err.txt; s=$?; wait; exit $s";
        EXPECT_EQ(Shell(line), c.status) << ReadText(m_dir / "err.txt");
        const std::string check = c.check;
        const std::string checked = check.rfind("OUT", 0) == 0 ? target + check.substr(3) : m_dir / check;
        EXPECT_EQ(Kind(target), c.kindAfter);
        if (c.bytes == "new") {
            EXPECT_TRUE(SamePicture(m_expected, ReadBytes(checked)));
        } else if (c.bytes == "old") {
            EXPECT_TRUE(SamePicture(old, ReadBytes(checked)));
        } else if (c.bytes == "input") {
            EXPECT_TRUE(SamePicture(ReadBytes(m_dir / "p.jpg"), ReadBytes(checked)));
        } else if (c.bytes == "none") {
            EXPECT_FALSE(fs::exists(checked));
        }
        EXPECT_NE(ReadText(m_dir / "err.txt").find(c.message), std::string::npos) << ReadText(m_dir / "err.txt");
        EXPECT_EQ(TemporaryFiles(m_dir.path()), 0u);
    }
    EXPECT_TRUE(SamePicture(m_expected, ReadBytes(m_dir / (std::string(246, 'n') + ".bmp")))) << "a long legal name";
}

// In a folder like /tmp (sticky, anyone may write), another user plants the
// output's name as a link to a file of the user who converts there: the
// output is refused, naming the link, and the file keeps its bytes, whether
// the link is the default output, -o, or -n would take the file for a
// finished output. The user's own links there are followed as before.
TEST_F(OutputSafety, AnotherUsersLinkInASharedFolderIsNotWrittenThrough)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can plant a link as another user";
    fs::permissions(m_dir.path(), fs::perms::all);
    fs::create_directory(m_dir / "shared");
    fs::permissions(m_dir / "shared", fs::perms::all | fs::perms::sticky_bit);
    fs::copy_file(m_dir / "p.jpg", m_dir / "shared/p.jpg");
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::vector<unsigned char> notes{'n', 'o', 't', 'e', 's'};
    struct Case {
        const char* name;
        std::string planter;  // who makes the link: asNobody or "" (this user)
        std::string options;
        std::vector<unsigned char> before;  // notes.txt's bytes
        int status;
        bool written;
    } cases[] = {
        {"default output name", asNobody, "", notes, 1, false},
        {"-o", asNobody, "-o shared/p_bw.bmp", notes, 1, false},
        {"-n over a finished output", asNobody, "-n", m_expected, 1, false},
        {"-n over another file", asNobody, "-n", notes, 1, false},
        {"one's own link", "", "", notes, 0, true},
        {"one's own link and -n", "", "-n", notes, 0, true},
    };
    const std::string refusal =
        "nimaru-batch: shared/p.jpg: not writing through the symbolic link shared/p_bw.bmp owned by another user\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(m_dir / "notes.txt", c.before);
        fs::remove(m_dir / "shared/p_bw.bmp");
        ASSERT_EQ(Shell("cd " + m_dir.path() + " && " + c.planter + "ln -s ../notes.txt shared/p_bw.bmp"), 0);
        EXPECT_EQ(Shell("cd " + m_dir.path() + " && " + kBatch + " " + c.options + " shared/p.jpg 2>err.txt"),
                  c.status);
        const std::string err = ReadText(m_dir / "err.txt");
        EXPECT_EQ(err, c.written ? "" : refusal);
        if (c.written)
            EXPECT_TRUE(SamePicture(m_expected, ReadBytes(m_dir / "notes.txt")));
        else
            EXPECT_EQ(ReadBytes(m_dir / "notes.txt"), c.before);
        EXPECT_EQ(Kind(m_dir / "shared/p_bw.bmp"), 'l');
        EXPECT_EQ(TemporaryFiles(m_dir / "shared"), 0u);
    }
}

TEST_F(OutputSafety, StandardOutputAndProcessSubstitutionAreWrittenInPlace)
{
    for (const char* target : {"/dev/stdout", "/dev/fd/1"}) {
        const std::string cmd = "cd " + m_dir.path() + " && " + kBatch + " -o " + target + " p.jpg | cat >piped.bmp";
        EXPECT_EQ(Shell(cmd), 0) << target;
        EXPECT_TRUE(SamePicture(m_expected, ReadBytes(m_dir / "piped.bmp"))) << target;
    }
    EXPECT_EQ(Kind("/dev/stdout"), 'l') << "the system's link is still there";
}

// Outputs are the same when they land on the same file, however they are
// spelled; an output that is another input of the run is refused too. The
// refusal names the input that claims the file, and never depends on -j.
TEST_F(OutputSafety, CollisionsAreDecidedByFileIdentityBeforeAnyWork)
{
    fs::create_directory(m_dir / "d");
    fs::copy_file(m_dir / "p.jpg", m_dir / "d/a.jpg");
    WriteBytes(m_dir / "d/a.bmp", {'B', 'M'});
    fs::create_directory_symlink(m_dir / "d", m_dir / "alias");
    fs::copy_file(m_dir / "p.jpg", m_dir / "b.jpg");
    fs::copy_file(m_dir / "p.jpg", m_dir / "b_bw.jpg");
    struct Case {
        std::vector<std::string> inputs;
        std::string refused, message;
    } cases[] = {
        {{"d/a.jpg", "./d/a.bmp"}, "./d/a.bmp", "same output file as d/a.jpg"},
        {{"d/a.jpg", "alias/a.bmp"}, "alias/a.bmp", "same output file as d/a.jpg"},
        {{"d/../d/a.jpg", "d/a.bmp"}, "d/a.bmp", "same output file as d/../d/a.jpg"},
        {{"b.jpg", "b_bw.jpg"}, "", ""},
        {{"b_bw.jpg", "b.jpg"}, "", ""},
    };
    // b.jpg's output b_bw.bmp is no input; make one that is.
    WriteBytes(m_dir / "c.bmp", {'B', 'M'});
    fs::copy_file(m_dir / "p.jpg", m_dir / "c_bw.bmp");
    const std::string cwd = fs::current_path();
    fs::current_path(m_dir.path());
    for (const auto& c : cases) {
        for (int jobs : {1, 2, 4}) {
            for (const auto& name : {"d/a_bw.bmp", "b_bw.bmp", "b_bw_bw.bmp"})
                fs::remove(name);
            BatchOptions options;
            options.nJobs = jobs;
            for (const auto& i : c.inputs)
                options.files.emplace_back(i.c_str());
            char* buf = nullptr;
            size_t len = 0;
            FILE* err = open_memstream(&buf, &len);
            const int failures = RunBatch(options, err, false);
            std::fclose(err);
            const std::string report(buf, len);
            std::free(buf);
            if (c.refused.empty()) {
                EXPECT_EQ(failures, 0) << report;
                continue;
            }
            EXPECT_EQ(failures, 1) << report;
            EXPECT_EQ(report.rfind("nimaru-batch: " + c.refused + ": " + c.message, 0), 0u) << report;
            EXPECT_TRUE(SamePicture(m_expected, ReadBytes("d/a_bw.bmp"))) << "the first input's output, whatever -j";
        }
    }
    BatchOptions options;
    options.files = {"c.bmp", "c_bw.bmp"};
    FILE* err = std::tmpfile();
    EXPECT_EQ(RunBatch(options, err, false), 1)
        << "c.bmp's output c_bw.bmp is the other input; c_bw.bmp, a JPEG, is read as one";
    std::fclose(err);
    EXPECT_TRUE(SamePicture(ReadBytes("p.jpg"), ReadBytes("c_bw.bmp"))) << "an input is never overwritten";
    fs::current_path(cwd);
}

// SIGXFSZ under a file size limit is a write failure of that file, with its
// reason; the run goes on to the next file.
TEST_F(OutputSafety, AFileSizeLimitFailsEachWriteWithItsReason)
{
    fs::copy_file(m_dir / "p.jpg", m_dir / "q.jpg");
    const std::string cmd = "cd " + m_dir.path() + " && ulimit -f 4 && " + kBatch + " -j1 p.jpg q.jpg 2>err.txt";
    EXPECT_EQ(Shell(cmd), 1);
    const std::string err = ReadText(m_dir / "err.txt");
    EXPECT_NE(err.find("p.jpg: cannot write p_bw.bmp: File too large"), std::string::npos) << err;
    EXPECT_NE(err.find("q.jpg: cannot write q_bw.bmp: File too large"), std::string::npos) << err;
    EXPECT_EQ(TemporaryFiles(m_dir.path()), 0u);
    EXPECT_FALSE(fs::exists(m_dir / "p_bw.bmp"));
}

// Stopped by a signal, a run starts no new file, removes every temporary
// file and leaves each output either absent or complete; its status is
// 128 + the signal.
TEST(Interrupts, AStoppedRunLeavesOnlyCompleteOutputs)
{
    TempDir dir;
    fs::create_directory(dir / "in");
    std::vector<std::vector<unsigned char>> variants;
    for (int v = 0; v < 3; ++v)
        variants.push_back(EncodeJpeg({900 + 50 * v, 700, v == 1 ? 1 : 3, v == 2, 85}));
    std::vector<std::vector<unsigned char>> expected;
    for (int v = 0; v < 3; ++v) {
        const std::string in = dir / ("v" + std::to_string(v) + ".jpg"), out = dir / "e.bmp";
        WriteBytes(in, variants[v]);
        ASSERT_EQ(ConvertFile(in.c_str(), out.c_str(), {127, FALSE, FALSE}), "");
        expected.push_back(ReadBytes(out));
    }
    const int kFiles = 600;
    std::vector<std::string> args = {kBatch, "-q", "-j2", "-d", dir / "out"};
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = dir / ("in/f" + std::to_string(i) + ".jpg");
        WriteBytes(name, variants[i % 3]);
        args.push_back(name);
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        const pid_t pid = Spawn(args);
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::distance(fs::directory_iterator(dir / "out"), {}) < 10 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        EXPECT_EQ(TemporaryFiles(dir / "out"), 0u);
        size_t outputs = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string out = dir / ("out/f" + std::to_string(i) + "_bw.bmp");
            if (!fs::exists(out))
                continue;
            ++outputs;
            EXPECT_TRUE(SamePicture(expected[i % 3], ReadBytes(out))) << out;
        }
    }
}

// No file is started after the signal: a run of one job converts eleven
// files, then waits in the write of the twelfth's output, a FIFO that is
// never read; the signal comes, the run ends, and the nine files behind it
// are never started.
TEST(Interrupts, NoFileIsStartedAfterTheSignal)
{
    TempDir dir;
    const auto jpeg = EncodeJpeg({60, 40, 3, false, 90});
    std::vector<std::string> args = {kBatch, "-q", "-j1", "-d", dir / "out"};
    for (int i = 0; i < 21; ++i) {
        const std::string name = dir / ("f" + std::to_string(100 + i) + ".jpg");
        WriteBytes(name, jpeg);
        args.push_back(name);
    }
    fs::create_directory(dir / "out");
    const int held = HoldingFifo(dir / "out/f111_bw.bmp");
    ASSERT_GE(held, 0);
    const pid_t pid = Spawn(args);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitUntilWrittenInto(held)) << "the run never reached the FIFO";
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(held);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    for (int i = 0; i < 21; ++i)
        if (i != 11) {
            EXPECT_EQ(fs::exists(dir / ("out/f" + std::to_string(100 + i) + "_bw.bmp")), i <= 10) << i;
        }
    EXPECT_EQ(TemporaryFiles(dir / "out"), 0u);
}

// A BMP row as wide as a header may declare is read in pieces: that file
// converts when the pixel budget allows it, with a peak far below the row's
// size, and is refused by the budget otherwise; the other files of the run
// convert either way.
TEST(HostileFiles, AWideBmpRowCostsNoBufferOfItsWidth)
{
    TempDir dir;
    const uint32_t width = 600'000'000;
    {
        BmpBuilder b;
        b.bitCount = 8;
        b.width = int32_t(width);
        b.palette = RampPalette(256);
        WriteBytes(dir / "wide.bmp", b.Build());
        ASSERT_EQ(truncate((dir / "wide.bmp").c_str(), off_t(14 + 40 + 1024) + width), 0);  // sparse
    }
    WriteBytes(dir / "ok.jpg", EncodeJpeg({40, 30, 3, false, 90}));
    const std::string run = "cd " + dir.path() + " && " + kBatch;
    EXPECT_EQ(Shell(run + " -j2 wide.bmp ok.jpg 2>err.txt"), 1);
    EXPECT_EQ(
        ReadText(dir / "err.txt")
            .rfind(
                "nimaru-batch: wide.bmp: 600000000 x 1 pixels (600.0 million) is more than the limit of 300.0 million "
                "pixels (--max-pixels)\nnimaru-batch: 1 file converted, 1 failed, 0 skipped in ",
                0),
        0u)
        << ReadText(dir / "err.txt");
    EXPECT_TRUE(fs::exists(dir / "ok_bw.bmp"));
    EXPECT_EQ(Shell(run + " --max-pixels 1G -j2 wide.bmp ok.jpg 2>err.txt"), 0) << ReadText(dir / "err.txt");
    EXPECT_EQ(ReadBytes(dir / "wide_bw.bmp").size(), 8254u);
    // A buffer of the row would be 1.8 GB of touched memory; the converter,
    // sanitizers and all, stays far below.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 400 * 1024) << "peak of the converter, in KiB";
}

// The hostile progressive file of a few hundred bytes that declares 26000 x
// 27500 pixels is refused before any of its cost is paid, saying which
// budget and by how much.
TEST(HostileFiles, BudgetRefusalsNameTheBudget)
{
    TempDir dir;
    auto flood = RepeatLastScan(EncodeJpeg({64, 64, 3, true, 90}), 999);
    DeclareJpegSize(flood, 26000, 27500);
    WriteBytes(dir / "bomb.jpg", flood);
    const std::string run = "cd " + dir.path() + " && " + kBatch;
    EXPECT_EQ(Shell(run + " bomb.jpg 2>err.txt"), 1);
    EXPECT_EQ(ReadText(dir / "err.txt"),
              "nimaru-batch: bomb.jpg: 26000 x 27500 pixels (715.0 million) is more than the "
              "limit of 300.0 million pixels (--max-pixels)\n");
    EXPECT_EQ(Shell(run + " --max-pixels 1G bomb.jpg 2>err.txt"), 1);
    EXPECT_EQ(
        ReadText(dir / "err.txt").rfind("nimaru-batch: bomb.jpg: decoding 26000 x 27500 pixels needs 2050 MiB", 0), 0u)
        << ReadText(dir / "err.txt");
    EXPECT_NE(ReadText(dir / "err.txt").find(" MiB, more than the limit of 1024 MiB (--max-memory)"),
              std::string::npos);
}

// A file cut short converts with a warning, exactly as the dialog shows it;
// --strict makes the warning that file's failure.
TEST(HostileFiles, WarningsAndStrict)
{
    TempDir dir;
    auto bytes = EncodeJpeg({64, 64, 3, false, 90});
    bytes.resize(bytes.size() * 2 / 3);
    WriteBytes(dir / "cut.jpg", bytes);
    const std::string run = "cd " + dir.path() + " && " + kBatch;
    EXPECT_EQ(Shell(run + " cut.jpg 2>err.txt"), 0);
    EXPECT_EQ(ReadText(dir / "err.txt"),
              "nimaru-batch: cut.jpg: warning: data ends early; the rows past it are filled in\n");
    fs::remove(dir / "cut_bw.bmp");
    EXPECT_EQ(Shell(run + " --strict cut.jpg 2>err.txt"), 1);
    EXPECT_EQ(ReadText(dir / "err.txt"),
              "nimaru-batch: cut.jpg: data ends early; the rows past it are filled in (--strict)\n");
    EXPECT_FALSE(fs::exists(dir / "cut_bw.bmp"));
}

// A PNG of a few dozen bytes may declare a chunk of a gigabyte that the
// picture does not need: it is refused without touching the gigabyte (the
// converter's peak memory stays small).
TEST(HostileFiles, APngChunkDeclaringAGigabyteCostsNothing)
{
    TempDir dir;
    const auto good = EncodePng({4, 4, 2, 8, false, {}, {}}, [](int x, int y, int c) { return unsigned(x + y + c); });
    const char* names[] = {"pCAL", "tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "juNK", "eXIf"};
    std::string files;
    for (const char* name : names) {
        // The chunk goes right after the header chunk (8 + 25 bytes).
        const unsigned char chunk[] = {
            0x3F, 0xFF, 0xFF, 0xFF, uint8_t(name[0]), uint8_t(name[1]), uint8_t(name[2]), uint8_t(name[3]), 1, 2, 3, 4};
        std::vector<unsigned char> bytes(good.size() + sizeof chunk);
        auto at = std::copy(good.begin(), good.begin() + 33, bytes.begin());
        at = std::copy(std::begin(chunk), std::end(chunk), at);
        std::copy(good.begin() + 33, good.end(), at);
        WriteBytes(dir / (std::string(name) + ".png"), bytes);
        files += " " + std::string(name) + ".png";
    }
    EXPECT_EQ(Shell("cd " + dir.path() + " && " + kBatch + " -q -j1" + files + " 2>err.txt"), 1);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 200 * 1024) << "peak of the converter, in KiB";
    const std::string err = ReadText(dir / "err.txt");
    for (const char* name : names)
        EXPECT_NE(err.find(std::string(name) + ".png: damaged PNG file"), std::string::npos) << err;
    EXPECT_EQ(err.find("out of memory"), std::string::npos) << err;
}

// A link at an output's name that leads nowhere could lead anywhere (out of
// -d's folder, say): the file is refused, naming the link, with or without
// -n, and nothing is made where it points. A link to an existing file is
// written through.
TEST_F(OutputSafety, ADanglingLinkAtAnOutputsNameIsNotWrittenThrough)
{
    fs::create_directory(m_dir / "dd");
    fs::create_directory(m_dir / "outside");
    fs::copy_file(m_dir / "p.jpg", m_dir / "q.jpg");
    WriteBytes(m_dir / "outside/q.bmp", {'o', 'l', 'd'});
    fs::create_symlink("../outside/p_bw.bmp", m_dir / "dd/p_bw.bmp");
    fs::create_symlink("../outside/q.bmp", m_dir / "dd/q_bw.bmp");
    for (const char* options : {"-d dd", "-n -d dd"}) {
        SCOPED_TRACE(options);
        fs::remove(m_dir / "outside/p_bw.bmp");
        EXPECT_EQ(Shell("cd " + m_dir.path() + " && " + kBatch + " " + options + " p.jpg q.jpg 2>err.txt"), 1);
        const std::string err = ReadText(m_dir / "err.txt");
        EXPECT_EQ(err.substr(0, err.find('\n') + 1),
                  "nimaru-batch: p.jpg: not writing through the dangling symbolic link dd/p_bw.bmp\n");
        EXPECT_FALSE(fs::exists(m_dir / "outside/p_bw.bmp"));
        EXPECT_TRUE(fs::is_symlink(m_dir / "dd/p_bw.bmp"));
    }
    EXPECT_TRUE(fs::is_symlink(m_dir / "dd/q_bw.bmp"));
    EXPECT_TRUE(SamePicture(m_expected, ReadBytes(m_dir / "outside/q.bmp")));
}
