#include "imagefile/PngFile.h"

#include "imagefile/ExifOrientation.h"
#include "imagefile/FileNames.h"
#include "imagefile/MemoryBudget.h"
#include "imagefile/PngLibrary.h"
#include "imagefile/ReadLimits.h"
#include "imagefile/ReadStream.h"

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr unsigned long long kMaxChunkBytes = 8ULL << 20;
// libpng keeps two fewer chunks than its cache's size: one eXIf chunk.
constexpr png_uint_32 kChunkCache = 3;

// What the library's callbacks reach, and what outlives a jump back from
// them: allocated before the recovery point, so the jump skips nothing.
struct PngState {
    ReadReport* report = nullptr;
    png_infop info = nullptr;
    bool readingInfo = true;  // the chunks before the picture's data
    bool firstExifDamaged = false;
    std::vector<BYTE> picture;  // an interlaced file, whole
    std::vector<BYTE> row;      // a row of any other file
    CMemoryReservation reservation;
};

constexpr png_byte kExif[] = "eXIf";

bool HoldsExif(const PngLibrary& lib, png_structp png, png_infop info)
{
    png_unknown_chunkp chunks = nullptr;
    const int count = lib.png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < count; ++i)
        if (std::memcmp(chunks[i].name, kExif, 4) == 0)
            return true;
    return false;
}

// What libpng allocates for a picture of this width, at most, and the
// reader's own rows, counted before any of it is made. libpng keeps two
// rows (the current and the previous, for the filters) at the widest its
// transformations make a pixel: four samples of the file's depth (two
// bytes at 16 bits), the width rounded up to 8, and a few bytes beyond.
// The reader keeps one 8-bit colour row, or an interlaced file whole.
unsigned long long PngMemory(unsigned long long width, unsigned long long height, int bitDepth, bool interlaced)
{
    const unsigned long long pixelBytes = bitDepth == 16 ? 8 : 4;
    const unsigned long long libraryRow = pixelBytes * ((width + 7) / 8 * 8) + 1 + pixelBytes + 48;
    return 2 * libraryRow + 3 * width * (interlaced ? height : 1);
}

// The library is loaded by the time it calls back.
[[noreturn]] void PngError(png_structp png, png_const_charp message)
{
    const PngLibrary& lib = *Png();
    auto* state = static_cast<PngState*>(lib.png_get_error_ptr(png));
    if (state->report->problem == ReadProblem::None) {
        state->report->problem = ReadProblem::Damaged;
        state->report->detail = message ? message : "";
    }
    lib.png_longjmp(png, 1);
    std::abort();  // not reached: the pointer has lost png_longjmp's noreturn
}

void PngWarning(png_structp png, png_const_charp message)
{
    const PngLibrary& lib = *Png();
    auto* state = static_cast<PngState*>(lib.png_get_error_ptr(png));
    // Only the first eXIf chunk is read (the standard allows one): the
    // others, and their damage, are passed over. The first one's damage
    // is told where its orientation is ignored.
    if (message && std::strcmp(message, "eXIf: CRC error") == 0) {
        if (state->readingInfo && !HoldsExif(lib, png, state->info))
            state->firstExifDamaged = true;
        return;
    }
    if (message && std::strcmp(message, "eXIf: no space in chunk cache") == 0)
        return;
    if (state->report->warnings++ == 0)
        state->report->firstWarning = message ? message : "";
}

