// The Exif block is hostile input: every damage is found within the block
// and ignored, and only a well-formed Orientation tag counts.
#include "imagefile/ExifOrientation.h"
#include "support/JpegFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Named(ExifOrientationResult r)
{
    return r == ExifOrientationResult::Found ? "found" : r == ExifOrientationResult::Absent ? "absent" : "damaged";
}

}  // namespace

TEST(ExifOrientation, EveryValueInBothByteOrders)
{
    for (const bool big : {false, true})
        for (int value = 1; value <= 8; ++value) {
            const auto tiff = ExifTiff(value, big);
            int orientation = 0;
            EXPECT_EQ(Named(ReadExifOrientation(tiff.data(), tiff.size(), &orientation)), "found");
            EXPECT_EQ(orientation, value) << (big ? "big-endian" : "little-endian");
        }
}

TEST(ExifOrientation, DamageAnywhereIsFoundAndGivesOne)
{
    const auto good = ExifTiff(6);
    // Offsets in the little-endian block: directory at 8, its count at 8,
    // the orientation entry at 22 (tag), 24 (type), 26 (count), 30 (value).
    const struct {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;  // written at `at`; empty: the block is cut there
        const char* result;
    } cases[] = {
        {"no byte order", 0, {'X', 'X'}, "damaged"},
        {"mixed byte order", 0, {'I', 'M'}, "damaged"},
        {"not 42", 2, {43, 0}, "damaged"},
        {"directory inside the header", 4, {7, 0, 0, 0}, "damaged"},
        {"directory past the end", 4, {0xF0, 0xFF, 0xFF, 0xFF}, "damaged"},
        {"directory at the very end", 4, {uint8_t(good.size() - 1), 0, 0, 0}, "damaged"},
        {"more entries than the block holds", 8, {0xFF, 0xFF}, "damaged"},
        {"one entry more than it holds", 8, {5, 0}, "damaged"},
        {"orientation as LONG", 24, {4, 0}, "damaged"},
        {"two orientations", 26, {2, 0, 0, 0}, "damaged"},
        {"orientation 0", 30, {0, 0}, "damaged"},
        {"orientation 9", 30, {9, 0}, "damaged"},
        {"no orientation tag", 22, {0x13, 0x01}, "absent"},
        {"no entries", 8, {0, 0}, "absent"},
        {"cut inside the header", 7, {}, "damaged"},
        {"cut inside the entries", 30, {}, "damaged"},
    };
    for (const auto& c : cases) {
        auto tiff = good;
        if (c.bytes.empty())
            tiff.resize(c.at);
        else
            std::copy(c.bytes.begin(), c.bytes.end(), tiff.begin() + long(c.at));
        int orientation = 0;
        EXPECT_EQ(Named(ReadExifOrientation(tiff.data(), tiff.size(), &orientation)), c.result) << c.what;
        EXPECT_EQ(orientation, 1) << c.what;
    }
    int orientation = 0;
    EXPECT_EQ(Named(ReadExifOrientation(good.data(), 0, &orientation)), "damaged") << "empty";
}
