// Reads one file into a picture the way the dialog does, and nothing else:
// the whole-process figure for "decode into m_imgSource".
//   load_picture FILE.jpg|FILE.bmp
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_picture FILE\n");
        return 2;
    }
    CImage image;
    const size_t n = std::strlen(argv[1]);
    const bool bmp = n >= 4 && std::strcmp(argv[1] + n - 4, ".bmp") == 0;
    const int status = bmp ? LoadBmpFile(&image, argv[1]) : LoadJpegFile(argv[1], &image);
    return status == 0 ? 0 : 1;
}
