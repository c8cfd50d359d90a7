// Real photo folders: runs repeated over the same tree, camera trees with
// the same names in several folders, lists as tools write them, runs
// killed half-way, and GNU parallel spreading a run.
#include "batch/ConvertFile.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/SamePicture.h"
#include "support/Spawn.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kBatch = NIMARU_BATCH_EXE;

// Every regular file below root, by its path relative to root.
std::map<std::string, std::vector<unsigned char>> Files(const std::string& root)
{
    std::map<std::string, std::vector<unsigned char>> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = ReadBytes(e.path());
    return files;
}

ino_t Inode(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class PhotoFolders : public ::testing::Test {
protected:
    // A camera's tree: the same names in two folders, endings in any case.
    void SetUp() override
    {
        const auto jpeg = EncodeJpeg({60, 40, 3, false, 90});
        const auto gray = EncodeJpeg({40, 60, 1, false, 90});
        const auto png =
            EncodePng({30, 20, 2, 8, false, {}, {}}, [](int x, int y, int c) { return unsigned(x * 8 + y + c); });
        Put("DCIM/100CANON/IMG_0001.JPG", jpeg);
        Put("DCIM/100CANON/IMG_0002.jpeg", gray);
        Put("DCIM/101CANON/IMG_0001.JPG", gray);
        Put("DCIM/101CANON/scan.png", png);
        WriteBytes(m_dir / "DCIM/notes.txt", {'x'});
        for (const auto& [name, bytes] : m_sources) {
            const std::string out = m_dir / "expected.bmp";
            ASSERT_EQ(ConvertFile((m_dir / name).c_str(), out.c_str(), {127, FALSE, FALSE}), "") << name;
            m_expected[name] = ReadBytes(out);
            fs::remove(out);
        }
    }
    void Put(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        fs::create_directories(fs::path(m_dir / name).parent_path());
        WriteBytes(m_dir / name, bytes);
        m_sources[name] = bytes;
    }
    int Run(const std::string& command) const { return Shell("cd " + m_dir.path() + " && " + command); }
    std::string Err() const { return ReadText(m_dir / "err.txt"); }
    // The output of source under out/ (kept folders below DCIM/), or beside it.
    static std::string Output(const std::string& source, const std::string& out = "")
    {
        const std::string stem = source.substr(0, source.rfind('.')) + "_bw.bmp";
        return out.empty() ? stem : out + "/" + stem.substr(std::string("DCIM/").size());
    }

    TempDir m_dir;
    std::map<std::string, std::vector<unsigned char>> m_sources, m_expected;
};

}  // namespace

