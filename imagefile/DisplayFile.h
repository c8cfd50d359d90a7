// Two-colour pictures as the bytes that small displays, e-paper panels and
// thermal printers draw: packed rows or pages, bare (raw), as a C array, or
// as an X BitMap. A set bit is a black pixel, as in PBM and XBM; a display
// that lights a pixel for 1 wants the picture inverted first.
#pragma once

#include "image/GrayPlane.h"
#include "imagefile/OutputSettings.h"

#include <string>
#include <string_view>
#include <vector>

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

// The records' writers (Formats.cpp): the file for a working picture, named
// after the settings' stem, in their layout where the format takes one.
std::vector<BYTE> XbmOutputBytes(const GrayView& image, const OutputSettings& settings);
std::vector<BYTE> CArrayOutputBytes(const GrayView& image, const OutputSettings& settings);
std::vector<BYTE> RawOutputBytes(const GrayView& image, const OutputSettings& settings);
// And their judges: an X BitMap or a C array is complete when its whole
// text is what its writer makes of a picture of the settings' size, with
// their name and layout, whatever hex digits its pixels set; raw bytes,
// which say nothing of themselves, when their number is that of the size
// in the layout.
bool IsWholeXbm(const WrittenFile& file, const OutputSettings& settings);
bool IsWholeCArray(const WrittenFile& file, const OutputSettings& settings);
bool IsWholeRaw(const WrittenFile& file, const OutputSettings& settings);
