/*
 * Packs a gray picture into a PNG of one bit a pixel, built wholly in memory, and checks whether a
 * written file has the head and tail of a PNG of the expected size. MonoPngFileBytes owns the
 * output and a buffer for one packed row, and lends both to EncodePng, where libpng hands the
 * encoded bytes to AppendData. A false from EncodePng becomes std::bad_alloc here, outside the
 * reach of libpng's jump.
 */
#include "imagefile/MonoFile.h"
#include "imagefile/PngFile.h"
#include "imagefile/PngLibrary.h"

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

void AppendData(png_structp png, png_bytep data, png_size_t length)
{
    // The pointer is the pOut that EncodePng gave to png_set_write_fn, so each call adds to the
    // end of the caller's vector.
    auto* out = static_cast<std::vector<BYTE>*>(Png()->png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp)
{
}

// The libpng calls on their own, with no object of their own to be
// skipped by a jump back: false when libpng could not allocate.
bool EncodePng(const PngLibrary& lib, const GrayView& image, std::vector<BYTE>* pOut, BYTE* pRow, size_t nRowBytes)
{
    png_structp png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? lib.png_create_info_struct(png) : nullptr;
    // Also reached when png itself is null, which png_destroy_write_struct accepts.
    if (!info) {
        lib.png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng's own error handler jumps here only when it cannot allocate:
    // the picture's size and rows are always valid.
    if (setjmp(PngJumpBuffer(lib, png))) {
        lib.png_destroy_write_struct(&png, &info);
        return false;
    }
    const SIZE size = image.size;
    lib.png_set_write_fn(png, pOut, AppendData, NoFlush);
    lib.png_set_IHDR(png, info, static_cast<png_uint_32>(size.cx), static_cast<png_uint_32>(size.cy), 1,
                     PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    lib.png_write_info(png, info);
    for (int y = 0; y < size.cy; ++y) {
        // The loop below only sets bits, so without this the row before would show through; the
        // unused bits of the last byte stay zero too.
        std::memset(pRow, 0, nRowBytes);
        const BYTE* pixel = image.Line(y);
        // The leftmost pixel takes the highest bit, and any value but zero sets it: x = 10 goes to
        // byte 1 with the mask 0x80 >> 2 = 0x20.
        for (int x = 0; x < size.cx; ++x, pixel += image.pixelStep)
            if (pixel[0] != 0)
                pRow[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
        lib.png_write_row(png, pRow);
    }
    lib.png_write_end(png, info);
    lib.png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool CanLoadPng(std::string* pWhy)
{
    return Png(pWhy) != nullptr;
}

std::vector<BYTE> MonoPngFileBytes(const CImage* pImage)
{
    return pImage ? MonoPngFileBytes(GrayViewOf(*pImage)) : std::vector<BYTE>{};
}

std::vector<BYTE> MonoPngFileBytes(const GrayView& image)
{
    if (image.IsEmpty())
        return {};
    const PngLibrary* lib = Png();
    if (!lib)
        AfxThrowFileException(CFileException::genericException, ELIBACC);
    std::vector<BYTE> out;
    // Rounded up to whole bytes: a width of 10 takes (10 + 7) / 8 = 2.
    std::vector<BYTE> row((static_cast<size_t>(image.size.cx) + 7) / 8);
    if (!EncodePng(*lib, image, &out, row.data(), row.size()))
        throw std::bad_alloc();
    return out;
}

bool IsWholeMonoPng(const WrittenFile& file, const OutputSettings& settings)
{
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr unsigned char kIhdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    static constexpr unsigned char kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    unsigned char h[24];
    const auto big32 = [](const unsigned char* p) {
        return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    };
    // The 24 bytes are the signature, the length and type of IHDR, then the width and height, high
    // byte first. The shortest length let through is 45: signature 8, IHDR 25, IEND 12.
    if (file.ReadAt(0, h, sizeof h) < sizeof h || file.length < 8 + 25 + 12 || std::memcmp(h, kSignature, 8) != 0 ||
        std::memcmp(h + 8, kIhdr, 8) != 0 || big32(h + 16) != static_cast<std::uint32_t>(settings.size.cx) ||
        big32(h + 20) != static_cast<std::uint32_t>(settings.size.cy))
        return false;
    return file.EndsWith(kIend, sizeof kIend);
}
