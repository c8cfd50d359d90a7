// The dialog's two costs on a large photo: reading it into the source
// picture, and a slider release (the pipeline from that source).
//   NIMARU_BENCH_PHOTO=photo.jpg nimaru_bench --benchmark_filter=Photo
#include "binarize/BinarizePipeline.h"
#include "binarize/WholePicture.h"
#include "imagefile/JpegFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const char* Photo()
{
    return std::getenv("NIMARU_BENCH_PHOTO");
}

void BM_PhotoLoad(benchmark::State& state)
{
    if (!Photo()) {
        state.SkipWithError("set NIMARU_BENCH_PHOTO");
        return;
    }
    for (auto _ : state) {
        CImage source;
        benchmark::DoNotOptimize(LoadJpegFile(Photo(), &source));
    }
}
BENCHMARK(BM_PhotoLoad)->Unit(benchmark::kMillisecond);

void BM_PhotoSliderRelease(benchmark::State& state)
{
    CImage source, work;
    if (!Photo() || LoadJpegFile(Photo(), &source) != ReadProblem::None) {
        state.SkipWithError("set NIMARU_BENCH_PHOTO to a JPEG photo");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(MakePreviewImage(&source, 127, FALSE, FALSE, &work));
}
BENCHMARK(BM_PhotoSliderRelease)->Unit(benchmark::kMillisecond);

}  // namespace
