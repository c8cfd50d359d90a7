#include "fuzz/Harness.h"

#include "batch/ListReader.h"
#include "binarize/BinarizePipeline.h"
#include "binarize/StreamPlacer.h"
#include "binarize/WholePicture.h"
#include "imagefile/BmpFile.h"
#include "imagefile/GifFile.h"
#include "imagefile/HeifBoxes.h"
#include "imagefile/HeifFile.h"
#include "imagefile/JpegFile.h"
#include "imagefile/PngFile.h"
#include "imagefile/TiffFile.h"
#include "imagefile/WebpFile.h"
#include "support/HeapPeak.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

// libheif 1.15 loses the block of an empty AV1 picture it hands dav1d
// (regressions/heif), and x265 keeps a few of its blocks (the seeds'
// encoder): the libraries', not leaks of the readers. Given here, since a
// fuzzer's runtime has a default list of its own.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\nleak:libdav1d.so\n";
}

namespace {

// One file per process, in memory-backed storage where there is some.
std::string InputPath(const char* ending)
{
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // The process id keeps fuzzers running side by side off each other's files; within a process
    // each input overwrites the last.
    return std::string(dir) + "/nimaru-fuzz-" + std::to_string(getpid()) + ending;
}

bool WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that the file is closed even after a short write, and a failed flush
    // counts as failure too.
    return std::fclose(f) == 0 && ok;
}

// The settings come from the input's last byte, so every option is tried
// without paying for all of them on every input.
void RunPipeline(const CImage& source, const std::uint8_t* data, std::size_t size)
{
    // The whole byte is one setting and its two lowest bits are two flags: 131 (binary 10000011)
    // gives 131 with both flags 1. An empty input gives 0 for all three.
    const std::uint8_t last = size ? data[size - 1] : 0;
    CImage work;
    MakePreviewImage(&source, last, last & 1, (last >> 1) & 1, &work);
}

}  // namespace

int RunBmpHarness(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = InputPath(".bmp");
    if (!WriteInput(path, data, size))
        return 0;
    CImage image;
    try {
        if (LoadBmpFile(&image, path.c_str()) == ReadProblem::None)
            RunPipeline(image, data, size);
    } catch (CFileException* e) {
        e->Delete();
    }
    // The converter's reader of every BMP variant, into the placement.
    CImage work;
    // Runs whether or not the first reader took the file, so a variant refused there still reaches
    // this one.
    CStreamPlacer placer(&work);
    try {
        if (StreamBmpFile(path.c_str(), &placer) == ReadProblem::None && work.IsCreated()) {
            const std::uint8_t last = size ? data[size - 1] : 0;
            BinarizeWorkImage(&work, last, last & 1, (last >> 1) & 1);
        }
    } catch (CFileException* e) {
        e->Delete();
    }
    return 0;
}

int RunJpegHarness(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = InputPath(".jpg");
    if (!WriteInput(path, data, size))
        return 0;
    CImage image;
    if (LoadJpegFile(path.c_str(), &image) == ReadProblem::None)
        RunPipeline(image, data, size);
    return 0;
}

namespace {

using Reader = ReadProblem (*)(const CString&, IRowSink*, const ReadLimits&, ReadReport*);

// A reader streamed into the placement, then the pipeline over what was
// placed. Of a file of pages or frames, the one the input's last byte
// chooses, within a budget a fuzzer can afford on every input.
int RunPlacedHarness(const char* ending, const std::uint8_t* data, std::size_t size, Reader read, bool bPaged)
{
    const std::string path = InputPath(ending);
    if (!WriteInput(path, data, size))
        return 0;
    const std::uint8_t last = size ? data[size - 1] : 0;
    CImage work;
    CStreamPlacer placer(&work);
    ReadLimits limits;
    if (bPaged) {
        placer.SetPage(last % 3);
        limits.maxPixels = 4'000'000;
        limits.maxMemory = 64ULL << 20;
    }
    if (read(path.c_str(), &placer, limits, nullptr) == ReadProblem::None && work.IsCreated())
        BinarizeWorkImage(&work, last, last & 1, (last >> 1) & 1);
    return 0;
}

ReadProblem ReadPng(const CString& p, IRowSink* s, const ReadLimits& l, ReadReport* r)
{
    return StreamPngFile(p, s, l, r);
}

ReadProblem ReadBmp(const CString& p, IRowSink* s, const ReadLimits& l, ReadReport* r)
{
    return StreamBmpFile(p, s, l, r);
}

}  // namespace

int RunPngHarness(const std::uint8_t* data, std::size_t size)
{
    return RunPlacedHarness(".png", data, size, ReadPng, false);
}

int RunTiffHarness(const std::uint8_t* data, std::size_t size)
{
    return RunPlacedHarness(".tif", data, size, StreamTiffFile, true);
}

int RunGifHarness(const std::uint8_t* data, std::size_t size)
{
    return RunPlacedHarness(".gif", data, size, StreamGifFile, true);
}

int RunWebpHarness(const std::uint8_t* data, std::size_t size)
{
    return RunPlacedHarness(".webp", data, size, StreamWebpFile, true);
}

int RunHeifHarness(const std::uint8_t* data, std::size_t size)
{
    // The reader asks the canvas of files libheif has read; the boxes are
    // also read on their own, so that files libheif refuses reach them.
    if (std::FILE* file = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb")) {
        ReadHeifCanvas(file, size);
        std::fclose(file);
    }
    return RunPlacedHarness(".heic", data, size, StreamHeifFile, false);
}

