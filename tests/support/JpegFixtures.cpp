/*
 * Makes JPEG files in memory with libjpeg, alters their markers, and decodes a file with the same
 * library to compare against. EncodeJpeg fills its rows from the two sample functions or from a
 * plain or noisy content; the functions after it work on finished bytes without coding the picture
 * again. Encoding keeps libjpeg's standard error handler, while DecodeJpegReference puts in one
 * that jumps back, so that a bad file gives false.
 */
#include "support/JpegFixtures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

uint8_t JpegFixtureSample(int x, int y, int c)
{
    return uint8_t((x * 5 + y * 3 + c * 70) & 0xFF);
}

// Takes the black share out of the three complements and stretches the rest over the light left.
// At (0, 0) the samples 0, 70, 140 have complements 255, 185, 115, so black is 115 and light 140:
// the inks are 255, 70 * 255 / 140 = 127 and 0. Full black leaves no light, and the test for 0
// avoids dividing by it.
uint8_t JpegFixtureInk(int x, int y, int c)
{
    int complement[3];
    for (int i = 0; i < 3; ++i)
        complement[i] = 255 - JpegFixtureSample(x, y, i);
    const int black = std::min({complement[0], complement[1], complement[2]});
    if (c == 3)
        return uint8_t(black);
    // The light left after black: what the coloured ink must still take away.
    const int light = 255 - black;
    return uint8_t(light == 0 ? 0 : (complement[c] - black) * 255 / light);
}

std::vector<uint8_t> EncodeJpeg(const JpegShape& shape)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(shape.width);
    cinfo.image_height = JDIMENSION(shape.height);
    cinfo.input_components = shape.components;
    cinfo.in_color_space = shape.components == 1   ? JCS_GRAYSCALE
                           : shape.components == 3 ? JCS_RGB
                           : shape.components == 4 ? JCS_CMYK
                                                   : JCS_UNKNOWN;
    jpeg_set_defaults(&cinfo);
    if (shape.components == 4 && shape.inks == JpegShape::AdobeYcck) {
        // Setting the colour space also sets the sampling factors, so they can only be changed
        // after it.
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
        // Full resolution in every component, so that only colour differs.
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
        cinfo.comp_info[3].h_samp_factor = cinfo.comp_info[3].v_samp_factor = 1;
    }
    if (shape.components == 4 && shape.inks == JpegShape::Plain)
        cinfo.write_Adobe_marker = FALSE;
    // Adobe's files hold the inks inverted, so the samples are flipped before they are handed
    // over: no ink, 0, goes in as 255.
    const bool invertInks = shape.components == 4 && shape.inks != JpegShape::Plain;
    jpeg_set_quality(&cinfo, shape.quality, TRUE);
    if (shape.components == 3) {
        cinfo.comp_info[0].h_samp_factor = shape.hSamp;
        cinfo.comp_info[0].v_samp_factor = shape.vSamp;
    }
    if (shape.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.arith_code = shape.arithmetic;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(shape.width) * shape.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < shape.width; ++x)
            for (int c = 0; c < shape.components; ++c)
                row[size_t(x) * shape.components + c] =
                    shape.content == JpegShape::White ? 255
                    : shape.content == JpegShape::Noise
                        ? uint8_t((uint32_t(x) * 73856093u ^ uint32_t(cinfo.next_scanline) * 19349663u ^
                                   uint32_t(c) * 83492791u) *
                                      2654435761u >>
                                  24)
                    : shape.content == JpegShape::Flat ? uint8_t(shape.flat[c] ^ (invertInks ? 255 : 0))
                    : shape.components == 4
                        ? uint8_t(JpegFixtureInk(x, int(cinfo.next_scanline), c) ^ (invertInks ? 255 : 0))
                        : JpegFixtureSample(x, int(cinfo.next_scanline), c);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer jpeg_mem_dest allocates stays the caller's: destroying cinfo does not free it.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return out;
}

