/*
 * Takes the blocked signals on a detached thread, so the reaction runs as ordinary code and not in
 * a signal handler. The first one stops the batch; a second, or 0.8 seconds without the process
 * ending, makes that thread end it.
 */
#include "batch/Interrupts.h"

#include "batch/BatchRunner.h"
#include "platform/core/CReplacingFile.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> g_signal{0};
std::atomic<bool> g_farewellSaid{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

[[noreturn]] void EndNow(int sig, void (*farewell)(int))
{
    CReplacingFile::RemoveLiveTemporaries();
    if (farewell && ClaimFarewell())
        farewell(sig);
    _exit(128 + sig);
}

}  // namespace

void WatchInterrupts(void (*farewell)(int sig))
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaddset(&set, sig);
    }
    if (sigisemptyset(&set))
        return;
    // The mask comes before the thread, which inherits it: sigwait needs its signals blocked, or
    // their default action could end the process.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, farewell] {
        int first = 0;
        while (first == 0)
            if (sigwait(&set, &first) != 0)
                first = 0;
        g_signal = first;
        StopBatch();
        // The run normally ends within a file's time; one that does not is
        // held by a read or an open that will not return.
        const timespec grace{0, 800'000'000};
        int second;
        do {
            second = sigtimedwait(&set, nullptr, &grace);
        } while (second < 0 && errno == EINTR);
        // A timeout leaves second negative, so the first signal gives the status: SIGTERM, 15,
        // ends with 143.
        EndNow(second > 0 ? second : first, farewell);
    }).detach();
}

int InterruptSignal()
{
    return g_signal.load();
}

bool ClaimFarewell()
{
    return !g_farewellSaid.exchange(true);
}
