/*
 * Passes each libFuzzer input to the HEIF harness and returns its result.
 */
#include "fuzz/Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return RunHeifHarness(data, size);
}