std::vector<uint8_t> ExifTiff(int orientation, bool bigEndian)
{
    std::vector<uint8_t> t;
    const auto put16 = [&](unsigned v) {
        t.push_back(uint8_t(bigEndian ? v >> 8 : v));
        t.push_back(uint8_t(bigEndian ? v : v >> 8));
    };
    const auto put32 = [&](uint32_t v) {
        put16(bigEndian ? v >> 16 : v & 0xFFFF);
        put16(bigEndian ? v & 0xFFFF : v >> 16);
    };
    t.push_back(bigEndian ? 'M' : 'I');
    t.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put32(8);
    put16(3);                                                             // entries
    const unsigned tags[3][2] = {{0x010F, 2}, {0x0112, 3}, {0x011A, 5}};  // make, orientation, x resolution
    for (const auto& tag : tags) {
        put16(tag[0]);
        put16(tag[1]);
        put32(1);
        // A short fills the first two bytes of the 4-byte value field in either byte order, so its
        // padding follows it.
        if (tag[0] == 0x0112) {
            put16(unsigned(orientation));
            put16(0);
        } else {
            put32(0);
        }
    }
    put32(0);  // no next directory
    return t;
}

std::vector<uint8_t> WithExif(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& tiff)
{
    // The length counts its own 2 bytes and the 6 of the Exif mark but not the FF E1: a block of
    // 50 bytes gives 58. It has 16 bits, so the block can be at most 65527 long.
    const size_t length = 2 + 6 + tiff.size();
    const uint8_t head[] = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
    // Made at its whole length and filled in place, so no copy grows it.
    std::vector<uint8_t> out(jpeg.size() + sizeof head + tiff.size());
    auto at = std::copy(jpeg.begin(), jpeg.begin() + 2, out.begin());
    at = std::copy(std::begin(head), std::end(head), at);
    at = std::copy(tiff.begin(), tiff.end(), at);
    std::copy(jpeg.begin() + 2, jpeg.end(), at);
    return out;
}

void DeclareJpegSize(std::vector<uint8_t>& bytes, int width, int height)
{
    // Height and width stand 5 and 7 bytes past the start of the frame marker, behind its 2 bytes,
    // the length's 2 and the precision's 1. C4 and C8 lie in the range but start no frame; only
    // the first match is changed.
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] >= 0xC0 && bytes[i + 1] <= 0xCA && bytes[i + 1] != 0xC4 &&
            bytes[i + 1] != 0xC8) {
            bytes[i + 5] = uint8_t(height >> 8);
            bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8);
            bytes[i + 8] = uint8_t(width);
            return;
        }
}

std::vector<uint8_t> RepeatLastScan(const std::vector<uint8_t>& bytes, int n)
{
    size_t lastScan = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            lastScan = i;
    // The bytes must end in the 2-byte end marker: it is left out of both copies and put back once
    // after the repeats.
    const std::vector<uint8_t> scan(bytes.begin() + long(lastScan), bytes.end() - 2);
    std::vector<uint8_t> out(bytes.begin(), bytes.end() - 2);
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), scan.begin(), scan.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

namespace {
// base comes first so that the jpeg_error_mgr pointer libjpeg holds can be cast back to the Trap
// around it.
struct Trap {
    jpeg_error_mgr base;
    jmp_buf jump;
};
// libjpeg expects this handler not to return; the standard one would end the process.
void Exit(j_common_ptr c)
{
    longjmp(reinterpret_cast<Trap*>(c->err)->jump, 1);
}
void Silent(j_common_ptr)
{
}
}  // namespace

bool DecodeJpegReference(const std::string& path, DecodedJpeg* pOut)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    jpeg_decompress_struct cinfo;
    Trap trap;
    cinfo.err = jpeg_std_error(&trap.base);
    trap.base.error_exit = Exit;
    trap.base.output_message = Silent;
    // Set before the first library call that can raise an error, as Exit jumps here. By then *pOut
    // may already hold the sizes and some of the rows.
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    pOut->width = int(cinfo.output_width);
    pOut->height = int(cinfo.output_height);
    pOut->components = cinfo.output_components;
    const size_t rowBytes = size_t(cinfo.output_width) * cinfo.output_components;
    pOut->samples.assign(rowBytes * cinfo.output_height, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pOut->samples.data() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return true;
}
