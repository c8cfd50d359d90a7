#include "imagefile/JpegFile.h"

#include "imagefile/PictureSink.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

struct JpegErrorTrap {
    jpeg_error_mgr base;  // first, so the decompressor's err addresses the whole trap
    jmp_buf jumpBuffer;
};

// Limits on work that a small file can demand. Huffman-coded data needs at
// least one bit per 8 × 8 block and component, so complete data never holds
// more than 512 pixels per byte; a file that declares far more than that is
// mostly missing, and decoding its filler would cost seconds and gigabytes.
// Pictures up to kAlwaysDecodedPixels are decoded whatever their size.
constexpr unsigned long long kMaxPixelsPerByte = 1024;
constexpr unsigned long long kAlwaysDecodedPixels = 4ULL << 20;
// Real progressive files have about ten scans; thousands of tiny scans each
// walk the whole picture again.
constexpr int kMaxScans = 1000;

void LimitScans(j_common_ptr cinfo)
{
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxScans)
        (*cinfo->err->error_exit)(cinfo);
}

// Fatal library errors come back to the reader instead of ending the process.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    auto* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    longjmp(trap->jumpBuffer, 1);
}

void JpegSilentMessage(j_common_ptr)
{
}

// Whether a picture of this size can exist; checked before decoding starts so
// that a few bytes declaring a giant image cost nothing.
bool PictureFits(JDIMENSION width, JDIMENSION height)
{
    const unsigned long long stride = 3ULL * width + width % 4;
    return width >= 1 && height >= 1 && width <= INT_MAX && height <= INT_MAX && stride * height <= INT_MAX;
}

// Every libjpeg call of the readers is here. Rows come out of the library in
// the picture's byte order (blue, green, red, three samples per pixel even
// for grayscale files), straight into the buffers the sink hands out; rows
// the sink does not want are skipped, which still entropy-decodes them, so
// damaged data is found wherever it lies.
short DecodeJpegFile(const CString& strPath, IRowSink* pSink)
{
    FILE* file = std::fopen(strPath, "rb");
    if (!file)
        return -1;
    // A stream whose length cannot be told (a pipe) is not judged by it.
    std::fseek(file, 0, SEEK_END);
    const long tell = std::ftell(file);
    const unsigned long long fileBytes = tell < 0 ? ULLONG_MAX : static_cast<unsigned long long>(tell);
    std::rewind(file);

    jpeg_decompress_struct cinfo;
    JpegErrorTrap trap;
    cinfo.err = jpeg_std_error(&trap.base);
    trap.base.error_exit = JpegErrorExit;
    trap.base.output_message = JpegSilentMessage;

    // Only what is set before this point, or not changed after it, may be
    // used on the way back from a jump.
    if (setjmp(trap.jumpBuffer)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return -2;
    }

    jpeg_create_decompress(&cinfo);
    jpeg_progress_mgr progress{};
    progress.progress_monitor = LimitScans;
    cinfo.progress = &progress;
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);

    // With the library's defaults a file decodes to one gray sample or three
    // colour samples per pixel; anything else (CMYK, YCCK, two components)
    // is refused, not misread.
    jpeg_calc_output_dimensions(&cinfo);
    const bool grayscale = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    if (cinfo.output_components != (grayscale ? 1 : 3)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return -2;
    }
    if (!PictureFits(cinfo.output_width, cinfo.output_height)) {
        pSink->Begin(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return -3;
    }
    const unsigned long long pixels = static_cast<unsigned long long>(cinfo.output_width) * cinfo.output_height;
    if (pixels > kAlwaysDecodedPixels && pixels / kMaxPixelsPerByte > fileBytes) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return -2;
    }

    // The same colour conversion as the default output, storing blue first:
    // every sample equals the default's, only the order differs.
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const int height = static_cast<int>(cinfo.output_height);
    if (!pSink->Begin(static_cast<int>(cinfo.output_width), height)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return -3;
    }

    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        const int wanted = pSink->NextWantedRow(y);
        if (wanted > y) {
            jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(std::min(wanted, height) - y));
            continue;
        }
        JSAMPROW row = pSink->RowBuffer(y);
        jpeg_read_scanlines(&cinfo, &row, 1);
        pSink->RowDone(y);
    }

    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return 0;
}

}  // namespace

short LoadJpegFile(CString strPath, CImage* pImage)
{
    CPictureSink sink(pImage);
    return DecodeJpegFile(strPath, &sink);
}

short StreamJpegFile(CString strPath, IRowSink* pSink)
{
    return DecodeJpegFile(strPath, pSink);
}
