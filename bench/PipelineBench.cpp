// In-process figures: the pipeline on the working picture, the converter's
// tones, placing a large source into it, and the two BMP writers.
#include "binarize/BinarizePipeline.h"
#include "binarize/StreamPlacer.h"
#include "binarize/Tones.h"
#include "binarize/WholePicture.h"
#include "imagefile/BmpFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// A photo-like picture: gradients with noise, so thresholds cut through it.
void MakePhoto(CImage& img, int w, int h)
{
    img.Create(w, h);
    // The fixed seed gives every run the same picture, so that timings can be compared.
    std::mt19937 rng(42);
    for (int y = 0; y < h; ++y) {
        BYTE* p = img.GetLinePtr(y);
        for (int x = 0; x < w; ++x, p += 3) {
            const int n = int(rng() % 32);
            // The mask wraps instead of clamping: at the right edge of a 256-wide picture 254 + 31
            // = 285 becomes 29, which adds hard jumps among the gradients. All three channels
            // share the same n.
            p[0] = BYTE((x * 255 / w + n) & 0xFF);
            p[1] = BYTE((y * 255 / h + n) & 0xFF);
            p[2] = BYTE(((x + y) * 127 / (w + h) + n) & 0xFF);
        }
    }
}

void BM_Pipeline(benchmark::State& state)
{
    CImage source, work;
    MakePhoto(source, 256, 256);
    // The argument is two flags: bit 0 is the median, bit 1 the rotation, so 2 rotates only and 3
    // does both.
    const BOOL median = state.range(0) & 1;
    const BOOL rotate = (state.range(0) >> 1) & 1;
    for (auto _ : state) {
        MakePreviewImage(&source, 127, median, rotate, &work);
        // Makes the result count as used, so that the compiler cannot drop the work being timed.
        benchmark::DoNotOptimize(work.GetBits());
    }
    state.SetLabel(std::string(median ? "median" : "") + (rotate ? " rotate" : "") + (median || rotate ? "" : "plain"));
}
BENCHMARK(BM_Pipeline)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// Shared by BM_Tones and BM_TonesGrayPlane: its numbers must keep the order of the branches in the
// one and of the tones array in the other.
const char* ToneLabel(int tone)
{
    return tone == 0   ? "cut at 127"
           : tone == 1 ? "auto threshold"
           : tone == 2 ? "floyd-steinberg"
           : tone == 3 ? "atkinson"
           : tone == 4 ? "paper"
                       : "sauvola";
}

// What the converter's own tones add to the plain pipeline: the threshold
// chosen from the placed picture, and each kind of dithering. The gray
// picture is made anew each time, as in the converter.
void BM_Tones(benchmark::State& state)
{
    CImage source, work;
    MakePhoto(source, 256, 256);
    const int tone = int(state.range(0));
    for (auto _ : state) {
        // Placed again in every pass because the cut below overwrites work; otherwise later passes
        // would time a picture already reduced to two colours.
        PlaceSourceImage(source, &work);
        GrayWorkImage(&work, FALSE, FALSE);
        int level = 127;
        if (tone == 1)
            level = OtsuThreshold(GrayViewOf(work), work.GetRect());
        if (tone == 2 || tone == 3)
            DitherWorkImage(GrayViewOf(work), work.GetRect(), level,
                            tone == 2 ? DitherMethod::FloydSteinberg : DitherMethod::Atkinson);
        if (tone == 4)
            PaperWorkImage(GrayViewOf(work), work.GetRect(), {});
        if (tone == 5)
            SauvolaWorkImage(GrayViewOf(work), work.GetRect(), {});
        // Runs for every tone, so each figure includes the cut; only tone 1 changes the level from
        // 127.
        CutWorkImage(&work, level);
        benchmark::DoNotOptimize(work.GetBits());
    }
    state.SetLabel(ToneLabel(tone));
}
BENCHMARK(BM_Tones)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);

// The same tones as the converter runs them: the source placed straight into
// a gray plane row by row, then the tone there.
void BM_TonesGrayPlane(benchmark::State& state)
{
    CImage source;
    MakePhoto(source, 256, 256);
    // Indexed by the benchmark's argument, in the order of ToneLabel. The bare 127 is the fixed
    // cut.
    const Tone tones[] = {127,
                          AutoThreshold{},
                          DitherTone{DitherMethod::FloydSteinberg, 127},
                          DitherTone{DitherMethod::Atkinson, 127},
                          PaperParams{},
                          SauvolaParams{}};
    const Tone& tone = tones[state.range(0)];
    for (auto _ : state) {
        // Plane and placer are new in each pass, so setting them up is part of the measured time.
        CGrayPlane gray;
        CStreamPlacer placer(&gray);
        placer.Begin(256, 256);
        // The placer names the rows it wants and only those are copied; the loop ends once its
        // answer reaches 256. Each row is filled in its buffer before RowDone hands it over.
        for (int y = placer.NextWantedRow(0); y < 256; y = placer.NextWantedRow(y + 1)) {
            std::memcpy(placer.RowBuffer(y), source.GetLinePtr(y), 3 * 256);
            placer.RowDone(y);
        }
        ToneGrayPlane(&gray, placer.GetPlacedRect(), tone, FALSE, FALSE);
        benchmark::DoNotOptimize(gray.GetLinePtr(0));
    }
    state.SetLabel(ToneLabel(int(state.range(0))));
}
BENCHMARK(BM_TonesGrayPlane)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);

void BM_PlaceLargeSource(benchmark::State& state)
{
    CImage source, work;
    // Built before the loop, so the cost of making 24 million pixels is not measured.
    MakePhoto(source, 6000, 4000);
    for (auto _ : state) {
        PlaceSourceImage(source, &work);
        benchmark::DoNotOptimize(work.GetBits());
    }
}
BENCHMARK(BM_PlaceLargeSource);

void BM_FitRectAndBltLargeSource(benchmark::State& state)
{
    CImage source, work;
    MakePhoto(source, 6000, 4000);
    // Needed before the loop, since the target rectangle is fitted into work's own size. The
    // source equals that of BM_PlaceLargeSource, so the two figures can be set side by side.
    work.Create(256, 256);
    for (auto _ : state) {
        const RECT dest = CImage::FitRect(source.GetRect(), work.GetRect());
        source.Blt(&work, source.GetRect(), dest);
        benchmark::DoNotOptimize(work.GetBits());
    }
}
BENCHMARK(BM_FitRectAndBltLargeSource);

// The writer is a template argument, so one body times both functions; they must share this
// signature.
template <int (*Save)(const CImage*, CString, CFileException*)>
void BM_Save(benchmark::State& state)
{
    CImage img;
    MakePhoto(img, int(state.range(0)), int(state.range(0)));
    // The process id keeps runs going on at the same time from writing to each other's file. Each
    // pass writes to this same path, and it is removed once at the end.
    const std::string path = "/tmp/nimaru-bench-" + std::to_string(getpid()) + ".bmp";
    for (auto _ : state)
        Save(&img, path.c_str(), nullptr);
    std::remove(path.c_str());
}
BENCHMARK_TEMPLATE(BM_Save, SaveMonoBmpFile)->Arg(256);
BENCHMARK_TEMPLATE(BM_Save, SaveBmpFile)->Arg(256)->Arg(2000);

}  // namespace
