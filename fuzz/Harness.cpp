#include "fuzz/Harness.h"

#include "binarize/BinarizePipeline.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// One file per process, in memory-backed storage where there is some.
std::string InputPath(const char* ending)
{
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/nimaru-fuzz-" + std::to_string(getpid()) + ending;
}

bool WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The settings come from the input's last byte, so every option is tried
// without paying for all of them on every input.
void RunPipeline(const CImage& source, const std::uint8_t* data, std::size_t size)
{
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
        if (LoadBmpFile(&image, path.c_str()) == 0)
            RunPipeline(image, data, size);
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
    if (LoadJpegFile(path.c_str(), &image) == 0)
        RunPipeline(image, data, size);
    return 0;
}
