// Starting a program the test then signals and waits for, feeding the
// FIFOs it reads and holding it in a write to one.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// Starts args[0] (looked up on PATH) with args; the process id, or -1.
inline pid_t Spawn(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Waits until process pid runs the program named comm with SIGINT and
// SIGTERM blocked (the converter takes them on a thread of its own from
// then on), so that a signal sent after it is handled, not fatal; waits at
// most a minute. False when that never came.
inline bool WaitUntilSignalsAreTaken(pid_t pid, const std::string& comm = "nimaru-batch")
{
    const unsigned long long wanted = 1ULL << (SIGINT - 1) | 1ULL << (SIGTERM - 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line, name;
        unsigned long long blocked = 0;
        while (std::getline(status, line)) {
            if (line.rfind("Name:\t", 0) == 0)
                name = line.substr(6);
            else if (line.rfind("SigBlk:\t", 0) == 0)
                blocked = std::stoull(line.substr(8), nullptr, 16);
        }
        if (name == comm && (blocked & wanted) == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Opens a FIFO for writing once a reader has it open, waiting at most a
// minute (a plain open would wait for ever if the reader never came);
// the descriptor, or -1.
inline int OpenFifoForWriting(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int fd;
    while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Writes bytes into a FIFO once its reader is there; false when none came.
inline bool FeedFifo(const std::string& path, const std::vector<unsigned char>& bytes)
{
    const int fd = OpenFifoForWriting(path);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    close(fd);
    return done == bytes.size();
}

// A FIFO at path with a reader that never reads and a pipe of one page: a
// run that writes an output there (a BMP file is more than a page) is held
// in its write until the reader is closed. The reader, or -1.
inline int HoldingFifo(const std::string& path)
{
    if (mkfifo(path.c_str(), 0644) != 0)
        return -1;
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader >= 0)
        fcntl(reader, F_SETPIPE_SZ, 4096);
    return reader;
}

// Waits until a writer has put bytes into the FIFO whose reader is given
// (at most a minute): the sign that a run is writing there. False when it
// never did.
inline bool WaitUntilWrittenInto(int reader)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int unread = 0; std::chrono::steady_clock::now() < deadline;) {
        if (ioctl(reader, FIONREAD, &unread) == 0 && unread > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
