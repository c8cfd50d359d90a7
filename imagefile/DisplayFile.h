// Two-colour pictures as the bytes that small displays, e-paper panels and
// thermal printers draw: packed rows or pages, bare (raw), as a C array, or
// as an X BitMap. A set bit is a black pixel, as in PBM and XBM; a display
// that lights a pixel for 1 wants the picture inverted first.
#pragma once

#include "image/GrayPlane.h"

#include <string>
#include <string_view>
#include <vector>

// How the pixels are packed into bytes. Rows: each row whole bytes from the
// left, the last one padded with zero bits; bit 7 (Msb) or bit 0 (Lsb) is
// the leftmost pixel. Pages: eight rows at a time, one byte a column, bit 0
// the top row of the page, the pages from the top and the columns from the
// left; rows past the bottom are zero bits.
enum class ByteLayout { RowsMsb, RowsLsb, Pages };

// A two-colour picture, one byte a pixel row after row, non-zero for black.
struct InkPlane {
    int width = 0;
    int height = 0;
    std::vector<BYTE> ink;
    bool Black(int x, int y) const { return ink[static_cast<size_t>(y) * static_cast<size_t>(width) + x] != 0; }
};

// Black where the working picture's gray is zero.
InkPlane InkOf(const GrayView& image);

// The pixels packed in the layout: the raw output's whole file.
std::vector<BYTE> PackedBits(const InkPlane& plane, ByteLayout layout);

// A C identifier from a file's stem: letters, digits and "_" kept, any
// other byte made "_", one that starts with a digit or is a C keyword
// given "bitmap_" before it; "bitmap" for an empty stem.
std::string CIdentifierOf(std::string_view stem);

// The X BitMap: C source of NAME_width, NAME_height and NAME_bits, rows LSB
// first, as X11's bitmap(1) writes it.
std::vector<BYTE> XbmFileBytes(const InkPlane& plane, const std::string& name);
// A C array in the layout: const uint8_t NAME[] and NAME_WIDTH, NAME_HEIGHT.
std::vector<BYTE> CArrayFileBytes(const InkPlane& plane, ByteLayout layout, const std::string& name);