// The same command run twice over a tree converts the same files: the first
// run's outputs are never inputs, in place or in an output folder inside
// the tree, with or without -n.
TEST_F(PhotoFolders, ARerunNeverTakesItsOwnOutputsAsInputs)
{
    struct Case {
        const char* options;
        const char* out;  // where the outputs go, "" beside the sources
    } cases[] = {{"-R", ""}, {"-n -R", ""}, {"-R -d DCIM/out", "DCIM/out"}, {"-n -R -d DCIM/out", "DCIM/out"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        for (int run = 1; run <= 2; ++run) {
            // A picture someone put into the output folder is not the run's
            // to convert either.
            if (run == 2 && *c.out) {
                WriteBytes(m_dir / (std::string(c.out) + "/stray.jpg"), m_sources["DCIM/100CANON/IMG_0001.JPG"]);
            }
            EXPECT_EQ(Run(kBatch + " -j2 " + c.options + " DCIM 2>err.txt"), 0) << "run " << run << ": " << Err();
            const bool resumed = std::string(c.options).find("-n") != std::string::npos;
            if (run == 2 && resumed) {
                EXPECT_EQ(Err().rfind("nimaru-batch: 0 files converted, 0 failed, 4 skipped in ", 0), 0u) << Err();
            } else {
                EXPECT_EQ(Err(), "");
            }
        }
        auto files = Files(m_dir.path());
        for (const auto& [name, bytes] : m_expected) {
            EXPECT_TRUE(SamePicture(bytes, files[Output(name, c.out)])) << Output(name, c.out);
            files.erase(Output(name, c.out));
            files.erase(name);
        }
        files.erase("DCIM/notes.txt");
        files.erase("err.txt");
        files.erase(std::string(c.out) + "/stray.jpg");
        EXPECT_TRUE(files.empty()) << "an unexpected file: " << files.begin()->first;
        fs::remove_all(m_dir / "DCIM/out");
        for (const auto& [name, bytes] : m_expected)
            fs::remove(m_dir / Output(name));
    }
    // Named on the command line, an output is an input like any other: its
    // own output is the same picture.
    ASSERT_EQ(Run(kBatch + " -q DCIM/100CANON/IMG_0001.JPG"), 0);
    EXPECT_EQ(Run(kBatch + " -q DCIM/100CANON/IMG_0001_bw.bmp 2>err.txt"), 0) << Err();
    EXPECT_TRUE(SamePicture(ReadBytes(m_dir / "DCIM/100CANON/IMG_0001_bw.bmp"),
                            ReadBytes(m_dir / "DCIM/100CANON/IMG_0001_bw_bw.bmp")));
}

// -R -d keeps the tree below the folder given, so that the camera's two
// IMG_0001 meet nowhere; named files go straight into the folder, or keep
// their folders with --parents. Two inputs that still meet are refused.
TEST_F(PhotoFolders, TheTreeIsKeptUnderTheOutputFolder)
{
    EXPECT_EQ(Run(kBatch + " -q -R -d out DCIM 2>err.txt"), 0) << Err();
    for (const auto& [name, bytes] : m_expected)
        EXPECT_TRUE(SamePicture(bytes, ReadBytes(m_dir / Output(name, "out")))) << name;

    EXPECT_EQ(Run(kBatch + " -q -d flat DCIM/100CANON/IMG_0001.JPG 2>err.txt"), 0) << Err();
    EXPECT_TRUE(SamePicture(m_expected["DCIM/100CANON/IMG_0001.JPG"], ReadBytes(m_dir / "flat/IMG_0001_bw.bmp")));

    const std::string absolute = m_dir / "DCIM/101CANON/scan.png";
    EXPECT_EQ(Run(kBatch + " -q --parents -d kept ./DCIM/100CANON/IMG_0001.JPG DCIM//101CANON/IMG_0001.JPG " +
                  absolute + " 2>err.txt"),
              0)
        << Err();
    EXPECT_TRUE(
        SamePicture(m_expected["DCIM/100CANON/IMG_0001.JPG"], ReadBytes(m_dir / "kept/DCIM/100CANON/IMG_0001_bw.bmp")));
    EXPECT_TRUE(
        SamePicture(m_expected["DCIM/101CANON/IMG_0001.JPG"], ReadBytes(m_dir / "kept/DCIM/101CANON/IMG_0001_bw.bmp")));
    EXPECT_TRUE(SamePicture(m_expected["DCIM/101CANON/scan.png"],
                            ReadBytes(m_dir / ("kept" + absolute.substr(0, absolute.rfind('.')) + "_bw.bmp"))));

    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"-d flat DCIM/100CANON/IMG_0001.JPG DCIM/101CANON/IMG_0001.JPG", 1,
         "nimaru-batch: DCIM/101CANON/IMG_0001.JPG: same output file as DCIM/100CANON/IMG_0001.JPG "
         "(flat/IMG_0001_bw.bmp); --parents keeps them apart\n"},
        {"--parents -d kept DCIM/100CANON/IMG_0001.JPG DCIM/100CANON/../100CANON/IMG_0001.JPG", 1,
         "nimaru-batch: DCIM/100CANON/../100CANON/IMG_0001.JPG: its name climbs out of the output folder with \"..\" "
         "(--parents)\n"},
        {"--parents DCIM/100CANON/IMG_0001.JPG", 2, "nimaru-batch: --parents needs --output-dir\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Run(kBatch + " -q " + c.args + " 2>err.txt"), c.status);
        EXPECT_EQ(Err().substr(0, Err().find("Usage:")), c.message);
    }

    // Two levels down, both folders are kept.
    fs::create_directories(m_dir / "DCIM/100CANON/edited");
    fs::copy_file(m_dir / "DCIM/101CANON/scan.png", m_dir / "DCIM/100CANON/edited/scan.png");
    EXPECT_EQ(Run(kBatch + " -q -R -d deep DCIM 2>err.txt"), 0) << Err();
    EXPECT_TRUE(
        SamePicture(m_expected["DCIM/101CANON/scan.png"], ReadBytes(m_dir / "deep/100CANON/edited/scan_bw.bmp")));
}

