/*
 * Keeps a running count of heap bytes and its highest value in two atomics, fed by the sanitizer's
 * malloc and free hooks once HeapCounted has installed them.
 */
#include "support/HeapPeak.h"

#include <atomic>
#include <cstddef>

extern "C" {
// Weak, so the program also links without a sanitizer; the address is then null, which HeapCounted
// tests.
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                                    void (*)(const volatile void*));
__attribute__((weak)) std::size_t __sanitizer_get_allocated_size(const volatile void*);
}

namespace {

std::atomic<long long> g_heap{0}, g_peak{0};

void CountMalloc(const volatile void*, std::size_t size)
{
    const long long now = g_heap += static_cast<long long>(size);
    // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
    // value.
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void CountFree(const volatile void* p)
{
    if (p)
        g_heap -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}

}  // namespace

bool HeapCounted()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size &&
                                  __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree) != 0;
    return installed;
}

long long HeapInUse()
{
    return g_heap.load();
}

void ResetHeapPeak(long long nTo)
{
    g_peak = nTo;
}

long long HeapPeak()
{
    return g_peak.load();
}
