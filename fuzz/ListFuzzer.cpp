/*
 * Turns a failed list-reader check on a libFuzzer input into a crash.
 */
#include "fuzz/Harness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string excess;
    if (!ListReadsWithinBound(data, size, &excess)) {
        std::fprintf(stderr, "list_fuzzer: %s\n", excess.c_str());
        // The abort makes libFuzzer stop and save the failing input.
        std::abort();
    }
    return 0;
}
