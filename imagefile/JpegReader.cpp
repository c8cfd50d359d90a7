#include "imagefile/JpegFile.h"

#include "imagefile/ExifOrientation.h"
#include "imagefile/FileNames.h"
#include "imagefile/MemoryBudget.h"
#include "imagefile/PictureSink.h"
#include "imagefile/ReadStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <iterator>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

struct JpegErrorTrap {
    jpeg_error_mgr base;  // first, so the decompressor's err addresses the whole trap
    jmp_buf jumpBuffer;
    ReadReport* report;
};

// Real progressive files have about ten scans; thousands of tiny scans each
// walk the whole picture again. A second line behind the work budget.
constexpr int kMaxScans = 1000;

// Counts the blocks each scan walks as the scan begins, before its cost is
// paid, and stops a file whose scans would walk more than the budget.
struct ScanBudget {
    jpeg_progress_mgr base;  // first, so the decompressor's progress addresses the whole budget
    unsigned long long maxWork = 0;
    unsigned long long work = 0;
    int countedScan = 0;
    const ReadLimits* limits = nullptr;  // asked whether the picture is still wanted
};

[[noreturn]] void Refuse(j_common_ptr cinfo, ReadProblem problem, unsigned long long amount, unsigned long long limit)
{
    ReadReport* report = reinterpret_cast<JpegErrorTrap*>(cinfo->err)->report;
    report->problem = problem;
    report->amount = amount;
    report->limit = limit;
    longjmp(reinterpret_cast<JpegErrorTrap*>(cinfo->err)->jumpBuffer, 1);
}

void CountScanWork(j_common_ptr cinfo)
{
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* budget = reinterpret_cast<ScanBudget*>(cinfo->progress);
    // Called as the library works through a scan or the rows: where a
    // picture no longer wanted stops.
    if (budget->limits && ReadAbandoned(*budget->limits, reinterpret_cast<JpegErrorTrap*>(cinfo->err)->report))
        Refuse(cinfo, ReadProblem::ReadFailed, 0, 0);
    if (dinfo->input_scan_number == budget->countedScan)
        return;
    budget->countedScan = dinfo->input_scan_number;
    if (budget->countedScan > kMaxScans)
        Refuse(cinfo, ReadProblem::TooManyScans, static_cast<unsigned long long>(budget->countedScan), kMaxScans);
    for (int i = 0; i < dinfo->comps_in_scan; ++i) {
        const jpeg_component_info* comp = dinfo->cur_comp_info[i];
        budget->work += static_cast<unsigned long long>(comp->width_in_blocks) * comp->height_in_blocks;
    }
    if (budget->work > budget->maxWork)
        Refuse(cinfo, ReadProblem::TooMuchWork, budget->work, budget->maxWork);
}

// Fatal library errors come back to the reader instead of ending the process.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    auto* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    ReadReport* report = trap->report;
    report->problem = ReadProblem::Damaged;
    report->detail = message;
    if (cinfo->err->msg_code == JERR_NO_SOI) {
        report->problem = ReadProblem::NotThisFormat;
        const unsigned char head[2] = {static_cast<unsigned char>(cinfo->err->msg_parm.i[0]),
                                       static_cast<unsigned char>(cinfo->err->msg_parm.i[1])};
        report->detail = ImageFileKindName(ImageFileKindOfContent(head, 2));
    } else if (cinfo->err->msg_code == JERR_BAD_PRECISION) {
        report->problem = ReadProblem::Unsupported;
        report->detail = std::to_string(cinfo->err->msg_parm.i[0]) + "-bit samples";
    }
    longjmp(trap->jumpBuffer, 1);
}

// Shows nothing; keeps the first warning's text for whoever asked.
void JpegSilentMessage(j_common_ptr cinfo)
{
    auto* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    if (trap->report->firstWarning.empty()) {
        char message[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, message);
        trap->report->firstWarning = message;
    }
}

// The first Exif block of the file, kept by the APP1 marker reader. Every
// other APP1 marker is skipped unread, so a file of many markers costs no
// more memory than one (a marker holds at most 65533 bytes).
struct ExifBlock {
    std::vector<unsigned char> bytes;
    bool found = false;
};

int NextMarkerByte(j_decompress_ptr cinfo)
{
    jpeg_source_mgr* src = cinfo->src;
    if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo))
        return -1;
    --src->bytes_in_buffer;
    return *src->next_input_byte++;
}

