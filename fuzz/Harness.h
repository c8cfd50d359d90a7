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
// The converter's PNG reader, streamed into the placement, then the pipeline.
int RunPngHarness(const std::uint8_t* data, std::size_t size);

// The converter's streamed placement against the dialog's whole-picture
// read and placement, on one input read as a JPEG file and as a BMP file:
// the same status and the same 256 × 256 bytes. Returns false and says
// where they differ on a mismatch (the fuzzer then stops with the input).
bool StreamMatchesWholePicture(const std::uint8_t* data, std::size_t size, std::string* pDifference);

// The crafted inputs of the tests, as named files for a seed corpus.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SeedInputs();
