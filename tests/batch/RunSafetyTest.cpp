// What a run owes its user's data and time: outputs that name an open
// descriptor share it, a source is never its own output, a run never hangs
// on a FIFO or a signal, shares one memory budget, reports every folder it
// could not read, and keeps names and terminals from harm.
#include "batch/BatchRunner.h"
#include "batch/ConvertFile.h"
#include "batch/ConvertedPhoto.h"
#include "batch/QuotedName.h"
#include "binarize/StreamPlacer.h"
#include "imagefile/JpegFile.h"
#include "imagefile/MemoryBudget.h"
#include "support/BmpBuilder.h"
#include "support/JpegFixtures.h"
#include "support/PngFixtures.h"
#include "support/SamePicture.h"
#include "support/Spawn.h"
#include "support/TempDir.h"
#include "support/Terminal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kBatch = NIMARU_BATCH_EXE;

std::vector<unsigned char> Concat(std::initializer_list<std::vector<unsigned char>> parts)
{
    std::vector<unsigned char> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<unsigned char> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// A process started in dir, ended by the test if it outlives its deadline.
class Spawned {
public:
    Spawned(const std::string& dir, const std::string& shellCommand)
        : m_pid(Spawn({"/bin/sh", "-c", "cd " + dir + " && exec " + shellCommand}))
    {
        EXPECT_GT(m_pid, 0);
    }
    ~Spawned()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    void Signal(int sig) const { kill(m_pid, sig); }
    // Whether the converter came to take signals (see Spawn.h).
    bool TakesSignals() const { return WaitUntilSignalsAreTaken(m_pid); }
    // The exit status, 1000 + the signal that ended it, or -1 when it was
    // still running after the deadline (it is killed then).
    int Wait(std::chrono::seconds deadline)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(10ms);
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
};

class RunSafety : public ConvertedPhoto {
protected:
    int Run(const std::string& command) const { return Shell("cd " + m_dir.path() + " && " + command); }
    std::string Err() const { return ReadText(m_dir / "err.txt"); }
};

}  // namespace