ReadProblem DecodePng(FILE* file, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    static constexpr png_byte kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png_byte signature[8];
    const size_t got = std::fread(signature, 1, sizeof signature, file);
    if (got != sizeof signature || std::memcmp(signature, kSignature, sizeof signature) != 0) {
        pReport->detail = ImageFileKindName(ImageFileKindOfContent(signature, got));
        return pReport->problem = ReadProblem::NotThisFormat;
    }
    const PngLibrary* loaded = Png(&pReport->detail);
    if (!loaded) {
        pReport->osError = ELIBACC;
        return pReport->problem = ReadProblem::CannotOpen;
    }
    const PngLibrary& lib = *loaded;

    auto state = std::make_unique<PngState>();
    state->report = pReport;
    png_structp png = lib.png_create_read_struct(PNG_LIBPNG_VER_STRING, state.get(), PngError, PngWarning);
    png_infop info = png ? lib.png_create_info_struct(png) : nullptr;
    if (!info) {
        lib.png_destroy_read_struct(&png, nullptr, nullptr);
        return pReport->problem = ReadProblem::TooMuchMemory;
    }
    state->info = info;
    // Only what is set before this point, or lives in *state, may be used
    // on the way back from a jump.
    if (setjmp(PngJumpBuffer(lib, png))) {
        lib.png_destroy_read_struct(&png, &info, nullptr);
        return pReport->problem;
    }
    // Chunks the picture does not need (text, profiles, gamma, background)
    // are passed over unread, since one may declare 2 GB that the library
    // would allocate and clear before finding it missing; what is read is
    // kept within 8 MiB a chunk. eXIf is read as an unknown chunk, the one
    // kind kept, and only the first of them: the library's own eXIf reader
    // allocates whatever length the chunk declares, and a file of a hundred
    // would otherwise hold them all.
    static constexpr png_byte kIgnored[] =
        "bKGD\0cHRM\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
        "sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
    lib.png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnored, sizeof kIgnored / 5);
    lib.png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    lib.png_set_keep_unknown_chunks(png, pSink->WantsOrientation() ? PNG_HANDLE_CHUNK_ALWAYS : PNG_HANDLE_CHUNK_NEVER,
                                    kExif, 1);
    lib.png_set_chunk_malloc_max(png, std::min<unsigned long long>(limits.maxMemory, kMaxChunkBytes));
    lib.png_set_chunk_cache_max(png, kChunkCache);
    // libpng's own limit of a million pixels a side is not ours: the
    // budgets decide.
    lib.png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    lib.png_init_io(png, file);
    lib.png_set_sig_bytes(png, sizeof signature);
    lib.png_read_info(png, info);
    state->readingInfo = false;
    // An eXIf chunk before the picture's data says how it was held; one
    // after it comes too late for rows already placed and is not read.
    png_unknown_chunkp chunks = nullptr;
    const int chunkCount = lib.png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < chunkCount; ++i)
        if (std::memcmp(chunks[i].name, kExif, 4) == 0) {
            if (state->firstExifDamaged || ReadExifOrientation(chunks[i].data, chunks[i].size, &pReport->orientation) ==
                                               ExifOrientationResult::Damaged)
                PngWarning(png, "damaged Exif block, its orientation ignored");
            break;
        }
    if (pReport->orientation != 1)
        pSink->SetOrientation(pReport->orientation);
    auto refuse = [&](ReadProblem problem, unsigned long long amount, unsigned long long limit) {
        pReport->amount = amount;
        pReport->limit = limit;
        lib.png_destroy_read_struct(&png, &info, nullptr);
        return pReport->problem = problem;
    };

    const png_uint_32 width = lib.png_get_image_width(png, info), height = lib.png_get_image_height(png, info);
    pReport->width = static_cast<int>(std::min<png_uint_32>(width, INT_MAX));
    pReport->height = static_cast<int>(std::min<png_uint_32>(height, INT_MAX));
    if (!AdmitPicture(limits, width, height, pReport))
        return refuse(pReport->problem, pReport->amount, pReport->limit);
    // Before the transformations are set up: libpng makes its rows then.
    const bool interlaced = lib.png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (!AdmitMemory(limits, PngMemory(width, height, lib.png_get_bit_depth(png, info), interlaced),
                     &state->reservation, pReport))
        return refuse(pReport->problem, pReport->amount, pReport->limit);

    // Every kind of PNG becomes 8-bit blue, green, red over white.
    lib.png_set_expand(png);
    lib.png_set_scale_16(png);
    lib.png_set_gray_to_rgb(png);
    png_color_16 white{};
    white.red = white.green = white.blue = white.gray = 255;
    lib.png_set_background_fixed(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, PNG_FP_1);
    lib.png_set_bgr(png);
    const int passes = lib.png_set_interlace_handling(png);
    lib.png_read_update_info(png, info);
    const size_t rowBytes = lib.png_get_rowbytes(png, info);
    if (rowBytes != 3ULL * width || interlaced != (passes > 1))
        lib.png_error(png, "unexpected row layout after the transformations");
    if (!pSink->Begin(static_cast<int>(width), static_cast<int>(height)))
        return refuse(ReadProblem::PictureTooLarge, 0, 0);

    // Rows are handed over as one piece from the reader's own row: the sink
    // then needs no row of the picture's width of its own.
    const int h = static_cast<int>(height);
    if (interlaced) {
        // Every pass touches rows all over the picture: it is decoded whole.
        state->picture.resize(rowBytes * height);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) {
                if (ReadAbandoned(limits, pReport))
                    return refuse(pReport->problem, 0, 0);
                lib.png_read_row(png, state->picture.data() + static_cast<size_t>(y) * rowBytes, nullptr);
            }
        for (int y = pSink->NextWantedRow(0); y < h; y = pSink->NextWantedRow(y + 1)) {
            pSink->RowPiece(y, 0, state->picture.data() + static_cast<size_t>(y) * rowBytes, static_cast<int>(width));
            pSink->RowDone(y);
        }
        // Given up while its rows were handed over, it says so as every reader does.
        if (ReadAbandoned(limits, pReport))
            return refuse(pReport->problem, 0, 0);
    } else {
        state->row.resize(rowBytes);
        for (int y = 0; y < h; ++y) {
            if (ReadAbandoned(limits, pReport))
                return refuse(pReport->problem, 0, 0);
            lib.png_read_row(png, state->row.data(), nullptr);
            if (pSink->NextWantedRow(y) == y) {
                pSink->RowPiece(y, 0, state->row.data(), static_cast<int>(width));
                pSink->RowDone(y);
            }
        }
    }
    // The chunks after the image are read and checked too.
    lib.png_read_end(png, nullptr);
    lib.png_destroy_read_struct(&png, &info, nullptr);
    return ReadProblem::None;
}

}  // namespace

ReadProblem StreamPngStream(FILE* pFile, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    ReadReport report;
    return DecodePng(pFile, pSink, limits, pReport ? pReport : &report);
}

ReadProblem StreamPngFile(CString strPath, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    ReadReport report;
    if (!pReport)
        pReport = &report;
    return DecodeNamedFile(strPath, pReport, [&](FILE* pFile) { return DecodePng(pFile, pSink, limits, pReport); });
}
