// What a conversion holds besides decoding, worked out by hand for each
// tone and filter: the figure the memory budget admits before anything is
// made.
#include "binarize/ConversionMemory.h"
#include "support/HeapPeak.h"

#include <gtest/gtest.h>

TEST(ConversionMemory, EachToneAndFilterAddsItsBuffersToThePlane)
{
    const DitherTone floyd{DitherMethod::FloydSteinberg, {}}, atkinson{DitherMethod::Atkinson, 90},
        bayer{DitherMethod::Bayer, {}};
    struct Case {
        const char* name;
        int width, height;
        Tone tone;
        BOOL median, rotate;
        unsigned long long bytes;
    } cases[] = {
        // The plane, 65536, and 32 bytes for each of 512 rows and columns.
        {"the default", 256, 256, FixedThreshold{}, FALSE, FALSE, 65536 + 16384},
        {"Otsu's level", 256, 256, AutoThreshold{}, FALSE, FALSE, 65536 + 16384},
        // Two tables of 257 x 257 cells of 4 bytes.
        {"Sauvola", 256, 256, SauvolaParams{}, FALSE, FALSE, 65536 + 16384 + 2 * 257 * 257 * 4},
        // The paper, its transpose and a pass's copy.
        {"paper", 100, 50, PaperParams{}, FALSE, FALSE, 5000 + 4800 + 3 * 5000},
        // Rows of 104 errors of 4 bytes, two or three of them.
        {"Floyd-Steinberg", 100, 50, floyd, FALSE, FALSE, 5000 + 4800 + 2 * 104 * 4},
        {"Atkinson", 100, 50, atkinson, FALSE, FALSE, 5000 + 4800 + 3 * 104 * 4},
        {"Bayer", 100, 50, bayer, FALSE, FALSE, 5000 + 4800},
        // A copy of the plane and 9 lanes of a row.
        {"median", 100, 50, FixedThreshold{}, TRUE, FALSE, 5000 + 4800 + 5000 + 900},
        {"turn", 100, 100, FixedThreshold{}, FALSE, TRUE, 10000 + 6400 + 10000},
        // The filters' copies are gone before the tone's tables are made.
        {"median, then Sauvola", 100, 50, SauvolaParams{}, TRUE, FALSE, 5000 + 4800 + 2 * 101 * 51 * 4},
        {"median and turn, then Floyd-Steinberg", 100, 100, floyd, TRUE, TRUE, 10000 + 6400 + 10000 + 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConversionMemory(c.width, c.height, c.tone, c.median, c.rotate), c.bytes);
    }
}

// The figure holds what the tones really take: the heap's peak while a
// plane is made, filtered and toned stays within it, for every tone.
TEST(ConversionMemory, NoToneTakesMoreThanItsFigure)
{
    if (!HeapCounted())
        GTEST_SKIP() << "the heap is measured only under the sanitizers";
    const Tone tones[] = {FixedThreshold{},
                          AutoThreshold{},
                          SauvolaParams{},
                          PaperParams{},
                          DitherTone{DitherMethod::FloydSteinberg, {}},
                          DitherTone{DitherMethod::Atkinson, {}},
                          DitherTone{DitherMethod::Bayer, 100}};
    for (const Tone& tone : tones)
        for (const BOOL filters : {FALSE, TRUE}) {
            SCOPED_TRACE(testing::Message() << "tone " << tone.index() << (filters ? ", median and turn" : ""));
            const unsigned long long growth = PeakGrowth([&] {
                CGrayPlane gray;
                ASSERT_EQ(gray.Create(300, 300), 0);
                for (int y = 0; y < 300; ++y)
                    for (int x = 0; x < 300; ++x)
                        *gray.GetPixelPtr(x, y) = static_cast<BYTE>((x * 7 + y * 13) % 256);
                ASSERT_EQ(ToneGrayPlane(&gray, RECT{0, 0, 300, 300}, tone, filters, filters), 0);
            });
            EXPECT_LE(growth, ConversionMemory(300, 300, tone, filters, filters));
        }
}
