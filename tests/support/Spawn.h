// Starting a program the test then signals and waits for.
#pragma once

#include <spawn.h>
#include <string>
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
