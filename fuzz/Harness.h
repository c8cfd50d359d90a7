// What the fuzzers run on each input, also replayed by the tests: the input
// becomes a file, the reader reads it into a picture, and a picture that
// loaded goes through the whole pipeline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

int RunBmpHarness(const std::uint8_t* data, std::size_t size);
int RunJpegHarness(const std::uint8_t* data, std::size_t size);

// The crafted inputs of the tests, as named files for a seed corpus.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SeedInputs();
