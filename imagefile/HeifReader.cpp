#include "imagefile/HeifFile.h"

#include "imagefile/FileNames.h"
#include "imagefile/HeifBoxes.h"
#include "imagefile/HeifLibrary.h"
#include "imagefile/MemoryBudget.h"
#include "imagefile/OverWhite.h"
#include "imagefile/ReadStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace {

// An ISO file's first box: its size, "ftyp", the major brand, a minor
// version, then the compatible brands up to the box's end.
constexpr size_t kHeadBytes = 64;
// libheif 1.15's default limit of a picture's side.
constexpr int kLibheifSide = 32768;

bool HasBrand(const unsigned char* pHead, size_t nLength, const char* pBrand)
{
    if (nLength < 16 || std::memcmp(pHead + 4, "ftyp", 4) != 0)
        return false;
    const size_t box = (size_t{pHead[0]} << 24) | (size_t{pHead[1]} << 16) | (size_t{pHead[2]} << 8) | pHead[3];
    if (std::memcmp(pHead + 8, pBrand, 4) == 0)
        return true;
    for (size_t at = 16; at + 4 <= std::min(box, nLength); at += 4)
        if (std::memcmp(pHead + at, pBrand, 4) == 0)
            return true;
    return false;
}

// What libheif allocates for a picture of this size, counted from the
// largest it can be before any of it is made: the codec's own picture and
// libheif's copy of it, three planes of the luma's depth in the worst case
// (4:4:4, two bytes a sample past 8 bits), a plane more for alpha; the
// picture the reader is handed, three or four bytes a pixel (an 8-bit
// picture's planes of red, green, blue and alpha; a deeper one's
// interleaved bytes); and the file's data, which libheif reads into memory
// before the codec gets it.
unsigned long long HeifMemory(unsigned long long width, unsigned long long height, int lumaBits, bool alpha,
                              unsigned long long fileBytes)
{
    const unsigned long long pixels = width * height;
    const unsigned long long sample = lumaBits > 8 ? 2 : 1;
    const unsigned long long planes = alpha ? 4 : 3;
    return pixels * (2 * planes * sample + (alpha ? 4 : 3)) + fileBytes + 3 * width + (4ULL << 20);
}

// libheif decodes up to four tiles at once.
constexpr unsigned long long kTilesAtOnce = 4;

// The tiles decoded beside the canvas they are copied into: each the
// codec's picture and libheif's copy of it, three planes of the luma's
// depth at most.
unsigned long long TileMemory(const HeifCanvas& canvas, int lumaBits)
{
    return std::min(canvas.tiles, kTilesAtOnce) * canvas.tileWidth * canvas.tileHeight * 2 * 3 * (lumaBits > 8 ? 2 : 1);
}

struct Source {
    FILE* file;
    long long size;
};

heif_reader FileReader()
{
    heif_reader reader{};
    reader.reader_api_version = 1;
    reader.get_position = [](void* s) -> int64_t { return ::ftello(static_cast<Source*>(s)->file); };
    reader.read = [](void* data, size_t size, void* s) -> int {
        return std::fread(data, 1, size, static_cast<Source*>(s)->file) == size ? 0 : -1;
    };
    reader.seek = [](int64_t position, void* s) -> int {
        return ::fseeko(static_cast<Source*>(s)->file, position, SEEK_SET);
    };
    reader.wait_for_file_size = [](int64_t target, void* s) {
        return target <= static_cast<Source*>(s)->size ? heif_reader_grow_status_size_reached
                                                       : heif_reader_grow_status_size_beyond_eof;
    };
    return reader;
}

// libheif's objects, released on every way out.
struct HeifObjects {
    const HeifLibrary& lib;
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;
    heif_decoding_options* options = nullptr;
    heif_image* image = nullptr;
    ~HeifObjects()
    {
        if (image)
            lib.heif_image_release(image);
        if (options)
            lib.heif_decoding_options_free(options);
        if (handle)
            lib.heif_image_handle_release(handle);
        if (context)
            lib.heif_context_free(context);
    }
};

