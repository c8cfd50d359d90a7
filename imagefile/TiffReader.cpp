#include "imagefile/TiffFile.h"

#include "imagefile/InputRule.h"

#include "imagefile/MemoryBudget.h"
#include "imagefile/TiffLibrary.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// The library's first complaint, in our words where a real file produces
// it: a strip or tile that lies past the end is a file cut short.
int TiffError(TIFF*, void* pUser, const char* pModule, const char* pFormat, va_list args)
{
    auto* report = *static_cast<ReadReport**>(pUser);
    if (report->problem == ReadProblem::None) {
        char text[512];
        std::vsnprintf(text, sizeof text, pFormat, args);
        // The memory limit, which the library was told, is ours to word.
        unsigned long long bytes = 0, limit = 0;
        const char* allocation = std::strstr(text, "Memory allocation of ");
        if (allocation && std::sscanf(allocation, "Memory allocation of %llu bytes is beyond the %llu byte limit",
                                      &bytes, &limit) == 2) {
            report->problem = ReadProblem::TooMuchMemory;
            report->amount = bytes;
            report->limit = limit;
            return 1;
        }
        report->problem = ReadProblem::Damaged;
        const bool cut = std::strstr(text, "Read error") || std::strstr(text, "Seek error") ||
                         std::strstr(text, "Cannot read") || std::strstr(text, "past end") ||
                         std::strstr(text, "beyond end");
        report->detail = cut ? "the data ends early" : (pModule ? std::string(pModule) + ": " : "") + text;
    }
    return 1;
}

int TiffWarning(TIFF*, void* pUser, const char*, const char* pFormat, va_list args)
{
    auto* report = *static_cast<ReadReport**>(pUser);
    // Tags the library does not know are no damage of the picture.
    if (std::strstr(pFormat, "Unknown field with tag") || std::strstr(pFormat, "unknown field"))
        return 1;
    if (report->warnings++ == 0) {
        char text[512];
        std::vsnprintf(text, sizeof text, pFormat, args);
        report->firstWarning = text;
    }
    return 1;
}

