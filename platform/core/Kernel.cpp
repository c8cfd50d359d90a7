/*
 * Reads milliseconds from the monotonic clock unless an override value is switched on.
 */
#include "platform/core/Kernel.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<bool> g_overridden{false};
std::atomic<DWORD> g_override{0};
}  // namespace

DWORD GetTickCount()
{
    if (g_overridden)
        return g_override;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const unsigned long long ms = static_cast<unsigned long long>(ts.tv_sec) * 1000ULL + ts.tv_nsec / 1000000;
    // The cast keeps the low 32 bits, so 4294967296 ms gives 0.
    return static_cast<DWORD>(ms);
}

void SetTickCountOverride(BOOL bEnable, DWORD dwValue)
{
    // Stored before the flag, so a thread seeing the override switch on never gets the older
    // value.
    g_override = dwValue;
    g_overridden = bEnable != FALSE;
}