// A missing output folder is made with its parents before any file; one
// that cannot be made is one error, and nothing is converted.
TEST_F(PhotoFolders, TheOutputFolderIsMadeOnceOrTheRunStops)
{
    EXPECT_EQ(Run(kBatch + " -q -R -d new/deeper DCIM 2>err.txt"), 0) << Err();
    EXPECT_TRUE(fs::exists(m_dir / Output("DCIM/101CANON/scan.png", "new/deeper")));
    EXPECT_EQ(Run(kBatch + " -q -R -d DCIM/notes.txt/out DCIM 2>err.txt"), 1);
    EXPECT_EQ(Err(), "nimaru-batch: cannot make the output folder DCIM/notes.txt/out: Not a directory\n");
    EXPECT_FALSE(fs::exists(m_dir / "DCIM/100CANON/IMG_0001_bw.bmp"));
}

// Lists as find, a Windows editor or a careless script write them.
TEST_F(PhotoFolders, ListsAreReadAsTheirWritersMeantThem)
{
    const std::string names = "DCIM/100CANON/IMG_0001.JPG\nDCIM/101CANON/scan.png\n";
    struct Case {
        const char* name;
        std::string list;
        const char* options;
        int status;
        const char* message;
        int converted;
    } cases[] = {
        {"find -print0 without -0", std::string("DCIM/100CANON/IMG_0001.JPG\0DCIM/101CANON/scan.png\0", 50), "", 2,
         "nimaru-batch: the list list.txt holds NUL bytes: give -0 (--null) for names that end with NUL\n", 0},
        {"CR LF", "DCIM/100CANON/IMG_0001.JPG\r\nDCIM/101CANON/scan.png\r\n", "", 0, "", 2},
        {"empty lines", "\n" + names + "\n\n", "", 0, "", 2},
        {"a - line", "DCIM/100CANON/IMG_0001.JPG\n-\n", " -d out", 1,
         "nimaru-batch: -: a list names files; standard input is read only as a FILE argument\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* out : {"DCIM/100CANON/IMG_0001_bw.bmp", "DCIM/101CANON/scan_bw.bmp", "out"})
            fs::remove_all(m_dir / out);
        WriteBytes(m_dir / "list.txt", std::vector<unsigned char>(c.list.begin(), c.list.end()));
        EXPECT_EQ(Run(kBatch + " -q -j1 --files-from list.txt" + c.options + " </dev/null 2>err.txt"), c.status);
        EXPECT_EQ(Err().substr(0, Err().find("Usage:")), c.message);
        const int converted = int(fs::exists(m_dir / "DCIM/100CANON/IMG_0001_bw.bmp")) +
                              int(fs::exists(m_dir / "DCIM/101CANON/scan_bw.bmp")) +
                              int(fs::exists(m_dir / "out/IMG_0001_bw.bmp"));
        EXPECT_EQ(converted, c.converted);
        EXPECT_FALSE(fs::exists(m_dir / "out/_bw.bmp"));
        EXPECT_FALSE(fs::exists(m_dir / "_bw.bmp"));
    }
}

// Killed at any moment, by SIGKILL or by two interrupts, a -j2 run leaves
// its output folder holding only complete outputs, each the one an
// uninterrupted run writes, and no temporary file. The moments come from a
// fixed seed, so that a failure can be repeated.
TEST(KilledRuns, LeaveOnlyCompleteOutputs)
{
    TempDir dir;
    fs::create_directory(dir / "in");
    const std::vector<std::vector<unsigned char>> variants = {EncodeJpeg({700, 500, 3, false, 85}),
                                                              EncodeJpeg({500, 700, 1, true, 85})};
    std::vector<std::vector<unsigned char>> expected;
    for (size_t v = 0; v < variants.size(); ++v) {
        WriteBytes(dir / "v.jpg", variants[v]);
        ASSERT_EQ(ConvertFile((dir / "v.jpg").c_str(), (dir / "e.bmp").c_str(), {127, FALSE, FALSE}), "");
        expected.push_back(ReadBytes(dir / "e.bmp"));
    }
    const int kFiles = 300;
    std::vector<std::string> args = {kBatch, "-q", "-j2", "-R", "-d", dir / "out", dir / "in"};
    for (int i = 0; i < kFiles; ++i)
        WriteBytes(dir / ("in/f" + std::to_string(1000 + i) + ".jpg"), variants[i % 2]);

    // As root, a second series runs where /proc is hidden, so that outputs
    // go through named temporary files (as on a file system without
    // unnamed files): two interrupts must remove every one alive. A FIFO
    // that nobody reads, at one file's output, holds one worker, so that the
    // run always ends through the interrupts: a normal end would run the
    // leak checker of the sanitizer build, which cannot work without /proc.
    const bool namedToo = geteuid() == 0 && Shell("unshare -m true 2>/dev/null") == 0;
    WriteBytes(dir / "hold.jpg", variants[0]);
    std::vector<std::string> hidden = {"unshare", "-m", "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\" \"$@\""};
    hidden.insert(hidden.end(), args.begin(), args.end() - 1);
    hidden.push_back(dir / "hold.jpg");
    hidden.push_back(args.back());
    // The FIFO holds every run, so that a run on a quick disk never ends
    // before its interrupts.
    args.insert(args.end() - 1, dir / "hold.jpg");

    std::mt19937 random(20261214);
    for (int attempt = 0; attempt < (namedToo ? 12 : 6); ++attempt) {
        const bool named = attempt >= 6;
        const bool kill9 = attempt % 2 == 0 && !named;
        // Half of the runs replace the outputs of the one before.
        if (attempt % 3 == 0)
            fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        if (!fs::is_fifo(dir / "out/hold_bw.bmp")) {
            ASSERT_EQ(mkfifo((dir / "out/hold_bw.bmp").c_str(), 0644), 0);
        }
        const auto moment = std::chrono::milliseconds(20 + random() % 400);
        SCOPED_TRACE((kill9 ? "SIGKILL after " : "two interrupts after ") + std::to_string(moment.count()) + " ms" +
                     (named ? ", named temporaries" : ""));
        const pid_t pid = Spawn(named ? hidden : args);
        ASSERT_GT(pid, 0);
        // The moment counts from when the converter takes signals: before,
        // an interrupt ends any program, as it should.
        ASSERT_TRUE(WaitUntilSignalsAreTaken(pid));
        std::this_thread::sleep_for(moment);
        if (kill9) {
            kill(pid, SIGKILL);
        } else {
            kill(pid, SIGINT);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 5));
            kill(pid, SIGTERM);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (kill9) {
            EXPECT_TRUE(WIFSIGNALED(status) || WIFEXITED(status));
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_TRUE(WEXITSTATUS(status) == 128 + SIGINT || WEXITSTATUS(status) == 128 + SIGTERM)
                << WEXITSTATUS(status);
        }
        if (!fs::exists(dir / "out"))
            continue;
        for (const auto& e : fs::directory_iterator(dir / "out")) {
            const std::string name = e.path().filename();
            if (name == "hold_bw.bmp" && e.is_fifo())
                continue;
            ASSERT_EQ(name.rfind("f", 0), 0u) << "not an output: " << name;
            const int i = std::stoi(name.substr(1)) - 1000;
            EXPECT_TRUE(SamePicture(expected[size_t(i % 2)], ReadBytes(e.path()))) << name;
        }
    }
}