// libheif's error in the reader's words. Data that ends early is said as
// libpng's "Not enough image data", which the messages already know; a
// picture whose codec libheif lacks names the decoder that is missing.
ReadProblem Refusal(const HeifLibrary& lib, const heif_error& error, bool bAv1, ReadReport* pReport)
{
    if (error.subcode == heif_suberror_Security_limit_exceeded) {
        pReport->detail = "sizes past libheif's limits (32768 pixels a side)";
        return pReport->problem = ReadProblem::Unsupported;
    }
    if (error.code == heif_error_Unsupported_feature && error.subcode == heif_suberror_Unsupported_codec) {
        if (bAv1 && !lib.heif_have_decoder_for_format(heif_compression_AV1))
            pReport->detail = "AV1 data, for which libheif has no decoder (its dav1d or libaom plugin)";
        else if (!bAv1 && !lib.heif_have_decoder_for_format(heif_compression_HEVC))
            pReport->detail = "HEVC data, for which libheif has no decoder (its libde265 plugin)";
        else
            pReport->detail = "data of a codec that libheif does not decode";
        return pReport->problem = ReadProblem::Unsupported;
    }
    if (error.code == heif_error_Unsupported_feature) {
        pReport->detail = error.subcode == heif_suberror_Unsupported_image_type
                              ? "a kind of picture libheif does not know"
                              : "features libheif does not know";
        return pReport->problem = ReadProblem::Unsupported;
    }
    pReport->detail = error.subcode == heif_suberror_End_of_data ? "Not enough image data"
                      : error.message                            ? error.message
                                                                 : "";
    return pReport->problem = ReadProblem::Damaged;
}