bool ReadAt(int fd, unsigned long long at, void* p, size_t n)
{
    ssize_t got;
    while ((got = ::pread(fd, p, n, static_cast<off_t>(at))) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(n);
}

// The chain of image directories, walked through their counts and links
// only, no further than kCountedPages: a damaged link, or one back to a
// directory already counted (a loop), ends the count.
PageCount CountDirectories(int fd)
{
    PageCount count{0, false};
    unsigned char head[16];
    if (!ReadAt(fd, 0, head, 8))
        return {1, false};
    const bool little = head[0] == 'I';
    const auto number = [little](const unsigned char* p, int bytes) {
        unsigned long long v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<unsigned long long>(p[little ? i : bytes - 1 - i]) << (8 * i);
        return v;
    };
    const bool big = number(head + 2, 2) == 43;
    if (big && !ReadAt(fd, 0, head, 16))
        return {1, false};
    const int word = big ? 8 : 4, countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
    unsigned long long at = big ? number(head + 8, 8) : number(head + 4, 4);
    unsigned char field[8];
    std::unordered_set<unsigned long long> visited;
    while (at != 0 && visited.insert(at).second) {
        if (!ReadAt(fd, at, field, static_cast<size_t>(countBytes)))
            break;
        if (count.pages == kCountedPages) {
            count.atLeast = true;
            break;
        }
        ++count.pages;
        const unsigned long long entries = number(field, countBytes);
        if (entries > (1ULL << 40) || !ReadAt(fd, at + countBytes + entries * entryBytes, field, word))
            break;
        at = number(field, word);
    }
    return {std::max(count.pages, 1), count.atLeast};
}

// Owns what the library gives: closed on every way out.
struct TiffHandles {
    const TiffLibrary* lib = nullptr;
    TIFFOpenOptions* options = nullptr;
    TIFF* tiff = nullptr;
    ReadReport* report = nullptr;  // where the library's complaints go: the page's being read
    unsigned long long fileBytes = 0;
    ~TiffHandles()
    {
        if (tiff)
            lib->TIFFClose(tiff);
        if (options)
            lib->TIFFOpenOptionsFree(options);
    }
};

// One page's reading of the library, ended on every way out.
struct RgbaImage {
    const TiffLibrary* lib = nullptr;
    TIFFRGBAImage image{};
    bool imageBegun = false;
    ~RgbaImage()
    {
        if (imageBegun)
            lib->TIFFRGBAImageEnd(&image);
    }
};

// One row of the library's packed pixels (red, green, blue, alpha in the
// low to the high byte, alpha already multiplied in) as blue, green, red
// over white.
void RowOverWhite(const uint32_t* pFrom, BYTE* pTo, int nPixels, bool bAlpha)
{
    if (!bAlpha) {
        // The most pages have none: a fax page's row is taken at a third of the cost.
        for (int x = 0; x < nPixels; ++x, pTo += 3) {
            const uint32_t p = pFrom[x];
            pTo[0] = static_cast<BYTE>(TIFFGetB(p));
            pTo[1] = static_cast<BYTE>(TIFFGetG(p));
            pTo[2] = static_cast<BYTE>(TIFFGetR(p));
        }
        return;
    }
    for (int x = 0; x < nPixels; ++x, pTo += 3) {
        const uint32_t p = pFrom[x];
        const unsigned white = 255 - TIFFGetA(p);
        pTo[0] = static_cast<BYTE>(std::min(255u, TIFFGetB(p) + white));
        pTo[1] = static_cast<BYTE>(std::min(255u, TIFFGetG(p) + white));
        pTo[2] = static_cast<BYTE>(std::min(255u, TIFFGetR(p) + white));
    }
}

// The pixels of every byte of samples, for rows of one sample of at most
// 8 bits (bilevel, gray, palette): each pixel there is the library's
// picture of its own bits alone, so one conversion of the 256 bytes by the
// library stands for the conversion of every row.
class CBytePixels {
public:
    static bool Fits(const TIFFRGBAImage& image)
    {
        const int bits = image.bitspersample;
        const bool eachByItself = image.photometric == PHOTOMETRIC_MINISWHITE ||
                                  image.photometric == PHOTOMETRIC_MINISBLACK ||
                                  image.photometric == PHOTOMETRIC_PALETTE;
        return eachByItself && image.samplesperpixel == 1 && image.alpha == 0 &&
               (bits == 1 || bits == 2 || bits == 4 || bits == 8);
    }
    // Made once, by the library's own conversion, for an image that Fits.
    void Make(TIFFRGBAImage* pImage)
    {
        m_perByte = 8 / pImage->bitspersample;
        unsigned char every[256];
        for (int b = 0; b < 256; ++b)
            every[b] = static_cast<unsigned char>(b);
        std::vector<uint32_t> packed(256 * static_cast<size_t>(m_perByte));
        const auto n = static_cast<uint32_t>(packed.size());
        pImage->put.contig(pImage, packed.data(), 0, 0, n, 1, 0, 0, every);
        m_pixels.resize(3 * packed.size());
        RowOverWhite(packed.data(), m_pixels.data(), static_cast<int>(n), false);
    }
    // nPixels pixels of a row of samples, blue, green, red.
    void Row(const unsigned char* pSamples, BYTE* pTo, int nPixels) const
    {
        switch (m_perByte) {
        case 8:
            return Copy<8>(pSamples, pTo, nPixels);
        case 4:
            return Copy<4>(pSamples, pTo, nPixels);
        case 2:
            return Copy<2>(pSamples, pTo, nPixels);
        default:
            return Copy<1>(pSamples, pTo, nPixels);
        }
    }
    // The most the table and its making take.
    static constexpr unsigned long long kMostBytes = 256ULL * 8 * (3 + 4);

private:
    template <int PerByte>
    void Copy(const unsigned char* pSamples, BYTE* pTo, int nPixels) const
    {
        constexpr size_t kEntry = 3 * PerByte;
        const int whole = nPixels / PerByte, rest = nPixels % PerByte;
        for (int i = 0; i < whole; ++i)
            std::memcpy(pTo + kEntry * i, &m_pixels[kEntry * pSamples[i]], kEntry);
        // A last byte only partly in the row gives its first pixels, as the library's does.
        if (rest > 0)
            std::memcpy(pTo + kEntry * whole, &m_pixels[kEntry * pSamples[whole]], 3 * static_cast<size_t>(rest));
    }

    int m_perByte = 0;
    std::vector<BYTE> m_pixels;  // 256 × m_perByte pixels
};

// The file opened by the library at its first page; fd is the library's
// from here, closed with it. bCount: the pages are counted into the report.
ReadProblem OpenTiff(int fd, bool bCount, const ReadLimits& limits, TiffHandles* pHandles, ReadReport* pReport)
{
    unsigned char head[4] = {};
    if (!ReadAt(fd, 0, head, sizeof head) || !HoldsTiff(head, sizeof head)) {
        ::close(fd);
        return pReport->problem = ReadProblem::NotThisFormat;
    }
    TiffHandles& h = *pHandles;
    h.report = pReport;
    h.lib = Tiff(&pReport->detail);
    if (!h.lib) {
        ::close(fd);
        pReport->osError = ELIBACC;
        return pReport->problem = ReadProblem::CannotOpen;
    }
    const TiffLibrary& lib = *h.lib;
    if (bCount)
        pReport->pages = CountDirectories(fd);
    struct stat st {};
    h.fileBytes = ::fstat(fd, &st) == 0 ? static_cast<unsigned long long>(st.st_size) : 0;

    h.options = lib.TIFFOpenOptionsAlloc();
    if (!h.options) {
        ::close(fd);
        return pReport->problem = ReadProblem::TooMuchMemory;
    }
    // No single allocation of the library beyond the memory limit: a
    // directory declaring a million strips is refused as it is read.
    lib.TIFFOpenOptionsSetMaxSingleMemAlloc(
        h.options, static_cast<tmsize_t>(std::min<unsigned long long>(limits.maxMemory, LLONG_MAX)));
    lib.TIFFOpenOptionsSetErrorHandlerExtR(h.options, TiffError, &h.report);
    lib.TIFFOpenOptionsSetWarningHandlerExtR(h.options, TiffWarning, &h.report);
    // Read, not mapped: a file cut short while mapped would end the process.
    h.tiff = lib.TIFFFdOpenExt(fd, "TIFF", "rm", h.options);
    if (!h.tiff) {
        ::close(fd);
        if (pReport->problem == ReadProblem::None)
            pReport->problem = ReadProblem::Damaged;
        return pReport->problem;
    }
    return ReadProblem::None;
}

// The open file's directory moved to the sink's page (from at, the one it
// stands on) and that page read.
ReadProblem DecodeTiffPage(TiffHandles* pHandles, int at, IRowSink* pSink, const ReadLimits& limits,
                           ReadReport* pReport)
{
    TiffHandles& h = *pHandles;
    h.report = pReport;
    const TiffLibrary& lib = *h.lib;
    const unsigned long long fileBytes = h.fileBytes;
    // The next page is the next directory of the chain; a page further on
    // is found through the directories' links only.
    const int page = pSink->WantedPage();
    // What the library said of the first page as it opened the file is that
    // page's, not this one's.
    if (page != at) {
        pReport->warnings = 0;
        pReport->firstWarning.clear();
    }
    if (page != at &&
        !(page == at + 1 ? lib.TIFFReadDirectory(h.tiff) : lib.TIFFSetDirectory(h.tiff, static_cast<tdir_t>(page)))) {
        if (pReport->problem == ReadProblem::None) {
            pReport->problem = ReadProblem::Damaged;
            pReport->detail = "a page is missing";
        }
        return pReport->problem;
    }
    if (pReport->problem != ReadProblem::None)
        return pReport->problem;

    uint32_t width = 0, height = 0;
    lib.TIFFGetField(h.tiff, TIFFTAG_IMAGEWIDTH, &width);
    lib.TIFFGetField(h.tiff, TIFFTAG_IMAGELENGTH, &height);
    pReport->width = static_cast<int>(std::min<uint32_t>(width, INT_MAX));
    pReport->height = static_cast<int>(std::min<uint32_t>(height, INT_MAX));
    if (!AdmitPicture(limits, width, height, pReport))
        return pReport->problem;

    // What the library's reading does not know, in its words ("Sorry, can
    // not handle image with PhotometricInterpretation=9").
    char why[1024] = "";
    const auto unknown = [&] {
        const std::string words = std::strncmp(why, "Sorry, ", 7) == 0 ? why + 7 : why;
        pReport->detail = "a layout libtiff cannot show (" + words + ")";
        return pReport->problem = ReadProblem::Unsupported;
    };
    if (!lib.TIFFRGBAImageOK(h.tiff, why))
        return unknown();
    RgbaImage rgba{&lib};
    TIFFRGBAImage& image = rgba.image;
    if (!lib.TIFFRGBAImageBegin(&image, h.tiff, 0, why))
        return pReport->problem == ReadProblem::None ? unknown() : pReport->problem;
    rgba.imageBegun = true;
    // The rows come as stored; the sink turns them upright as the
    // Orientation tag says, as it does a photo's Exif orientation.
    const int orientation = image.orientation;
    image.req_orientation = image.orientation;
    if (pSink->WantsOrientation() && orientation >= 2 && orientation <= 8) {
        pReport->orientation = orientation;
        pSink->SetOrientation(orientation);
    }

    // Strips of interleaved samples are decoded a row at a time, in order;
    // tiles, separate planes and vertically subsampled colour a band of
    // tiles or a strip at a time, each once.
    const bool tiled = lib.TIFFIsTiled(h.tiff) != 0;
    uint16_t subH = 1, subV = 1;
    if (image.photometric == PHOTOMETRIC_YCBCR)
        lib.TIFFGetFieldDefaulted(h.tiff, TIFFTAG_YCBCRSUBSAMPLING, &subH, &subV);
    const bool byRows = !tiled && image.isContig && subV <= 1;
    uint32_t band = 1;
    if (tiled)
        lib.TIFFGetField(h.tiff, TIFFTAG_TILELENGTH, &band);
    else if (!byRows)
        lib.TIFFGetFieldDefaulted(h.tiff, TIFFTAG_ROWSPERSTRIP, &band);
    band = std::clamp<uint32_t>(band, 1, height);
    const unsigned long long scanline = lib.TIFFScanlineSize64(h.tiff);
    const unsigned long long coded = tiled ? lib.TIFFTileSize64(h.tiff) : lib.TIFFStripSize64(h.tiff);
    // The library's raw strip or tile (no larger than the file), its
    // decoder's rows, and the reader's rows: packed pixels of the band and
    // one row for the sink; a band of tiles or strips also decodes one whole,
    // and rows of a few bits a pixel take the pixels of every byte.
    const bool byBytes = byRows && CBytePixels::Fits(image);
    const unsigned long long memory = std::min(coded, fileBytes) + 2 * scanline + 4ULL * width * band + 3ULL * width +
                                      (byRows ? 0 : coded) + (byBytes ? CBytePixels::kMostBytes : 0);
    CMemoryReservation reservation;
    if (!AdmitMemory(limits, memory, &reservation, pReport))
        return pReport->problem;
    if (!pSink->Begin(static_cast<int>(width), static_cast<int>(height)))
        return pReport->problem = ReadProblem::PictureTooLarge;

    std::vector<uint32_t> packed(static_cast<size_t>(width) * band);
    std::vector<BYTE> row(3 * static_cast<size_t>(width));
    const int w = static_cast<int>(width), fullHeight = static_cast<int>(height);
    const bool alpha = image.alpha != 0;
    if (byRows) {
        std::vector<unsigned char> samples(static_cast<size_t>(scanline));
        CBytePixels bytePixels;
        if (byBytes)
            bytePixels.Make(&image);
        for (int y = 0; y < fullHeight; ++y) {
            if (ReadAbandoned(limits, pReport))
                return pReport->problem;
            if (lib.TIFFReadScanline(h.tiff, samples.data(), static_cast<uint32_t>(y), 0) < 0 ||
                pReport->problem != ReadProblem::None)
                return pReport->problem == ReadProblem::None ? pReport->problem = ReadProblem::Damaged
                                                             : pReport->problem;
            if (pSink->NextWantedRow(y) != y)
                continue;
            if (byBytes) {
                bytePixels.Row(samples.data(), row.data(), w);
            } else {
                image.put.contig(&image, packed.data(), 0, static_cast<uint32_t>(y), width, 1, 0, 0, samples.data());
                RowOverWhite(packed.data(), row.data(), w, alpha);
            }
            pSink->RowPiece(y, 0, row.data(), w);
            pSink->RowDone(y);
        }
        return pReport->problem;
    }
    for (int top = 0; top < fullHeight; top += static_cast<int>(band)) {
        if (ReadAbandoned(limits, pReport))
            return pReport->problem;
        const int rows = std::min(static_cast<int>(band), fullHeight - top);
        if (pSink->NextWantedRow(top) >= top + rows)
            continue;
        image.row_offset = top;
        image.col_offset = 0;
        if (!lib.TIFFRGBAImageGet(&image, packed.data(), width, static_cast<uint32_t>(rows)) ||
            pReport->problem != ReadProblem::None)
            return pReport->problem == ReadProblem::None ? pReport->problem = ReadProblem::Damaged : pReport->problem;
        for (int y = pSink->NextWantedRow(top); y < top + rows; y = pSink->NextWantedRow(y + 1)) {
            RowOverWhite(packed.data() + static_cast<size_t>(y - top) * width, row.data(), w, alpha);
            pSink->RowPiece(y, 0, row.data(), w);
            pSink->RowDone(y);
        }
    }
    return pReport->problem;
}

}  // namespace