namespace {

// Read or not, which is all a caller of either path looks at.
bool Loaded(ReadProblem problem)
{
    return problem == ReadProblem::None;
}

bool SamePlacement(const std::string& path, bool bmp, std::string* pDifference)
{
    CImage source, whole;
    bool wholeLoaded = false;
    try {
        wholeLoaded = Loaded(bmp ? LoadBmpFile(&source, path.c_str()) : LoadJpegFile(path.c_str(), &source));
    } catch (CFileException* e) {
        e->Delete();
    }
    if (wholeLoaded)
        PlaceSourceImage(source, &whole);

    CImage streamed;
    CStreamPlacer placer(&streamed);
    bool streamLoaded = false;
    try {
        streamLoaded = Loaded(bmp ? StreamBmpFile(path.c_str(), &placer) : StreamJpegFile(path.c_str(), &placer));
    } catch (CFileException* e) {
        e->Delete();
    }
    // The converter reads every BMP variant; the dialog only 8- and 24-bit
    // files. Whatever the dialog reads, both read alike.
    if (wholeLoaded != streamLoaded && !(bmp && streamLoaded)) {
        *pDifference = std::string(bmp ? "BMP" : "JPEG") + ": whole picture " + (wholeLoaded ? "loads" : "refused") +
                       ", streamed " + (streamLoaded ? "loads" : "refused");
        return false;
    }
    // A whole picture that loaded implies here that the streamed one did too. If the dialog's path
    // refused the file, there is nothing to compare.
    if (!wholeLoaded)
        return true;
    const size_t bytes = static_cast<size_t>(whole.GetBitmapInfo().bmiHeader.biSizeImage);
    for (size_t i = 0; i < bytes; ++i)
        if (whole.GetBits()[i] != streamed.GetBits()[i]) {
            *pDifference = std::string(bmp ? "BMP" : "JPEG") + ": byte " + std::to_string(i) + " whole " +
                           std::to_string(whole.GetBits()[i]) + ", streamed " + std::to_string(streamed.GetBits()[i]);
            return false;
        }
    return true;
}

}  // namespace

bool StreamMatchesWholePicture(const std::uint8_t* data, std::size_t size, std::string* pDifference)
{
    static const std::string jpeg = InputPath("-s.jpg"), bmp = InputPath("-s.bmp");
    if (!WriteInput(jpeg, data, size) || !WriteInput(bmp, data, size))
        return true;
    return SamePlacement(jpeg, false, pDifference) && SamePlacement(bmp, true, pDifference);
}

bool ReadsWithinMemoryBudget(const std::uint8_t* data, std::size_t size, std::string* pExcess)
{
    if (!HeapCounted())
        return true;
    static const std::string path = InputPath("-m");
    if (!WriteInput(path, data, size))
        return true;
    ReadLimits limits;
    limits.maxMemory = kMemoryHarnessBudget;
    // libpng's eXIf chunks besides; the libraries' states.
    const unsigned long long fixed = 1ULL << 20;
    const struct {
        const char* name;
        Reader read;
        unsigned long long allowed;
    } readers[] = {
        {"PNG", ReadPng, kMemoryHarnessBudget + 2 * std::min(kMemoryHarnessBudget, 8ULL << 20) + fixed},
        {"BMP", ReadBmp, kMemoryHarnessBudget + fixed},
        {"TIFF", StreamTiffFile, kMemoryHarnessBudget + fixed},
        {"GIF", StreamGifFile, kMemoryHarnessBudget + fixed},
        {"WebP", StreamWebpFile, kMemoryHarnessBudget + fixed},
        {"HEIF", StreamHeifFile, kMemoryHarnessBudget + fixed},
    };
    for (const auto& reader : readers) {
        const unsigned long long growth = PeakGrowth([&] {
            CImage work;
            CStreamPlacer placer(&work);
            try {
                reader.read(path.c_str(), &placer, limits, nullptr);
            } catch (CFileException* e) {
                e->Delete();
            }
        });
        if (growth > reader.allowed) {
            *pExcess = std::string(reader.name) + " reader took " + std::to_string(growth) + " bytes, more than the " +
                       std::to_string(reader.allowed) + " a budget of " + std::to_string(kMemoryHarnessBudget) +
                       " allows";
            return false;
        }
    }
    return true;
}

bool ListReadsWithinBound(const std::uint8_t* data, std::size_t size, std::string* pExcess)
{
    static const std::string path = InputPath(".list");
    if (!WriteInput(path, data, size))
        return true;
    for (const bool bNull : {false, true}) {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (!in)
            return true;
        std::string wrong;
        const auto take = [&](std::string&& name) {
            if (name.empty() || name.size() > kLongestListedName || name.find('\0') != std::string::npos ||
                (!bNull && name.find('\n') != std::string::npos))
                wrong = "a name of " + std::to_string(name.size()) + " bytes that a list cannot hold";
        };
        const unsigned long long growth = PeakGrowth([&] { (void)ReadNames(in, bNull, take); });
        std::fclose(in);
        const char* as = bNull ? "NUL-ended names" : "lines";
        if (!wrong.empty()) {
            *pExcess = std::string("the list reader (") + as + ") handed in " + wrong;
            return false;
        }
        if (HeapCounted() && growth > kListHarnessBound) {
            *pExcess = std::string("the list reader (") + as + ") took " + std::to_string(growth) +
                       " bytes, more than " + std::to_string(kListHarnessBound);
            return false;
        }
    }
    return true;
}
