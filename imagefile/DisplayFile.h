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
// Frames of an animation as raw bytes: each frame packed, one after another.
std::vector<BYTE> PackedFrames(const std::vector<InkPlane>& frames, ByteLayout layout);

// A C identifier from a file's stem that compiles in C99 to C23 and C++11
// to C++20 beside <stdint.h>, <stddef.h> and <stdio.h>, and whose macros
// (NAME_WIDTH, ...) none of those define: ASCII letters and digits kept, any
// other ASCII byte made "_", a byte past ASCII written as "_" and its two
// hex digits ("_e3"), so that different names stay different; runs of "_"
// made one, none left at the end. A name that starts with a digit or "_", is a keyword or one of
// those headers' names, or main, gets "bitmap_" before it; an empty stem
// gives "bitmap".
std::string CIdentifierOf(std::string_view stem);

// The name upper-cased, A to Z only, whatever the locale: the prefix of the
// array's macros.
std::string CMacroPrefixOf(std::string_view name);

// The X BitMap: C source of NAME_width, NAME_height and NAME_bits, rows LSB
// first, as X11's bitmap(1) writes it.
std::vector<BYTE> XbmFileBytes(const InkPlane& plane, const std::string& name);

// What a C array says besides its pixels.
struct CArrayOptions {
    ByteLayout layout = ByteLayout::RowsMsb;
    bool bInverted = false;  // a set bit is a light part of the picture, lit on the display
    bool bProgmem = false;   // the array in an AVR's flash (PROGMEM)
};

// A header any number of C or C++ files of a project may include, each as
// often as it likes: a comment saying what a set bit is and the layout, an
// include guard, NAME_WIDTH and NAME_HEIGHT, and static const uint8_t
// NAME[] in the layout; for several frames NAME_FRAMES too and
// NAME[FRAMES][BYTES], the frames in the order given, each as one picture's
// array.
std::vector<BYTE> CArrayFileBytes(const std::vector<InkPlane>& frames, const CArrayOptions& options,
                                  const std::string& name);
std::vector<BYTE> CArrayFileBytes(const InkPlane& plane, ByteLayout layout, const std::string& name);

// The records' writers (Formats.cpp): the file for a working picture, named
// after the settings' stem, in their layout where the format takes one.
std::vector<BYTE> XbmOutputBytes(const GrayView& image, const OutputSettings& settings);
std::vector<BYTE> CArrayOutputBytes(const GrayView& image, const OutputSettings& settings);
std::vector<BYTE> RawOutputBytes(const GrayView& image, const OutputSettings& settings);
// The same of an animation's frames, in their order.
std::vector<BYTE> CArrayFramesBytes(const std::vector<InkPlane>& frames, const OutputSettings& settings);
std::vector<BYTE> RawFramesBytes(const std::vector<InkPlane>& frames, const OutputSettings& settings);
// And their judges: an X BitMap or a C array is complete when its whole
// text is what its writer makes of the settings' frames of their size, with
// their name, layout and comment, whatever hex digits its pixels set; raw
// bytes, which say nothing of themselves, when their number is that of the
// frames of the size in the layout.
bool IsWholeXbm(const WrittenFile& file, const OutputSettings& settings);
bool IsWholeCArray(const WrittenFile& file, const OutputSettings& settings);
bool IsWholeRaw(const WrittenFile& file, const OutputSettings& settings);