ReadProblem DecodeHeif(FILE* file, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    unsigned char head[kHeadBytes] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    if (!HoldsHeif(head, got) && !HoldsAvif(head, got)) {
        pReport->detail = ImageFileKindName(ImageFileKindOfContent(head, got));
        return pReport->problem = ReadProblem::NotThisFormat;
    }
    const bool av1 = HoldsAvif(head, got);
    const HeifLibrary* loaded = Heif(&pReport->detail);
    if (!loaded) {
        pReport->osError = ELIBACC;
        return pReport->problem = ReadProblem::CannotOpen;
    }
    const HeifLibrary& lib = *loaded;
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || ::fseeko(file, 0, SEEK_SET) != 0) {
        pReport->osError = errno ? errno : ESPIPE;
        return pReport->problem = ReadProblem::ReadFailed;
    }
    Source source{file, static_cast<long long>(st.st_size)};
    const heif_reader reader = FileReader();

    HeifObjects heif{lib};
    heif.context = lib.heif_context_alloc();
    if (!heif.context)
        return Refusal(lib, {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"}, av1,
                       pReport);
    // libheif's own limit of a side, as heif-convert has it, never raised:
    // a second line behind the canvas the reader admits (a 17 x 9 grid
    // declaring 4 GB, found by fuzzing, took it before the canvas was read).
    lib.heif_context_set_maximum_image_size_limit(heif.context, kLibheifSide);
    if (const heif_error e = lib.heif_context_read_from_reader(heif.context, &reader, &source, nullptr); e.code)
        return Refusal(lib, e, av1, pReport);
    if (const heif_error e = lib.heif_context_get_primary_image_handle(heif.context, &heif.handle); e.code)
        return Refusal(lib, e, av1, pReport);

    // The stored size: a rotation turns it, a crop makes it smaller. A grid
    // or an overlay is made at the canvas it declares, which the stored size
    // need not tell (a 17 x 9 grid declaring 20000 x 20000): the larger of
    // each side is admitted, and libheif's limit holds for the canvas too.
    const int storedWidth = lib.heif_image_handle_get_ispe_width(heif.handle);
    const int storedHeight = lib.heif_image_handle_get_ispe_height(heif.handle);
    const bool alpha = lib.heif_image_handle_has_alpha_channel(heif.handle) != 0;
    const HeifCanvas canvas = ReadHeifCanvas(file, static_cast<unsigned long long>(st.st_size));
    if (!AdmitCanvas(canvas, pReport))
        return pReport->problem;
    // The codec decodes a coded picture, and each tile, at the size its own
    // stream declares, which libheif does not hold to the stored size (an
    // HEVC stream of 4096 x 4096 stored as 64 x 64): the largest is admitted.
    for (const unsigned long long side :
         {canvas.width, canvas.height, canvas.codedWidth, canvas.codedHeight, canvas.tileWidth, canvas.tileHeight})
        if (side >= kLibheifSide)
            return Refusal(lib, {heif_error_Memory_allocation_error, heif_suberror_Security_limit_exceeded, ""}, av1,
                           pReport);
    const auto admittedWidth = std::max<unsigned long long>(
        {static_cast<unsigned long long>(std::max(storedWidth, 0)), canvas.width, canvas.codedWidth});
    const auto admittedHeight = std::max<unsigned long long>(
        {static_cast<unsigned long long>(std::max(storedHeight, 0)), canvas.height, canvas.codedHeight});
    pReport->width = static_cast<int>(admittedWidth);
    pReport->height = static_cast<int>(admittedHeight);
    CMemoryReservation reservation;
    if (!AdmitPicture(limits, static_cast<long long>(admittedWidth), static_cast<long long>(admittedHeight), pReport))
        return pReport->problem;
    if (canvas.tileWidth > 0 && canvas.tileHeight > 0) {
        pReport->width = static_cast<int>(canvas.tileWidth);
        pReport->height = static_cast<int>(canvas.tileHeight);
        if (!AdmitPicture(limits, static_cast<long long>(canvas.tileWidth), static_cast<long long>(canvas.tileHeight),
                          pReport))
            return pReport->problem;
        pReport->width = static_cast<int>(admittedWidth);
        pReport->height = static_cast<int>(admittedHeight);
    }
    // A picture of no known bit depth (of a kind libheif does not decode,
    // or made of others without their codec's settings) has nothing to
    // check its data against, and its decoding takes whatever size the data
    // says (3 GB for a 17 x 9 picture, found by fuzzing): refused, as
    // heif-convert refuses it.
    const int lumaBits = lib.heif_image_handle_get_luma_bits_per_pixel(heif.handle);
    if (lumaBits <= 0) {
        pReport->detail = "a picture of no known bit depth";
        return pReport->problem = ReadProblem::Unsupported;
    }
    if (!AdmitMemory(
            limits,
            HeifMemory(admittedWidth, admittedHeight, lumaBits, alpha, static_cast<unsigned long long>(st.st_size)) +
                canvas.dataBytes + TileMemory(canvas, lumaBits),
            &reservation, pReport))
        return pReport->problem;

    // The file's rotation, mirroring and crop are its orientation: applied
    // by libheif unless the picture is taken as stored. Its Exif block is
    // never read, so they are never applied twice.
    heif.options = lib.heif_decoding_options_alloc();
    if (!heif.options)
        return Refusal(lib, {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"}, av1,
                       pReport);
    heif.options->ignore_transformations = pSink->WantsOrientation() ? 0 : 1;
    if (ReadAbandoned(limits, pReport))
        return pReport->problem;
    // An 8-bit picture is asked for as planes of red, green and blue (and
    // alpha): libheif makes them on its way to interleaved bytes anyway,
    // and interleaving them a row at a time here keeps it from holding the
    // whole picture twice. Their bytes are the interleaved picture's.
    const bool planes = lumaBits == 8 && lib.heif_image_handle_get_chroma_bits_per_pixel(heif.handle) == 8;
    const heif_chroma chroma = planes  ? heif_chroma_444
                               : alpha ? heif_chroma_interleaved_RGBA
                                       : heif_chroma_interleaved_RGB;
    if (const heif_error e = lib.heif_decode_image(heif.handle, &heif.image, heif_colorspace_RGB, chroma, heif.options);
        e.code)
        return Refusal(lib, e, av1, pReport);
    // libheif's decode cannot be stopped once begun: its picture goes as
    // soon as it returns, before any conversion.
    if (ReadAbandoned(limits, pReport))
        return pReport->problem;
    const int samples = alpha ? 4 : 3;
    const heif_channel channels[] = {heif_channel_R, heif_channel_G, heif_channel_B, heif_channel_Alpha};
    const uint8_t* from[4] = {};
    int strides[4] = {};
    const int width = lib.heif_image_get_width(heif.image, planes ? heif_channel_R : heif_channel_interleaved);
    const int height = lib.heif_image_get_height(heif.image, planes ? heif_channel_R : heif_channel_interleaved);
    bool whole = width > 0 && height > 0;
    for (int c = 0; c < (planes ? samples : 1) && whole; ++c) {
        const heif_channel channel = planes ? channels[c] : heif_channel_interleaved;
        from[c] = lib.heif_image_get_plane_readonly(heif.image, channel, &strides[c]);
        whole = from[c] && lib.heif_image_get_width(heif.image, channel) == width &&
                lib.heif_image_get_height(heif.image, channel) == height &&
                lib.heif_image_get_bits_per_pixel(heif.image, channel) == (planes ? 8 : 8 * samples) &&
                strides[c] >= width * (planes ? 1 : samples);
    }
    if (!whole)
        return Refusal(lib, {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, "no decoded picture"}, av1,
                       pReport);
    pReport->width = width;
    pReport->height = height;
    if (!pSink->Begin(width, height))
        return pReport->problem = ReadProblem::PictureTooLarge;
    std::vector<BYTE> interleaved(planes ? static_cast<size_t>(samples) * static_cast<size_t>(width) : 0);
    std::vector<BYTE> row(3 * static_cast<size_t>(width));
    for (int y = pSink->NextWantedRow(0); y < height; y = pSink->NextWantedRow(y + 1)) {
        const BYTE* pixels = from[0] + static_cast<size_t>(y) * static_cast<size_t>(strides[0]);
        if (planes) {
            for (int c = 0; c < samples; ++c) {
                const BYTE* plane = from[c] + static_cast<size_t>(y) * static_cast<size_t>(strides[c]);
                for (int x = 0; x < width; ++x)
                    interleaved[static_cast<size_t>(samples) * x + c] = plane[x];
            }
            pixels = interleaved.data();
        }
        RowOverWhite(pixels, row.data(), width, alpha, true);
        pSink->RowPiece(y, 0, row.data(), width);
        pSink->RowDone(y);
    }
    // Given up while its rows were handed over, it says so as every reader does.
    return ReadAbandoned(limits, pReport) ? pReport->problem : ReadProblem::None;
}

}  // namespace

bool HoldsAvif(const unsigned char* pHead, size_t nLength)
{
    return HasBrand(pHead, nLength, "avif") || HasBrand(pHead, nLength, "avis");
}

bool HoldsHeif(const unsigned char* pHead, size_t nLength)
{
    if (HoldsAvif(pHead, nLength))
        return false;
    for (const char* brand : {"heic", "heix", "mif1", "msf1"})
        if (HasBrand(pHead, nLength, brand))
            return true;
    return false;
}

ReadProblem StreamHeifFile(const CString& strPath, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    ReadReport report;
    if (!pReport)
        pReport = &report;
    return DecodeNamedFile(strPath, pReport, [&](FILE* pFile) { return DecodeHeif(pFile, pSink, limits, pReport); });
}
