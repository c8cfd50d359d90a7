// Running a command on a pseudo-terminal, as a user at a terminal would.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Runs a command with its standard streams on a pseudo-terminal of nColumns
// and returns what the terminal received.
inline std::string OnTerminal(const std::string& cmd, int nColumns, const char* term)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(nColumns);
    size.ws_row = 24;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("TERM", term, 1);
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // A command that waits for input from the terminal gets none; after a
    // minute it is ended, so that such a fault fails instead of hanging.
    std::string out;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(-pid, SIGKILL);
                out += "\n(ended after a minute)\n";
                break;
            }
            continue;
        }
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return out;
}
