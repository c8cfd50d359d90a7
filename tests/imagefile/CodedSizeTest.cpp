// The size a coded stream declares, read from hand-made headers: an HEVC
// sequence parameter set of one sub-layer with a profile and a level of its
// own, whose zero runs carry emulation-prevention bytes, and AV1 sequence
// headers reduced and whole.
#include "imagefile/CodedSize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bits written as '0' and '1', spaces apart for reading, padded with zeros.
std::vector<uint8_t> FromBits(const std::string& text)
{
    std::vector<uint8_t> bytes;
    int n = 0;
    for (const char c : text) {
        if (c != '0' && c != '1')
            continue;
        if (n % 8 == 0)
            bytes.push_back(0);
        bytes.back() |= uint8_t((c - '0') << (7 - n % 8));
        ++n;
    }
    return bytes;
}

// The NAL header of a sequence parameter set (33), then: parameter set 0, one
// sub-layer more than the first (001), nested (1); the general profile 1 and
// 80 zero bits; level 90 (5A); the sub-layer's profile and level present
// (11) and 14 reserved bits; its profile and level as the general ones; set
// 0 (1), 4:2:0 (010), 4096 (12 zeros, 1000000000001), 1234 (10 zeros,
// 10011010011), no window. Every two zero bytes before a byte of 0 to 3
// carry a 03 between them.
const std::vector<uint8_t> kSps = {0x42, 0x01, 0x03, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00,
                                   0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x5A, 0xC0, 0x00, 0x01,
                                   0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00,
                                   0x03, 0x00, 0x00, 0x5A, 0xA0, 0x00, 0x80, 0x08, 0x01, 0x34, 0xD0};

// No sub-layers; 4:4:4 (00100) of colour planes apart (1), 64 x 48.
const std::vector<uint8_t> kPlanesApart = {0x42, 0x01, 0x01, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00,
                                           0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x5A, 0x92, 0x04, 0x10, 0x62, 0x80};

// A NAL unit of the payload's bits, two zero bytes before a byte of 0 to 3
// carrying a 03 between them.
std::vector<uint8_t> SpsNal(const std::string& payload)
{
    std::vector<uint8_t> nal = {0x42, 0x01};
    int zeros = 0;
    for (const uint8_t b : FromBits(payload)) {
        if (zeros >= 2 && b <= 3) {
            nal.push_back(3);
            zeros = 0;
        }
        nal.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return nal;
}

// Parameter set 0, no sub-layers, nested; 88 bits of profile, level 90;
// set 0, 4:2:0; then the sizes and the window the cases give.
const std::string kNoSubLayers = "0000 000 1" + std::string(88, '0') + "01011010 1 010";

}  // namespace

// A 1000 x 700 picture is coded 1000 x 704, its last four rows a window of
// two chroma rows: 1000 (9 zeros, 1111101001), 704 (9 zeros, 1011000001),
// a window (1) of 0, 0, 0 and 2 (1 1 1 011); coded 1008 wide (9 zeros,
// 1111110001), its last eight columns are four chroma columns (00101). Cropping 3000 columns (1500:
// 10 zeros, 10111011101) of 4096 is the picture's own crop, whose decoding
// costs the whole width.
TEST(CodedSize, AWindowTrimmingTheEncodersPaddingGivesThePicturesOwnSize)
{
    struct Case {
        const char* name;
        std::string sizes;
        uint64_t width, height;
    } cases[] = {
        {"no window", "000000000 1111101001  000000000 1011000001  0", 1000, 704},
        {"four rows of padding", "000000000 1111101001  000000000 1011000001  1 1 1 1 011", 1000, 700},
        {"eight columns of padding", "000000000 1111110001  000000000 1011000001  1 1 00101 1 1", 1000, 704},
        {"3000 columns cropped", "000000000000 1000000000001  000000000 1011000001  1 1 0000000000 10111011101 1 1",
         4096, 704},
        {"a window cut short", "000000000 1111101001  000000000 1011000001  1 1", 1000, 704},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> nal = SpsNal(kNoSubLayers + c.sizes);
        uint64_t width = 0, height = 0;
        ASSERT_TRUE(HevcSpsSize(nal.data(), nal.size(), &width, &height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST(CodedSize, AnHevcSequenceParameterSetGivesTheSizesItDeclares)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> nal;
        bool read;
        uint64_t width = 4096, height = 1234;
    } cases[] = {
        {"the worked set", kSps, true},
        {"cut inside its height", {kSps.begin(), kSps.end() - 2}, false},
        {"colour planes apart", kPlanesApart, true, 64, 48},
        {"a picture parameter set of the same bytes",
         [] {
             std::vector<uint8_t> nal = kSps;
             nal[0] = 34 << 1;
             return nal;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t width = 0, height = 0;
        EXPECT_EQ(HevcSpsSize(c.nal.data(), c.nal.size(), &width, &height), c.read);
        EXPECT_EQ(width, c.read ? c.width : 0u);
        EXPECT_EQ(height, c.read ? c.height : 0u);
    }
}

TEST(CodedSize, AnAv1SequenceHeaderGivesItsLargestFrame)
{
    struct Case {
        const char* name;
        std::string bits;
        uint64_t width, height;
    } cases[] = {
        // Profile 0, a still picture, reduced, level 0; 12 and 11 bits of
        // sides: 4095 + 1 by 1233 + 1.
        {"a reduced header", "000 1 1 00000  1011 1010 111111111111 10011010001", 4096, 1234},
        // Timing (ticks 1 and 30, an equal interval of uvlc 0), a decoder
        // model (delays of 5 bits), initial delays; two operating points,
        // the first of level 8 (a tier bit), its model's delays and an
        // initial delay, the second of level 0 with neither.
        {"a whole header",
         "000 0 0 1 " + std::string(31, '0') + "1 " + std::string(27, '0') + "11110 1 1 1 00100 " +
             std::string(31, '0') +
             "1 00000 00000 1 00001 000000000000 01000 0 1 00001 00010 0 1 0011 000000000000 "
             "00000 0 0 1011 1010 111111111111 10011010001",
         4096, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = FromBits(c.bits);
        uint64_t width = 0, height = 0;
        ASSERT_TRUE(Av1SequenceSize(bytes.data(), bytes.size(), &width, &height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_FALSE(Av1SequenceSize(bytes.data(), bytes.size() - 2, &width, &height));
    }
}
