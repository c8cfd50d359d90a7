// Running a command on a pseudo-terminal, as a user at a terminal would.
#pragma once

#include <cstdlib>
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
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return out;
}
