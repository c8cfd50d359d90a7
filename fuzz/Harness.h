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
// The TIFF, GIF and WebP readers, streamed into the placement (the page or
// frame chosen by the input's last byte), then the pipeline.
int RunTiffHarness(const std::uint8_t* data, std::size_t size);
int RunGifHarness(const std::uint8_t* data, std::size_t size);
int RunWebpHarness(const std::uint8_t* data, std::size_t size);
// The HEIF/AVIF reader, as the PNG reader.
int RunHeifHarness(const std::uint8_t* data, std::size_t size);

// The converter's streamed placement against the dialog's whole-picture
// read and placement, on one input read as a JPEG file and as a BMP file:
// the same status and the same 256 × 256 bytes. Returns false and says
// where they differ on a mismatch (the fuzzer then stops with the input).
bool StreamMatchesWholePicture(const std::uint8_t* data, std::size_t size, std::string* pDifference);

// The converter's PNG, BMP, TIFF, GIF, WebP and HEIF readers, each under a
// memory budget of kMemoryHarnessBudget, with the heap's peak growth while
// each reads measured (through the sanitizers' allocation hooks; without
// them nothing is measured). False, saying which reader took how much, when
// a reader outgrew the budget and what it is allowed besides: the eXIf
// chunk a PNG reader keeps and the one it reads (each at most the budget,
// at most 8 MiB) and 1 MiB of fixed costs (the libraries' states, libheif's
// with its codecs', the placement).
constexpr unsigned long long kMemoryHarnessBudget = 4ULL << 20;
bool ReadsWithinMemoryBudget(const std::uint8_t* data, std::size_t size, std::string* pExcess);

// The converter's list reader (--files-from) over the input, read as lines
// and as NUL-ended names, with the heap's peak growth measured beside the
// names it hands in (which are dropped). False, saying what, when it held
// more than kListHarnessBound (one name of the system's path limit and the
// reading's buffers) or handed in a name a list cannot hold: an empty one,
// one past the path limit, or one with a NUL or, from lines, a newline.
constexpr unsigned long long kListHarnessBound = 16ULL << 10;
bool ListReadsWithinBound(const std::uint8_t* data, std::size_t size, std::string* pExcess);

// The crafted inputs of the tests, as named files for a seed corpus.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SeedInputs();