boolean ReadApp1Marker(j_decompress_ptr cinfo)
{
    auto* block = static_cast<ExifBlock*>(cinfo->client_data);
    const int high = NextMarkerByte(cinfo), low = NextMarkerByte(cinfo);
    if (high < 0 || low < 0)
        return TRUE;
    long length = ((high << 8) | low) - 2;
    if (length <= 0)
        return TRUE;
    if (block->found) {
        (*cinfo->src->skip_input_data)(cinfo, length);
        return TRUE;
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(length));
    for (; length > 0; --length) {
        const int byte = NextMarkerByte(cinfo);
        if (byte < 0)
            break;
        bytes.push_back(static_cast<unsigned char>(byte));
    }
    if (bytes.size() >= sizeof kExifSignature &&
        std::equal(std::begin(kExifSignature), std::end(kExifSignature), bytes.begin())) {
        block->bytes.assign(bytes.begin() + sizeof kExifSignature, bytes.end());
        block->found = true;
    }
    return TRUE;
}

// What libjpeg will allocate: a file of several scans keeps every
// coefficient of the picture (two bytes each, in whole MCUs), and every
// file keeps a few rows of samples per component. Then the rows of the
// output's width: the reader's row for rows read only to get past them and
// its row of inks (CMYK), and the row a sink may keep for the reader to
// write into.
unsigned long long DecoderMemory(const jpeg_decompress_struct& cinfo, bool bCmyk)
{
    const unsigned long long readerRows =
        static_cast<unsigned long long>(cinfo.output_width) * (cinfo.output_components + 3 + (bCmyk ? 4 : 0));
    const bool multiScan = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
    unsigned long long bytes = 0;
    for (int ci = 0; ci < cinfo.num_components; ++ci) {
        const jpeg_component_info& comp = cinfo.comp_info[ci];
        const unsigned long long w = comp.width_in_blocks, h = comp.height_in_blocks;
        if (multiScan) {
            const unsigned long long hs = comp.h_samp_factor, vs = comp.v_samp_factor;
            bytes += (w + hs - 1) / hs * hs * ((h + vs - 1) / vs * vs) * DCTSIZE2 * sizeof(JCOEF);
        }
        bytes += 4ULL * DCTSIZE * cinfo.max_v_samp_factor * w * DCTSIZE;
    }
    return bytes + 8ULL * cinfo.image_width + readerRows;
}

// Colour from ink without a colour profile: each of red, green and blue is
// the light its ink (cyan, magenta, yellow) lets through times the light
// black lets through, rounded to nearest. Blue first, as the sink's rows.
void InksToColour(const JSAMPLE* pInks, BYTE* pColour, JDIMENSION nWidth, bool bInverted)
{
    const int flip = bInverted ? 0 : 255;
    for (JDIMENSION x = 0; x < nWidth; ++x, pInks += 4, pColour += 3) {
        const int black = pInks[3] ^ flip;
        pColour[0] = static_cast<BYTE>(((pInks[2] ^ flip) * black + 127) / 255);
        pColour[1] = static_cast<BYTE>(((pInks[1] ^ flip) * black + 127) / 255);
        pColour[2] = static_cast<BYTE>(((pInks[0] ^ flip) * black + 127) / 255);
    }
}