// The man page promises that /dev/stdout is written in place: through the
// descriptor itself, so that >> appends and a shared position is shared,
// whatever the name that leads to it.
TEST_F(RunSafety, AnOutputNamingAnOpenDescriptorIsWrittenThroughIt)
{
    const std::string B = kBatch + " -q ";
    fs::create_symlink("/dev/stdout", m_dir / "link.bmp");
    struct Case {
        const char* command;
        const char* file;
        std::string before, after;  // what surrounds the picture in the file
    } cases[] = {
        {"-o /dev/stdout p.jpg >> out.bin", "out.bin", "old", ""},
        {"-o /dev/fd/1 p.jpg >> out.bin", "out.bin", "old", ""},
        {"-o /proc/self/fd/1 p.jpg >> out.bin", "out.bin", "old", ""},
        {"-o /dev/fd/3 p.jpg 3>> out.bin", "out.bin", "old", ""},
        {"-o /dev/stderr p.jpg 2>> out.bin", "out.bin", "old", ""},
        {"-o link.bmp p.jpg >> out.bin", "out.bin", "old", ""},
        {"{ echo header; BATCH -o /dev/stdout p.jpg; echo trailer; } > out.bin", "out.bin", "header\n", "trailer\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        WriteBytes(m_dir / "out.bin", Bytes("old"));
        std::string command = c.command;
        if (const auto at = command.find("BATCH"); at != std::string::npos)
            command.replace(at, 5, B);
        else
            command = B + command;
        EXPECT_EQ(Run(command), 0);
        EXPECT_TRUE(SamePicture(Concat({Bytes(c.before), m_expected, Bytes(c.after)}), ReadBytes(m_dir / c.file)));
    }
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.bmp"));
    EXPECT_EQ(Run(B + "-o /dev/stdout p.jpg >> p.jpg 2>err.txt"), 1);
    EXPECT_NE(Err().find("output would overwrite its input (/dev/stdout)"), std::string::npos) << Err();
}

// Standard output's file is an output like any named one: "-o -" on a file
// that is also the input (appended to, or opened for both) is refused, by
// either name of the input, and the photo is left whole.
TEST_F(RunSafety, StandardOutputOnAnInputIsRefused)
{
    const auto photo = ReadBytes(m_dir / "p.jpg");
    struct Case {
        const char* command;
        const char* message;
    } cases[] = {
        {"-o - p.jpg >> p.jpg", "nimaru-batch: p.jpg: output would overwrite its input (standard output)\n"},
        {"-o - p.jpg 1<> p.jpg", "nimaru-batch: p.jpg: output would overwrite its input (standard output)\n"},
        {"-o - ./p.jpg 1<> p.jpg", "nimaru-batch: ./p.jpg: output would overwrite its input (standard output)\n"},
        {"-o - - < p.jpg 1<> p.jpg", "nimaru-batch: -: output would overwrite its input (standard output)\n"},
        {"-o /dev/stdout p.jpg 1<> p.jpg", "nimaru-batch: p.jpg: output would overwrite its input (/dev/stdout)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Run(kBatch + " -q " + c.command + " 2>err.txt"), 1);
        EXPECT_EQ(Err(), c.message);
        EXPECT_TRUE(SamePicture(photo, ReadBytes(m_dir / "p.jpg")));
    }
    EXPECT_EQ(Run(kBatch + " -q -o - p.jpg >> out.bmp"), 0) << "another file is fine";
    EXPECT_TRUE(SamePicture(m_expected, ReadBytes(m_dir / "out.bmp")));
}

// Started with standard error closed, the converter puts /dev/null in its
// place before it opens anything: otherwise the next file opened would take
// its number, and the lines of -v would land in the outputs of the files
// converted meanwhile. Every output is the picture, the run says nothing.
TEST_F(RunSafety, AClosedStandardStreamNeverTakesInAnotherFile)
{
    std::string names;
    for (int i = 100; i < 200; ++i) {
        fs::copy_file(m_dir / "p.jpg", m_dir / ("f" + std::to_string(i) + ".jpg"));
        names += " f" + std::to_string(i) + ".jpg";
    }
    EXPECT_EQ(Run(kBatch + " -v -j2" + names + " 2>&-"), 0);
    for (int i = 100; i < 200; ++i)
        EXPECT_TRUE(SamePicture(m_expected, ReadBytes(m_dir / ("f" + std::to_string(i) + "_bw.bmp")))) << i;
    EXPECT_EQ(Run(kBatch + " -q -o - p.jpg >&- 2>&-"), 0) << "standard output closed: the picture goes nowhere";
}

// Standard input is a file like the others: an output that would land on
// it is refused before anything is written.
TEST_F(RunSafety, AnOutputOverStandardInputsFileIsRefused)
{
    WriteBytes(m_dir / "photo.png",
               EncodePng({20, 10, 2, 8, false, {}, {}}, [](int x, int, int) { return unsigned(x); }));
    BmpBuilder b;
    b.width = 2;
    b.rows = {{1, 2, 3, 4, 5, 6, 0, 0}};
    WriteBytes(m_dir / "photo.bmp", b.Build());
    fs::copy_file(m_dir / "p.jpg", m_dir / "photo.jpg");
    for (const char* name : {"photo.jpg", "photo.png", "photo.bmp"}) {
        SCOPED_TRACE(name);
        const auto before = ReadBytes(m_dir / name);
        const bool jpeg = std::string(name).ends_with(".jpg");  // no output is named so
        EXPECT_EQ(Run(kBatch + " -o " + name + " - < " + name + " 2>err.txt"), jpeg ? 2 : 1);
        EXPECT_EQ(Err().substr(0, Err().find('\n') + 1),
                  jpeg ? "nimaru-batch: cannot write 'photo.jpg': its ending is not .bmp, .pbm, .png, .xbm, .h, .c or "
                         ".bin (or use a name "
                         "without an ending and --format)\n"
                       : "nimaru-batch: -: output would overwrite its input (" + std::string(name) + ")\n");
        EXPECT_TRUE(SamePicture(before, ReadBytes(m_dir / name)));
    }
    EXPECT_EQ(Run(kBatch + " -o other.bmp - < photo.jpg"), 0) << "another output is fine";
}

// Every process on a terminal is kept from binary output, by any name.
TEST_F(RunSafety, APictureIsNeverWrittenToATerminal)
{
    for (const char* output : {"-", "/dev/tty", "/dev/stdout", "/dev/fd/1"}) {
        SCOPED_TRACE(output);
        const std::string shown = OnTerminal(
            "cd " + m_dir.path() + " && " + kBatch + " -o " + output + " p.jpg; echo status $?", 80, "xterm");
        EXPECT_NE(shown.find("will not write a picture to a terminal"), std::string::npos) << shown;
        EXPECT_NE(shown.find("status 2"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("BM"), std::string::npos) << "no picture reached the terminal";
    }
}

// A replaced output keeps its owner, group and mode where this user may set
// them: root converting over another user's output leaves it theirs. Not
// set-user-ID or set-group-ID, though: the owner never vouched for the new
// content (cp drops them as well).
TEST_F(RunSafety, AReplacedOutputKeepsItsOwnerGroupAndMode)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    const std::pair<mode_t, mode_t> modes[] = {{0640, 0640}, {04755, 0755}, {02750, 0750}, {06711, 0711}};
    for (const auto& [before, after] : modes) {
        SCOPED_TRACE(before);
        WriteBytes(m_dir / "p_bw.bmp", Bytes("old"));
        ASSERT_EQ(chown((m_dir / "p_bw.bmp").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod((m_dir / "p_bw.bmp").c_str(), before), 0);
        EXPECT_EQ(Run(kBatch + " p.jpg"), 0);
        struct stat st {};
        ASSERT_EQ(stat((m_dir / "p_bw.bmp").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, after);
        EXPECT_TRUE(SamePicture(m_expected, ReadBytes(m_dir / "p_bw.bmp")));
    }
}

// A worker blocked in a read (standard input from a FIFO whose writer
// stays silent), an open (a FIFO at the output's name with no reader) or
// a write does not hold the run: a first SIGTERM or SIGINT ends it within
// a second, with 128 + the signal and no temporary file.
TEST_F(RunSafety, AFirstSignalEndsARunThatAFifoHolds)
{
    ASSERT_EQ(mkfifo((m_dir / "in.jpg").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((m_dir / "out.bmp").c_str(), 0644), 0);
    fs::copy_file(m_dir / "p.jpg", m_dir / "q.jpg");
    ASSERT_EQ(mkfifo((m_dir / "q_bw.bmp").c_str(), 0644), 0);
    // Held open for writing and never written.
    const int silent = open((m_dir / "in.jpg").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(silent, 0);
    for (const int sig : {SIGTERM, SIGINT}) {
        for (const char* args : {"-o in_bw.bmp - < in.jpg", "-o out.bmp p.jpg", "-j2 q.jpg p.jpg"}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + ": " + args);
            Spawned run(m_dir.path(), kBatch + " -q " + args);
            ASSERT_TRUE(run.TakesSignals());
            run.Signal(sig);
            EXPECT_EQ(run.Wait(10s), 128 + sig) << "-1: still running";
            for (const auto& e : fs::directory_iterator(m_dir.path()))
                EXPECT_NE(e.path().filename().string().rfind(".nimaru-", 0), 0u) << e.path();
        }
    }
    close(silent);
}

// A second signal ends the run at once, with its own number in the status,
// while the first waits on a FIFO; the file after it is never started.
// (The converter takes SIGINT first when both wait: the lower number.)
TEST_F(RunSafety, ASecondSignalEndsTheRunAtOnceWithItsOwnStatus)
{
    fs::copy_file(m_dir / "p.jpg", m_dir / "q.jpg");
    const int held = HoldingFifo(m_dir / "q_bw.bmp");
    ASSERT_GE(held, 0);
    Spawned run(m_dir.path(), kBatch + " -j1 q.jpg p.jpg 2>err.txt");
    // The converter writes the first output and waits in its write.
    ASSERT_TRUE(WaitUntilWrittenInto(held));
    run.Signal(SIGINT);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(10s), 128 + SIGTERM);
    close(held);
    EXPECT_EQ(Err(), "nimaru-batch: stopped by signal 15; files not yet started were not converted\n");
    EXPECT_FALSE(fs::exists(m_dir / "p_bw.bmp"));
}

// A program started with a signal ignored (nohup, a script's trap) keeps it
// ignored: the run goes on to its end.
TEST_F(RunSafety, SignalsIgnoredAtStartStayIgnored)
{
    fs::copy_file(m_dir / "p.jpg", m_dir / "q.jpg");
    const int held = HoldingFifo(m_dir / "q_bw.bmp");
    ASSERT_GE(held, 0);
    Spawned run(m_dir.path(), "sh -c \"trap '' HUP INT QUIT; exec " + kBatch + " -q -j1 q.jpg p.jpg\"");
    // The converter writes the first output: it is past its start.
    ASSERT_TRUE(WaitUntilWrittenInto(held));
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT})
        run.Signal(sig);
    ASSERT_EQ(fcntl(held, F_SETFL, 0), 0);
    std::vector<unsigned char> written;
    unsigned char buffer[4096];
    for (ssize_t n; (n = read(held, buffer, sizeof buffer)) > 0;)
        written.insert(written.end(), buffer, buffer + n);
    close(held);
    EXPECT_EQ(run.Wait(30s), 0);
    EXPECT_TRUE(SamePicture(m_expected, written));
    EXPECT_TRUE(SamePicture(m_expected, ReadBytes(m_dir / "p_bw.bmp")));
}

// Standard input holding "BM" and endless bytes is not copied without end:
// only as much as the header declares is kept, and a file that will be
// refused keeps only its header. A file size limit far below what an
// unbounded copy would write shows it.
TEST_F(RunSafety, AStreamedBmpIsCopiedOnlyAsFarAsItsHeaderDeclares)
{
    BmpBuilder b;
    b.width = 3;
    b.height = 2;
    b.rows = {std::vector<uint8_t>(12, 200), std::vector<uint8_t>(12, 30)};
    WriteBytes(m_dir / "s.bmp", b.Build());
    // A v5 header puts the palette's last entries past where a 40-byte one
    // would end it; the pixels use those entries, and a gap follows.
    BmpBuilder v5;
    v5.bitCount = 8;
    v5.infoSize = 124;
    v5.width = 4;
    v5.height = 2;
    // Light entries at the top of the palette, so that losing them shows
    // through the threshold.
    for (int i = 0; i < 256; ++i)
        v5.palette.insert(v5.palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    v5.gap = 300;
    v5.rows = {{250, 240, 255, 245}, {236, 250, 240, 255}};
    WriteBytes(m_dir / "v5.bmp", v5.Build());
    for (const char* name : {"s", "v5"})
        ASSERT_EQ(Run(kBatch + " -o " + name + "_expected.bmp " + name + ".bmp"), 0);
    ASSERT_EQ(mkfifo((m_dir / "f.bmp").c_str(), 0644), 0);
    struct Case {
        const char* command;
        int status;
        const char* message;
        const char* source;
    } cases[] = {
        {"{ printf BM; cat /dev/zero; } | BATCH -o out.bmp -", 1, "nimaru-batch: -: damaged BMP file: 0-byte header\n",
         ""},
        {"{ cat s.bmp; cat /dev/zero; } | BATCH -o out.bmp -", 0, "", "s"},
        {"BATCH -o out.bmp f.bmp", 1,
         "nimaru-batch: f.bmp: a FIFO, not a regular file (give it as standard input: - < NAME)\n", ""},
        {"{ cat v5.bmp; cat /dev/zero; } | BATCH -o out.bmp -", 0, "", "v5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        fs::remove(m_dir / "out.bmp");
        std::string command = c.command;
        command.replace(command.find("BATCH"), 5, kBatch);
        EXPECT_EQ(Run("ulimit -f 1024 && " + command + " 2>err.txt"), c.status) << Err();
        EXPECT_EQ(Err().rfind(c.message, 0), 0u) << Err();
        if (c.status == 0) {
            EXPECT_TRUE(SamePicture(ReadBytes(m_dir / (std::string(c.source) + "_expected.bmp")),
                                    ReadBytes(m_dir / "out.bmp")));
        }
    }
}

// Reserving waits for what the others give back; more than the whole
// budget is refused at once.
TEST(MemoryBudget, AReservationWaitsForTheMemoryItNeeds)
{
    CMemoryBudget budget(100);
    EXPECT_FALSE(budget.Reserve(101));
    ASSERT_TRUE(budget.Reserve(60));
    std::vector<std::string> events;
    std::mutex mutex;
    std::thread other([&] {
        budget.Reserve(60);
        std::lock_guard lock(mutex);
        events.push_back("other reserved");
    });
    while (budget.Waiting() == 0) {
        std::lock_guard lock(mutex);
        if (!events.empty())
            break;  // it did not wait: the order below shows it
    }
    {
        std::lock_guard lock(mutex);
        events.push_back("first released");
    }
    budget.Release(60);
    other.join();
    EXPECT_EQ(events, (std::vector<std::string>{"first released", "other reserved"}));
    EXPECT_TRUE(budget.Reserve(40)) << "60 + 40 fit";
}

// A file's decoder takes its share together with what the file's conversion
// holds: the sum is counted once, the part goes back alone, and a sum past
// the whole budget leaves the file holding nothing.
TEST(MemoryBudget, APartIsTakenWithTheWholeAndGivenBackAlone)
{
    CMemoryBudget budget(100);
    CMemoryReservation whole, part;
    ASSERT_TRUE(whole.Take(&budget, 30));
    ASSERT_TRUE(part.TakeAsPartOf(&whole, 50));
    EXPECT_EQ(whole.Bytes(), 30u);
    EXPECT_EQ(part.Bytes(), 50u);
    ASSERT_TRUE(budget.Reserve(20)) << "30 + 50 + 20 fit";
    budget.Release(20);
    part.Release();
    ASSERT_TRUE(budget.Reserve(70)) << "the whole still holds its 30";
    budget.Release(70);
    EXPECT_FALSE(part.TakeAsPartOf(&whole, 71));
    EXPECT_EQ(whole.Bytes(), 0u);
    EXPECT_TRUE(budget.Reserve(100)) << "nothing is held";
}

// Two files that each hold a share and then want more than is left beside
// the other's never wait for each other: each gives back its share while it
// waits for the sum.
TEST(MemoryBudget, FilesThatWantMoreNeverWaitOnEachOther)
{
    CMemoryBudget budget(100);
    std::barrier bothHold(2);
    const auto file = [&] {
        CMemoryReservation whole, part;
        whole.Take(&budget, 30);
        bothHold.arrive_and_wait();
        EXPECT_TRUE(part.TakeAsPartOf(&whole, 50));
    };
    std::thread first(file), second(file);
    first.join();
    second.join();
    EXPECT_TRUE(budget.Reserve(100)) << "both gave everything back";
}

// Two files that each need most of a shared budget are never decoded at
// once: while the first is held inside its decoding (its sink waits at the
// start of the picture, the decoder's memory taken), the second does not
// start; both are read once the first goes on. (A run's workers read
// through this budget; a named FIFO, once the way to hold a run's reader,
// is refused.)
TEST(MemoryBudget, FilesDecodedAtOnceShareOneMemoryBudget)
{
    const auto big = EncodeJpeg({1600, 1200, 3, true, 80});  // about 5.5 MiB of coefficients
    TempDir dir;
    WriteBytes(dir / "a.jpg", big);
    WriteBytes(dir / "b.jpg", big);
    struct HeldSink : CStreamPlacer {
        using CStreamPlacer::CStreamPlacer;
        BOOL Begin(int w, int h) override
        {
            std::unique_lock lock(mutex);
            begun = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            return CStreamPlacer::Begin(w, h);
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool begun = false, released = false;
    };
    CMemoryBudget shared(8 << 20);
    ReadLimits limits;
    limits.maxMemory = 8 << 20;
    limits.pShared = &shared;
    CImage workA, workB;
    HeldSink a(&workA);
    std::atomic<bool> bBegun{false};
    struct WatchedSink : CStreamPlacer {
        WatchedSink(CImage* p, std::atomic<bool>* pBegun) : CStreamPlacer(p), begun(pBegun) {}
        BOOL Begin(int w, int h) override
        {
            *begun = true;
            return CStreamPlacer::Begin(w, h);
        }
        std::atomic<bool>* begun;
    } b(&workB, &bBegun);
    ReadProblem problemA = ReadProblem::Damaged, problemB = ReadProblem::Damaged;
    std::thread first([&] { problemA = StreamJpegFile((dir / "a.jpg").c_str(), &a, limits); });
    {
        std::unique_lock lock(a.mutex);
        a.changed.wait(lock, [&] { return a.begun; });
    }
    std::thread second([&] { problemB = StreamJpegFile((dir / "b.jpg").c_str(), &b, limits); });
    // Either the second reader waits for the memory (right) or it begins its
    // picture beside the first (a budget that is not shared).
    while (shared.Waiting() == 0 && !bBegun)
        std::this_thread::yield();
    EXPECT_FALSE(bBegun) << "the second file waited for the memory";
    {
        std::lock_guard lock(a.mutex);
        a.released = true;
    }
    a.changed.notify_all();
    first.join();
    second.join();
    EXPECT_EQ(problemA, ReadProblem::None);
    EXPECT_EQ(problemB, ReadProblem::None);
    EXPECT_TRUE(bBegun);
    EXPECT_EQ(std::vector<BYTE>(workA.GetBits(), workA.GetBits() + 196608),
              std::vector<BYTE>(workB.GetBits(), workB.GetBits() + 196608));
}

// Under -R only regular files are taken (a FIFO would hold a worker), with a
// note; a folder that cannot be read is a failure that names it.
TEST_F(RunSafety, AFolderWalkTakesRegularFilesAndNamesWhatItCannotRead)
{
    fs::create_directories(m_dir / "t/private");
    fs::create_directories(m_dir / "t/open");
    fs::copy_file(m_dir / "p.jpg", m_dir / "t/open/a.jpg");
    fs::copy_file(m_dir / "p.jpg", m_dir / "t/private/b.jpg");
    ASSERT_EQ(mkfifo((m_dir / "t/open/pipe.jpg").c_str(), 0644), 0);
    fs::permissions(m_dir.path(), fs::perms::all);
    fs::permissions(m_dir / "t", fs::perms::all);
    fs::permissions(m_dir / "t/open", fs::perms::all);
    fs::permissions(m_dir / "t/private", fs::perms::none);
    const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    EXPECT_EQ(Run(asUser + kBatch + " -R -j1 t 2>err.txt"), 1);
    EXPECT_EQ(Err().rfind("nimaru-batch: t/open/pipe.jpg: not a regular file; passed over\n"
                          "nimaru-batch: t/private: cannot read the folder: Permission denied\n"
                          "nimaru-batch: 1 file converted, 1 failed, 0 skipped in ",
                          0),
              0u)
        << Err();
    EXPECT_TRUE(SamePicture(m_expected, ReadBytes(m_dir / "t/open/a_bw.bmp")));
    fs::permissions(m_dir / "t/private", fs::perms::all);
}

// Names are shown as ls shows them: control characters and bytes that are
// no characters quoted for the shell, everything else as it is.
TEST(QuotedName, ControlCharactersAndStrayBytesAreQuotedForTheShell)
{
    struct Case {
        std::string name, shown;
    } cases[] = {
        {"plain.jpg", "plain.jpg"},
        {"写真 1.jpg", "写真 1.jpg"},
        {"a\nb.jpg", "'a'$'\\n''b.jpg'"},
        {"\x1b[2J.jpg", "$'\\033''[2J.jpg'"},
        {"it's\t.jpg", "'it'\\''s'$'\\t''.jpg'"},
        {"caf\xe9.jpg", "'caf'$'\\351''.jpg'"},
        {"\xc2\x9b"
         "31m.jpg",
         "$'\\302\\233''31m.jpg'"},  // the C1 control CSI
        {"end\x7f", "'end'$'\\177'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuotedName(c.name), c.shown) << c.name;
}

TEST_F(RunSafety, NamesReachTheTerminalQuoted)
{
    const std::string name = "x\x1b]0;owned\x07.jpg";
    WriteBytes(m_dir / name, Bytes("not a jpeg"));
    EXPECT_EQ(Run(kBatch + " -j1 -- 'x'\"$(printf '\\033')\"']0;owned'\"$(printf '\\007')\"'.jpg' 2>err.txt"), 1);
    EXPECT_EQ(Err(), "nimaru-batch: 'x'$'\\033'']0;owned'$'\\a''.jpg': not a JPEG file\n");
}

// Each refusal says why the file is refused.
TEST_F(RunSafety, RefusalsSayTheTrueReason)
{
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{16, 0}, {0, 16}, {-16, 16}}) {
        BmpBuilder b;
        b.width = w;
        b.height = h;
        WriteBytes(m_dir / ("e" + std::to_string(w) + "x" + std::to_string(h) + ".bmp"), b.Build());
    }
    WriteBytes(m_dir / "wide.png",
               EncodePng({1'000'001, 2, 0, 1, false, {}, {}}, [](int x, int, int) { return unsigned(x % 2); }));
    auto bomb = EncodeJpeg({64, 64, 3, true, 90});
    DeclareJpegSize(bomb, 26755, 26755);
    WriteBytes(m_dir / "bomb.jpg", bomb);
    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"e16x0.bmp", 1, "nimaru-batch: e16x0.bmp: damaged BMP file: it declares 16 x 0 pixels\n"},
        {"e0x16.bmp", 1, "nimaru-batch: e0x16.bmp: damaged BMP file: it declares 0 x 16 pixels\n"},
        {"e-16x16.bmp", 1, "nimaru-batch: e-16x16.bmp: damaged BMP file: it declares -16 x 16 pixels\n"},
        {"wide.png", 0, ""},
        {"--max-pixels 1G bomb.jpg", 1,
         "nimaru-batch: bomb.jpg: 26755 x 26755 pixels is more than any picture can hold (rows of 3 bytes a pixel, "
         "2 GiB in all: at most 715 million pixels)\n"},
        {"-R nosuchdir", 1, "nimaru-batch: nosuchdir: cannot open: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Run(kBatch + " " + c.args + " 2>err.txt"), c.status);
        EXPECT_EQ(Err(), c.message);
    }
}

// A refusal's figures tell the amount from the limit, whatever the limit.
TEST_F(RunSafety, RefusalsGiveFiguresThatTellTheTwoSidesApart)
{
    auto bomb = EncodeJpeg({64, 64, 3, true, 90});
    // 2,000,000 pixels. Decoding keeps luma 250 x 126 blocks (whole MCUs) and
    // chroma 125 x 63 each, at 128 bytes: 6,048,000; rows of samples
    // 4 x 8 x 2 x (250 + 125 + 125) x 8 = 256,000; 8 x 2000; and the rows of
    // the reader and the sink, 6 x 2000: 6,332,000 bytes, 6183.6 KiB, 6.04 MiB.
    DeclareJpegSize(bomb, 2000, 1000);
    WriteBytes(m_dir / "big.jpg", bomb);
    const struct {
        const char* options;
        const char* message;
    } cases[] = {
        {"--max-pixels 1K", "2000 x 1000 pixels (2000000) is more than the limit of 1000 pixels (--max-pixels)"},
        {"--max-pixels 1999999", "2000 x 1000 pixels (2000000) is more than the limit of 1999999 pixels"},
        {"--max-pixels 1500K", "2000 x 1000 pixels (2.0 million) is more than the limit of 1.5 million pixels"},
        {"--max-memory 100K",
         "decoding 2000 x 1000 pixels needs 6184 KiB, more than the limit of 100 KiB (--max-memory)"},
        {"--max-memory 2M", "decoding 2000 x 1000 pixels needs 7 MiB, more than the limit of 2 MiB"},
        {"--max-memory 6331999", "needs 6332000 bytes, more than the limit of 6331999 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(kBatch + " " + c.options + " big.jpg 2>err.txt"), 1) << c.options;
        EXPECT_NE(Err().find(c.message), std::string::npos) << c.options << ": " << Err();
    }
}

// At a terminal: standard input is not read for a picture (as standard
// output is not written with one), and a run of one file says where its
// output went.
TEST_F(RunSafety, ATerminalIsNoPictureAndHearsWhereTheOutputWent)
{
    const std::string in = "cd " + m_dir.path() + " && ";
    std::string shown = OnTerminal(in + kBatch + " -o out.bmp -; echo status $?", 80, "xterm");
    EXPECT_NE(shown.find("will not read a picture from a terminal"), std::string::npos) << shown;
    EXPECT_NE(shown.find("status 2"), std::string::npos) << shown;
    shown = OnTerminal(in + kBatch + " p.jpg", 80, "xterm");
    EXPECT_NE(shown.find("nimaru-batch: p.jpg converted into p_bw.bmp in "), std::string::npos) << shown;
}
