/*
 * Follows the TIFF structure from its 8-byte header to the first directory and scans the 12-byte
 * entries for the orientation tag. The getters of TiffBytes check nothing, so a size test or Has
 * must come before the reads it covers. The first entry with the tag decides the result, even when
 * it is malformed.
 */
#include "imagefile/ExifOrientation.h"

#include "image/Orientation.h"

#include <cstdint>

namespace {

constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;
constexpr size_t kEntryBytes = 12;

struct TiffBytes {
    const unsigned char* data;
    size_t size;
    bool bigEndian;

    // Written as a subtraction so that a huge n cannot wrap a sum; the first test keeps size - at
    // from going below zero.
    bool Has(size_t at, size_t n) const { return at <= size && n <= size - at; }
    unsigned Get16(size_t at) const
    {
        return bigEndian ? (data[at] << 8) | data[at + 1] : data[at] | (data[at + 1] << 8);
    }
    // The bytes 12 34 56 78 read as 0x12345678 when big-endian and as 0x78563412 otherwise.
    uint32_t Get32(size_t at) const
    {
        return bigEndian ? (uint32_t(Get16(at)) << 16) | Get16(at + 2) : Get16(at) | (uint32_t(Get16(at + 2)) << 16);
    }
};

}  // namespace

ExifOrientationResult ReadExifOrientation(const unsigned char* pTiff, size_t nSize, int* pOrientation)
{
    *pOrientation = kOrientationUpright;
    if (nSize < 8)
        return ExifOrientationResult::Damaged;
    TiffBytes tiff{pTiff, nSize, pTiff[0] == 'M'};
    const bool little = pTiff[0] == 'I' && pTiff[1] == 'I';
    const bool big = pTiff[0] == 'M' && pTiff[1] == 'M';
    if ((!little && !big) || tiff.Get16(2) != 42)
        return ExifOrientationResult::Damaged;
    const uint32_t directory = tiff.Get32(4);
    // An offset below 8 would place the directory inside the header.
    if (directory < 8 || !tiff.Has(directory, 2))
        return ExifOrientationResult::Damaged;
    const unsigned entries = tiff.Get16(directory);
    // The whole table is checked once here, so the loop can read any entry without further tests.
    if (!tiff.Has(directory + 2, entries * kEntryBytes))
        return ExifOrientationResult::Damaged;
    for (unsigned i = 0; i < entries; ++i) {
        const size_t entry = directory + 2 + i * kEntryBytes;
        if (tiff.Get16(entry) != kOrientationTag)
            continue;
        // One SHORT, held in the entry's value field itself.
        if (tiff.Get16(entry + 2) != kShortType || tiff.Get32(entry + 4) != 1)
            return ExifOrientationResult::Damaged;
        const int value = static_cast<int>(tiff.Get16(entry + 8));
        if (!IsOrientation(value))
            return ExifOrientationResult::Damaged;
        *pOrientation = value;
        return ExifOrientationResult::Found;
    }
    return ExifOrientationResult::Absent;
}
