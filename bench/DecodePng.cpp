// The library's own decode of a PNG file, whole, to 8-bit RGB in memory: the
// bound that the converter's streamed PNG reading is measured against.
//   decode_png FILE.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1]))
        return 1;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    png_color background{255, 255, 255};
    if (!png_image_finish_read(&image, &background, pixels.data(), 0, nullptr))
        return 1;
    std::printf("%u x %u\n", image.width, image.height);
    return 0;
}