// The README's GNU parallel recipe, on this machine (--sshlogin :): names
// with newlines, endings in any case, same names in two folders, one worker
// a job; an interrupted run and a rerun that converts only what is missing.
TEST_F(PhotoFolders, GnuParallelSpreadsARunAndResumesIt)
{
    if (Shell("command -v parallel >/dev/null") != 0)
        GTEST_SKIP() << "GNU parallel is not installed";
    Put("DCIM/102CANON/new\nline.JPG", m_sources["DCIM/100CANON/IMG_0001.JPG"]);
    m_expected["DCIM/102CANON/new\nline.JPG"] = m_expected["DCIM/100CANON/IMG_0001.JPG"];
    const std::string recipe =
        "find DCIM -type f \\( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.jpe' -o -iname '*.png' -o "
        "-iname '*.bmp' \\) -print0 | parallel -0 --will-cite --sshlogin : -X " +
        kBatch + " -q -j1 -n --parents -d out";
    const auto outputOf = [](const std::string& name) { return "out/" + name.substr(0, name.rfind('.')) + "_bw.bmp"; };

    // Enough files that a run can be stopped half-way: parallel and its jobs
    // get SIGTERM, as from a closed terminal or a lost node.
    const auto big = EncodeJpeg({900, 700, 3, false, 85});
    for (int i = 0; i < 40; ++i)
        Put("DCIM/200CANON/IMG_" + std::to_string(1000 + i) + ".JPG", big);
    WriteBytes(m_dir / "one.jpg", big);
    ASSERT_EQ(ConvertFile((m_dir / "one.jpg").c_str(), (m_dir / "one_bw.bmp").c_str(), {127, FALSE, FALSE}), "");
    for (int i = 0; i < 40; ++i)
        m_expected["DCIM/200CANON/IMG_" + std::to_string(1000 + i) + ".JPG"] = ReadBytes(m_dir / "one_bw.bmp");
    fs::remove(m_dir / "one.jpg");
    fs::remove(m_dir / "one_bw.bmp");
    const pid_t stopped = Spawn({"setsid", "sh", "-c", "cd " + m_dir.path() + " && " + recipe + " 2>/dev/null"});
    ASSERT_GT(stopped, 0);
    std::this_thread::sleep_for(700ms);
    kill(-stopped, SIGTERM);
    waitpid(stopped, nullptr, 0);
    // Whatever the first run finished is whole, and kept by the rerun.
    std::map<std::string, ino_t> kept;
    for (const auto& [name, bytes] : m_expected)
        if (fs::exists(m_dir / outputOf(name))) {
            EXPECT_TRUE(SamePicture(bytes, ReadBytes(m_dir / outputOf(name)))) << name;
            kept[name] = Inode(m_dir / outputOf(name));
        }
    ASSERT_EQ(Run(recipe + " 2>err.txt"), 0) << Err();
    for (const auto& [name, bytes] : m_expected) {
        EXPECT_TRUE(SamePicture(bytes, ReadBytes(m_dir / outputOf(name)))) << name;
        if (kept.count(name)) {
            EXPECT_EQ(Inode(m_dir / outputOf(name)), kept[name]) << name << " was converted again";
        }
    }

    // The copy-and-return form resumes through parallel's job log.
    const std::string copied = "parallel --will-cite --joblog jobs.log --resume -j2 " + kBatch +
                               " -q -j1 {} ::: DCIM/100CANON/IMG_0001.JPG DCIM/101CANON/scan.png";
    ASSERT_EQ(Run(copied + " 2>err.txt"), 0) << Err();
    const ino_t first = Inode(m_dir / "DCIM/100CANON/IMG_0001_bw.bmp");
    ASSERT_EQ(Run(copied + " 2>err.txt"), 0) << Err();
    EXPECT_EQ(Inode(m_dir / "DCIM/100CANON/IMG_0001_bw.bmp"), first) << "a logged job is not run again";
}
