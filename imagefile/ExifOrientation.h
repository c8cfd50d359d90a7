// The one Exif tag the readers use: Orientation (0x0112) of the first image
// directory. A small parser of its own rather than a library: one tag, and a
// block from an untrusted file read with every offset checked against the
// block's end and no loop longer than the directory's declared entries.
#pragma once

#include <cstddef>

enum class ExifOrientationResult { Found, Absent, Damaged };

// pTiff holds the TIFF structure as a JPEG's APP1 block holds it after
// "Exif\0\0", or a PNG's eXIf chunk. *pOrientation is 1 to 8 when Found,
// and 1 otherwise.
ExifOrientationResult ReadExifOrientation(const unsigned char* pTiff, size_t nSize, int* pOrientation);

// "Exif\0\0", the start of a JPEG's Exif block.
constexpr unsigned char kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
