/*
 * Hands each libFuzzer input to StreamMatchesWholePicture and aborts on a mismatch, so that the
 * fuzzer records it as a crash.
 */
#include "fuzz/Harness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string difference;
    if (!StreamMatchesWholePicture(data, size, &difference)) {
        std::fprintf(stderr, "streamed and whole-picture reads differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
