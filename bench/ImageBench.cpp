// The picture class's copies, in megapixels per second of destination.
#include "image/CImage.h"

#include <benchmark/benchmark.h>

namespace {

// Fills the whole buffer, stride included, from a fixed seed, so that each run copies the same
// bytes.
void Noise(CImage& img, int w, int h)
{
    img.Create(w, h);
    unsigned x = 12345;
    for (int i = 0; i < img.GetStride() * h; ++i) {
        // Unsigned overflow wraps, which the generator relies on. Bits 16 to 23 are used because
        // the low bits of such a generator repeat after short periods.
        x = x * 1103515245 + 12345;
        img.GetBits()[i] = static_cast<BYTE>(x >> 16);
    }
}

// Call it after the timing loop, when iterations() is final. pixels is the destination area of one
// iteration: 2000 x 2000 counts as 4 MP, so 100 iterations in one second show as 400 MP/s.
void Rate(benchmark::State& state, long long pixels)
{
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(pixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_Blt_2000(benchmark::State& state)
{
    CImage src, dst;
    Noise(src, 2000, 2000);
    dst.Create(2000, 2000);
    // A scaled copy (by one pixel) so every pixel goes through the stepping loop.
    for (auto _ : state)
        src.Blt(&dst, RECT{0, 0, 1999, 1999}, dst.GetRect());
    Rate(state, 2000LL * 2000);
}
BENCHMARK(BM_Blt_2000)->Unit(benchmark::kMillisecond);

void BM_RotateBlt_2000(benchmark::State& state)
{
    CImage src, dst;
    Noise(src, 2000, 2000);
    dst.Create(2000, 2000);
    const int angle = static_cast<int>(state.range(0));
    for (auto _ : state)
        src.RotateBlt(&dst, 1000, 1000, 1000, 1000, angle);
    Rate(state, 2000LL * 2000);
}
BENCHMARK(BM_RotateBlt_2000)->Arg(0)->Arg(45)->Arg(90)->Unit(benchmark::kMillisecond);

void BM_Blt_1080p(benchmark::State& state)
{
    CImage src, dst;
    Noise(src, 1920, 1080);
    dst.Create(1920, 1080);
    for (auto _ : state)
        src.Blt(&dst, RECT{0, 0, 1919, 1079}, dst.GetRect());
    Rate(state, 1920LL * 1080);
}
BENCHMARK(BM_Blt_1080p)->Unit(benchmark::kMillisecond);

void BM_AlphaBlt_1080p(benchmark::State& state)
{
    CImage src, dst;
    Noise(src, 1920, 1080);
    // The destination is filled once, before the timing, so each later iteration starts from what
    // the one before it left there.
    Noise(dst, 1920, 1080);
    for (auto _ : state)
        src.AlphaBlt(&dst, src.GetRect(), dst.GetRect(), 100);
    Rate(state, 1920LL * 1080);
}
BENCHMARK(BM_AlphaBlt_1080p)->Unit(benchmark::kMillisecond);

void BM_MaskAlphaBlt_1080p(benchmark::State& state)
{
    CImage src, dst, mask;
    Noise(src, 1920, 1080);
    Noise(dst, 1920, 1080);
    Noise(mask, 1920, 1080);
    for (auto _ : state)
        src.MaskAlphaBlt(&dst, src.GetRect(), dst.GetRect(), &mask, mask.GetRect());
    Rate(state, 1920LL * 1080);
}
BENCHMARK(BM_MaskAlphaBlt_1080p)->Unit(benchmark::kMillisecond);

}  // namespace
