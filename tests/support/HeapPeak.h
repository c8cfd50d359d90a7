// The heap's peak growth while a call runs, counted through the sanitizers'
// allocation hooks: what a reader or a tone takes, for the fuzz harness and
// the tests. Without a sanitizer nothing is counted.
#pragma once

#include <algorithm>

// Installs the hooks the first time; false when there are none to install.
bool HeapCounted();

long long HeapInUse();
void ResetHeapPeak(long long nTo);
long long HeapPeak();

// The heap's peak growth while run() runs, in bytes.
template <typename Run>
unsigned long long PeakGrowth(Run run)
{
    const long long start = HeapInUse();
    ResetHeapPeak(start);
    run();
    return static_cast<unsigned long long>(std::max(0LL, HeapPeak() - start));
}
