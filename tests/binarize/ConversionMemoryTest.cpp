// What a conversion holds besides decoding, worked out by hand for each
// tone and filter: the figure the memory budget admits before anything is
// made.
#include "binarize/ConversionMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

// The sanitizers' allocation hooks, when a sanitizer is linked in.
extern "C" {
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                                    void (*)(const volatile void*));
__attribute__((weak)) std::size_t __sanitizer_get_allocated_size(const volatile void*);
}

namespace {

std::atomic<long long> g_heap{0}, g_peak{0};

void CountMalloc(const volatile void*, std::size_t size)
{
    const long long now = g_heap += static_cast<long long>(size);
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void CountFree(const volatile void* p)
{
    g_heap -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}

}  // namespace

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
    if (!__sanitizer_install_malloc_and_free_hooks || !__sanitizer_get_allocated_size ||
        __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree) == 0)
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
            const long long start = g_heap.load();
            g_peak = start;
            {
                CGrayPlane gray;
                ASSERT_EQ(gray.Create(300, 300), 0);
                for (int y = 0; y < 300; ++y)
                    for (int x = 0; x < 300; ++x)
                        *gray.GetPixelPtr(x, y) = static_cast<BYTE>((x * 7 + y * 13) % 256);
                ASSERT_EQ(ToneGrayPlane(&gray, RECT{0, 0, 300, 300}, tone, filters, filters), 0);
            }
            EXPECT_LE(static_cast<unsigned long long>(g_peak.load() - start),
                      ConversionMemory(300, 300, tone, filters, filters));
        }
}
