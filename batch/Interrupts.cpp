#include "batch/Interrupts.h"

#include "batch/BatchRunner.h"

#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> g_signal{0};

}  // namespace

void WatchInterrupts()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0)
                continue;
            if (g_signal.exchange(sig) != 0)
                _exit(128 + sig);  // asked twice: the user does not want to wait
            StopBatch();
        }
    }).detach();
}

int InterruptSignal()
{
    return g_signal.load();
}
