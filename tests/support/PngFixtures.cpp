/*
 * Builds PNG files in memory with libpng and alters finished ones. EncodePng turns a shape and a
 * sample callback into a complete file: header and optional chunks first, then rows packed in
 * memory, then the picture's data, with libpng passing its output to Append. DeclarePngSize and
 * InsertPngChunk edit the bytes of such a file directly, at fixed offsets that hold because a PNG
 * begins with an 8-byte signature and a 25-byte IHDR chunk.
 */
#include "support/PngFixtures.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// The io pointer is the vector given to png_set_write_fn, so output collects there piece by piece;
// that vector must outlive the writing.
void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Append has already stored the bytes in the vector, so there is nothing left to flush.
void Flush(png_structp)
{
}

}  // namespace

std::vector<uint8_t> EncodePng(const PngShape& shape, const PngSamples& sample)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Append, Flush);
    // libpng's default limits are far lower, and a larger side would be refused as an error.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);  // the format allows 2^31 - 1 a side
    png_set_IHDR(png, info, png_uint_32(shape.width), png_uint_32(shape.height), shape.bitDepth, shape.colorType,
                 shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (shape.colorType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> entries;
        // Stepping by whole triples drops an incomplete last entry: 7 bytes give two colours.
        for (size_t i = 0; i + 2 < shape.palette.size(); i += 3)
            entries.push_back(png_color{shape.palette[i], shape.palette[i + 1], shape.palette[i + 2]});
        png_set_PLTE(png, info, entries.data(), int(entries.size()));
    }
    if (!shape.transparent.empty()) {
        // Palette files use the list as one alpha byte per entry; the other types use it as a
        // single colour key, at up to 16 bits a channel.
        std::vector<png_byte> alpha(shape.transparent.begin(), shape.transparent.end());
        png_color_16 key{};
        key.gray = png_uint_16(shape.transparent[0]);
        if (shape.transparent.size() == 3) {
            key.red = png_uint_16(shape.transparent[0]);
            key.green = png_uint_16(shape.transparent[1]);
            key.blue = png_uint_16(shape.transparent[2]);
        }
        if (shape.colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
        else
            png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (!shape.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(shape.exif.size()), const_cast<png_bytep>(shape.exif.data()));
    png_write_info(png, info);
    if (shape.bitDepth == 16)
        png_set_swap(png);  // rows below are built little-endian in memory
    // A palette pixel holds one index, so it counts as one channel like gray.
    const int channels = shape.colorType == 0 || shape.colorType == 3 ? 1
                         : shape.colorType == 4                       ? 2
                         : shape.colorType == 2                       ? 3
                                                                      : 4;
    // Rounded up to whole bytes: 5 gray pixels at 1 bit take (5 + 7) / 8 = 1 byte, 3 RGB pixels at
    // 16 bits take (144 + 7) / 8 = 18.
    const size_t rowBytes = (size_t(shape.width) * channels * shape.bitDepth + 7) / 8;
    // The rows must start zeroed, because samples of less than 8 bits are ORed into place.
    std::vector<std::vector<uint8_t>> rows(size_t(shape.height), std::vector<uint8_t>(rowBytes, 0));
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned v = sample(x, y, c);
                const size_t index = size_t(x) * channels + c;
                uint8_t* row = rows[size_t(y)].data();
                if (shape.bitDepth == 16) {
                    row[2 * index] = uint8_t(v);
                    row[2 * index + 1] = uint8_t(v >> 8);
                } else if (shape.bitDepth == 8) {
                    row[index] = uint8_t(v);
                } else {
                    // Small samples fill each byte from its high end. At depth 2, index 5 starts
                    // at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4. A sample wider than the
                    // depth would spill into its neighbours.
                    const size_t bit = index * shape.bitDepth;
                    row[bit / 8] |= uint8_t(v << (8 - shape.bitDepth - bit % 8));
                }
            }
    std::vector<png_bytep> pointers;
    for (auto& r : rows)
        pointers.push_back(r.data());
    // Takes full rows even for an interlaced file; libpng makes the Adam7 passes from them itself.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

// PNG integers are big-endian: 258 is stored as 0, 0, 1, 2.
void PutBig32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

}  // namespace

// Just the header changes, so the file can claim a size that its picture data does not have. The
// new CRC keeps the header chunk itself valid. The bytes must hold at least the signature and the
// whole IHDR chunk, 33 in all.
void DeclarePngSize(std::vector<uint8_t>& png, uint32_t width, uint32_t height)
{
    // Signature (8), length (4), "IHDR" (4), then width and height; the CRC
    // covers the type and the 13 bytes of data.
    PutBig32(&png[16], width);
    PutBig32(&png[20], height);
    // 17 is the type's 4 bytes plus the 13 of data, offsets 12 to 28; the CRC follows at 29.
    PutBig32(&png[29], uint32_t(crc32(0, &png[12], 17)));
}

void InsertPngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data, bool bBadCrc)
{
    // 12 bytes surround the data: length, type and CRC, 4 each.
    std::vector<uint8_t> chunk(12 + data.size());
    PutBig32(&chunk[0], uint32_t(data.size()));
    std::memcpy(&chunk[4], type, 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    // The CRC covers type and data but not the length, so it starts at offset 4.
    const uint32_t crc = uint32_t(crc32(0, &chunk[4], uInt(4 + data.size())));
    // The complement differs from the CRC in every bit, so it can't be right by chance.
    PutBig32(&chunk[8 + data.size()], bBadCrc ? ~crc : crc);
    // 33 is the end of IHDR: 8 + 4 + 4 + 13 + 4. Of two chunks inserted in turn, the later one
    // stands first.
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
}