// Every libjpeg call of the readers is here. Rows come out of the library in
// the picture's byte order (blue, green, red, three samples per pixel even
// for grayscale files), straight into the buffers the sink hands out; rows
// the sink does not want are skipped, which still entropy-decodes them, and
// the data is read to its end, so damage is found wherever it lies.
// The stream stays open; the caller closes it.
ReadProblem DecodeJpegStream(FILE* file, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    jpeg_decompress_struct cinfo;
    JpegErrorTrap trap;
    CMemoryReservation reservation;  // given back on every way out, the jump's too
    ExifBlock exif;                  // likewise
    cinfo.err = jpeg_std_error(&trap.base);
    trap.base.error_exit = JpegErrorExit;
    trap.base.output_message = JpegSilentMessage;
    trap.report = pReport;

    // Only what is set before this point, or not changed after it, may be
    // used on the way back from a jump.
    if (setjmp(trap.jumpBuffer)) {
        jpeg_destroy_decompress(&cinfo);
        return pReport->problem;
    }

    jpeg_create_decompress(&cinfo);
    ScanBudget budget;
    budget.base.progress_monitor = CountScanWork;
    budget.maxWork = limits.MaxBlockScans();
    budget.limits = &limits;
    cinfo.progress = &budget.base;
    cinfo.mem->max_memory_to_use = static_cast<long>(std::min<unsigned long long>(limits.maxMemory, LONG_MAX));
    cinfo.client_data = &exif;
    if (pSink->WantsOrientation())
        jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 1, ReadApp1Marker);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    int exifWarnings = 0;
    if (exif.found && ReadExifOrientation(exif.bytes.data(), exif.bytes.size(), &pReport->orientation) ==
                          ExifOrientationResult::Damaged) {
        // The picture itself is whole: it is placed as stored.
        ++exifWarnings;
        if (pReport->firstWarning.empty())
            pReport->firstWarning = "damaged Exif block, its orientation ignored";
    }
    if (pReport->orientation != 1)
        pSink->SetOrientation(pReport->orientation);
    pReport->width = static_cast<int>(std::min<JDIMENSION>(cinfo.image_width, INT_MAX));
    pReport->height = static_cast<int>(std::min<JDIMENSION>(cinfo.image_height, INT_MAX));

    // With the library's defaults a file decodes to one gray sample or three
    // colour samples per pixel; CMYK and YCCK files are decoded to CMYK and
    // turned into colour here; anything else (two components) is refused,
    // not misread.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        cinfo.out_color_space = JCS_CMYK;
    jpeg_calc_output_dimensions(&cinfo);
    const bool grayscale = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    if (cinfo.output_components != (cmyk ? 4 : grayscale ? 1 : 3)) {
        pReport->detail = std::to_string(cinfo.num_components) + " components";
        jpeg_destroy_decompress(&cinfo);
        return pReport->problem = ReadProblem::Unsupported;
    }
    // Adobe's applications store CMYK inverted (0 for full ink) and say so
    // with their marker; files without it store ink as it is.
    const bool inverted = cmyk && cinfo.saw_Adobe_marker;
    // Checked before decoding starts, so that a few bytes declaring a giant
    // picture cost nothing.
    if (!AdmitPicture(limits, cinfo.output_width, cinfo.output_height, pReport)) {
        // A picture too large is asked for anyway, so that it is left as a
        // refused CImage::Create leaves it.
        if (pReport->problem == ReadProblem::PictureTooLarge)
            pSink->Begin(static_cast<int>(std::min<JDIMENSION>(cinfo.output_width, INT_MAX)),
                         static_cast<int>(std::min<JDIMENSION>(cinfo.output_height, INT_MAX)));
        longjmp(trap.jumpBuffer, 1);
    }
    if (!AdmitMemory(limits, DecoderMemory(cinfo, cmyk), &reservation, pReport))
        longjmp(trap.jumpBuffer, 1);

    // The same colour conversion as the default output, storing blue first:
    // every sample equals the default's, only the order differs.
    if (!cmyk)
        cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const int height = static_cast<int>(cinfo.output_height);
    if (!pSink->Begin(static_cast<int>(cinfo.output_width), height)) {
        jpeg_destroy_decompress(&cinfo);
        return pReport->problem = ReadProblem::PictureTooLarge;
    }

    JSAMPARRAY scratch = nullptr;  // for rows read only to get past them
    // A CMYK row is read here and turned into the sink's colour row.
    JSAMPARRAY inks = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                        cinfo.output_width * 4, 1)
                           : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        const int wanted = pSink->NextWantedRow(y);
        if (wanted > y) {
            // A skip starts on a row group boundary: from inside a group the
            // library hands back rows from before the skip (libjpeg-turbo
            // 2.1 with 3 x 2 and 4 x 2 luma sampling). It stops before the
            // last row, since skipping to the end marks the input finished
            // without reading it.
            const int to = std::min(wanted, height - 1);
            if (to > y && y % cinfo.max_v_samp_factor == 0) {
                jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(to - y));
                continue;
            }
            if (!scratch)
                scratch = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                     cinfo.output_width * cinfo.output_components, 1);
            jpeg_read_scanlines(&cinfo, scratch, 1);
            continue;
        }
        JSAMPROW row = pSink->RowBuffer(y);
        if (cmyk) {
            jpeg_read_scanlines(&cinfo, inks, 1);
            InksToColour(inks[0], row, cinfo.output_width, inverted);
        } else {
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        pSink->RowDone(y);
    }

    jpeg_finish_decompress(&cinfo);
    pReport->warnings = static_cast<int>(trap.base.num_warnings) + exifWarnings;
    jpeg_destroy_decompress(&cinfo);
    return ReadProblem::None;
}

ReadProblem DecodeJpegFile(const CString& strPath, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    const CReadStream file(strPath, pReport);
    if (!file.get())
        return pReport->problem;
    return DecodeJpegStream(file.get(), pSink, limits, pReport);
}

}  // namespace

ReadProblem LoadJpegFile(CString strPath, CImage* pImage)
{
    CPictureSink sink(pImage);
    ReadReport report;
    return DecodeJpegFile(strPath, &sink, ReadLimits{}, &report);
}

ReadProblem StreamJpegFile(CString strPath, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    ReadReport report;
    return DecodeJpegFile(strPath, pSink, limits, pReport ? pReport : &report);
}

ReadProblem StreamJpegStream(FILE* pFile, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    ReadReport report;
    return DecodeJpegStream(pFile, pSink, limits, pReport ? pReport : &report);
}
