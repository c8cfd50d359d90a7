// What a run decides about its outputs beyond the picture, and an existing
// output as a format's judge of completeness reads it.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// How the pixels are packed into bytes. Rows: each row whole bytes from the
// left, the last one padded with zero bits; bit 7 (Msb) or bit 0 (Lsb) is
// the leftmost pixel. Pages: eight rows at a time, one byte a column, bit 0
// the top row of the page, the pages from the top and the columns from the
// left; rows past the bottom are zero bits.
enum class ByteLayout { RowsMsb, RowsLsb, Pages };

// Everything a writer takes from the run besides the picture, and what a
// complete output must hold. A new setting of the output is a member here,
// read by the writers it concerns.
struct OutputSettings {
    SIZE size{256, 256};                     // the picture's: a writer writes its own, a judge asks for this one
    ByteLayout bytes = ByteLayout::RowsMsb;  // for the formats that take a byte layout (--bytes)
    // What a C array or an X BitMap is named after: the output's name after
    // its last "/" and up to its last "." (empty: "bitmap").
    std::string stem{};
    bool bInverted = false;  // --invert: a C array's comment says a set bit is lit, not black
    bool bProgmem = false;   // --progmem: a C array in an AVR's flash
    int frames = 1;          // the frames of an animation the file holds, for the formats that take frames
};

// --bytes's words, each with its layout, as both programs read and list them.
inline constexpr std::pair<const char*, ByteLayout> kByteLayoutWords[] = {
    {"rows-msb", ByteLayout::RowsMsb}, {"rows-lsb", ByteLayout::RowsLsb}, {"pages", ByteLayout::Pages}};

// --bytes's word, as both programs read it; false for a word refused.
bool ReadByteLayout(const char* text, ByteLayout* pLayout);
// The stem of an output's name: after its last "/", up to its last ".".
std::string OutputStem(const CString& strName);

// An existing file at an output's name, open for reading.
struct WrittenFile {
    int fd = -1;
    std::uint64_t length = 0;

    // Up to n bytes from offset into p; how many there were.
    size_t ReadAt(std::uint64_t offset, void* p, size_t n) const;
    // Whether its last n bytes are those of pEnd.
    bool EndsWith(const void* pEnd, size_t n) const;
};