bool HoldsTiff(const unsigned char* pHead, size_t nLength)
{
    static constexpr unsigned char kSignatures[4][4] = {
        {'I', 'I', '*', 0}, {'M', 'M', 0, '*'}, {'I', 'I', '+', 0}, {'M', 'M', 0, '+'}};
    for (const auto& signature : kSignatures)
        if (nLength >= sizeof signature && std::memcmp(pHead, signature, sizeof signature) == 0)
            return true;
    return false;
}

ReadProblem StreamTiffFile(const CString& strPath, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    ReadReport report;
    if (!pReport)
        pReport = &report;
    const int fd = OpenInputFile(strPath, pReport);
    if (fd < 0)
        return pReport->problem;
    TiffHandles h;
    if (OpenTiff(fd, true, limits, &h, pReport) != ReadProblem::None)
        return pReport->problem;
    return DecodeTiffPage(&h, 0, pSink, limits, pReport);
}

namespace {

class CTiffPages : public IPageReader {
public:
    explicit CTiffPages(const CString& strPath) : m_path(strPath) {}
    ReadProblem ReadPage(IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport) override
    {
        // The run counted the pages as it planned them: they are not counted again.
        if (!m_h.tiff) {
            const int fd = OpenInputFile(m_path, pReport);
            if (fd < 0 || OpenTiff(fd, false, limits, &m_h, pReport) != ReadProblem::None)
                return pReport->problem;
        }
        const int page = pSink->WantedPage();
        const ReadProblem problem = DecodeTiffPage(&m_h, m_at, pSink, limits, pReport);
        m_at = page;
        m_h.report = &m_idle;
        return problem;
    }

private:
    CString m_path;
    ReadReport m_idle;  // what the library says between pages, and as it closes: before m_h, so it outlives it
    TiffHandles m_h;
    int m_at = 0;  // the directory the library stands on
};

}  // namespace

std::unique_ptr<IPageReader> OpenTiffPages(const CString& strPath)
{
    return std::make_unique<CTiffPages>(strPath);
}

PageCount CountTiffPages(const CString& strPath)
{
    ReadReport refused;
    const int fd = OpenInputFile(strPath, &refused);
    if (fd < 0)
        return {};
    const PageCount count = CountDirectories(fd);
    ::close(fd);
    return count;
}
