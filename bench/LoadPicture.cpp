// Reads one file the way the dialog does, and nothing else: the
// whole-process figure for loading the current file (a JPEG placed into the
// working picture while it is decoded; a BMP read whole, then placed).
//   load_picture FILE.jpg|FILE.bmp
//   load_picture --whole FILE.jpg   (the dialog's read before: the whole picture)
#include "binarize/BinarizePipeline.h"
#include "binarize/StreamPlacer.h"
#include "binarize/WholePicture.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool whole = argc == 3 && std::strcmp(argv[1], "--whole") == 0;
    if (argc != 2 && !whole) {
        std::fprintf(stderr, "usage: load_picture [--whole] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    CImage image, work;
    const size_t n = std::strlen(path);
    const bool bmp = n >= 4 && std::strcmp(path + n - 4, ".bmp") == 0;
    bool placed;
    if (bmp || whole) {
        placed = (bmp ? LoadBmpFile(&image, path) : LoadJpegFile(path, &image)) == ReadProblem::None &&
                 PlaceSourceImage(image, &work) == 0;
    } else {
        CStreamPlacer placer(&work);
        placed = StreamJpegFile(path, &placer) == ReadProblem::None;
    }
    return placed ? 0 : 1;
}
