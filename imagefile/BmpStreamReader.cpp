// The converter's BMP reader: every BMP a user meets (1-, 2-, 4- and 8-bit
// palettes, RLE4 and RLE8, 16-, 24- and 32-bit with and without bit fields,
// OS/2 and v2 to v5 headers, top-down rows), row by row within the budgets.
// The dialog reads through it too (BmpReader.cpp).
#include "imagefile/BmpFile.h"

#include "imagefile/BmpCommon.h"

#include "imagefile/FileNames.h"
#include "imagefile/MemoryBudget.h"
#include "imagefile/Spool.h"
#include "platform/core/CFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr DWORD kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
constexpr size_t kHeadBytes = 14 + 124 + 16;  // the longest header and four masks after a short one

uint32_t Get16(const BYTE* p)
{
    return p[0] | (p[1] << 8);
}

uint32_t Get32(const BYTE* p)
{
    return Get16(p) | (Get16(p + 2) << 16);
}

// What the headers say, once they have been accepted.
struct BmpFormat {
    int width = 0, height = 0;
    bool topDown = false;
    int bitCount = 0;
    DWORD compression = BI_RGB;
    uint32_t masks[4] = {};  // red, green, blue, alpha: 16- and 32-bit pixels
    unsigned long long offBits = 0;
    unsigned long long imageSize = 0;  // biSizeImage, 0 when not given
    unsigned long long paletteAt = 0;
    int paletteEntries = 0;
    int paletteEntriesUsed = 0;  // those the header says the pixels use
    int paletteEntryBytes = 4;
    size_t pixelBytes = 0;  // of one stored row
    size_t rowLength = 0;   // with its padding
    bool Rle() const { return compression == kRle8 || compression == kRle4; }
};

const char* CompressionName(DWORD compression)
{
    switch (compression) {
    case 4:
        return "JPEG data inside";
    case 5:
        return "PNG data inside";
    default:
        return "compression";
    }
}

// The headers from the file's first bytes (up to kHeadBytes of them).
ReadProblem ParseBmpFormat(const BYTE* h, size_t n, BmpFormat* pFormat, ReadReport* pReport)
{
    if (n < 18 || h[0] != 'B' || h[1] != 'M')
        return RefuseBmp(pReport, ReadProblem::NotThisFormat, ImageFileKindName(ImageFileKindOfContent(h, n)));
    BmpFormat& f = *pFormat;
    f.offBits = Get32(h + 10);
    const uint32_t infoSize = Get32(h + 14);
    bool os2 = false;
    if (infoSize == 12) {
        // OS/2 1.x: sizes of 16 bits, palette entries of three bytes.
        if (n < 26)
            return RefuseBmp(pReport, ReadProblem::Damaged, "header cut short");
        f.width = static_cast<int>(Get16(h + 18));
        f.height = static_cast<int>(Get16(h + 20));
        f.bitCount = static_cast<int>(Get16(h + 24));
        f.paletteEntryBytes = 3;
        os2 = true;
    } else if (infoSize >= 16) {
        if (n < 14 + std::min<size_t>(infoSize, 40))
            return RefuseBmp(pReport, ReadProblem::Damaged, "header cut short");
        f.width = static_cast<int32_t>(Get32(h + 18));
        const int32_t height = static_cast<int32_t>(Get32(h + 22));
        if (height == INT_MIN)
            return RefuseBmp(pReport, ReadProblem::Damaged, "height out of range");
        f.topDown = height < 0;
        f.height = f.topDown ? -height : height;
        f.bitCount = static_cast<int>(Get16(h + 28));
        f.compression = infoSize >= 20 ? Get32(h + 30) : BI_RGB;
        f.imageSize = infoSize >= 24 ? Get32(h + 34) : 0;
        // OS/2 2.x headers (shorter than Windows' 40 bytes, or 64) number
        // their compressions otherwise; a longer header of unknown size is
        // read as Windows' first fields, as the dialog reads it.
        os2 = infoSize < 40 || infoSize == 64;
    } else {
        return RefuseBmp(pReport, ReadProblem::Damaged, std::to_string(infoSize) + "-byte header");
    }
    pReport->width = f.width;
    pReport->height = f.height;

    const int b = f.bitCount;
    const DWORD c = f.compression;
    // Other formats inside, and OS/2's own compressions, whatever the depth says.
    if (os2 && (c == 3 || c == 4))
        return RefuseBmp(pReport, ReadProblem::Unsupported,
                         c == 3 ? "Huffman compression" : "24-bit pixels in run-length data");
    if (c == 4 || c == 5)
        return RefuseBmp(pReport, ReadProblem::Unsupported, CompressionName(c));
    if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
        return RefuseBmp(pReport, ReadProblem::Unsupported, std::to_string(b) + "-bit pixels");
    const bool fields = !os2 && (c == kBitFields || c == kAlphaBitFields) && (b == 16 || b == 32);
    const bool rle = (c == kRle8 && b == 8) || (c == kRle4 && b == 4);
    if (c != BI_RGB && !fields && !rle)
        return RefuseBmp(pReport, ReadProblem::Unsupported,
                         c == kRle8 || c == kRle4 ? std::to_string(b) + "-bit pixels in run-length data"
                         : c == kBitFields || c == kAlphaBitFields ? std::to_string(b) + "-bit pixels in bit fields"
                                                                   : CompressionName(c));
    if (rle && f.topDown)
        return RefuseBmp(pReport, ReadProblem::Damaged, "top-down run-length data");

    // Bit fields follow a 40-byte header; longer headers hold them. Either
    // way they begin where a 40-byte header ends, so a header of 41 to 51
    // bytes, which holds only a part of them, has them there too.
    const size_t masksAt = 14 + 40;
    const int maskCount = c == kAlphaBitFields ? 4 : 3;
    if (fields) {
        // A v2 header holds three masks, v3 and later four.
        const int held = infoSize < 52 ? maskCount : infoSize >= 56 ? 4 : 3;
        if (n < masksAt + 4 * static_cast<size_t>(held))
            return RefuseBmp(pReport, ReadProblem::Damaged, "bit fields cut short");
        for (int i = 0; i < held; ++i)
            f.masks[i] = Get32(h + masksAt + 4 * i);
    } else if (b == 16) {
        f.masks[0] = 0x7C00, f.masks[1] = 0x03E0, f.masks[2] = 0x001F;
    } else if (b == 32) {
        f.masks[0] = 0xFF0000, f.masks[1] = 0xFF00, f.masks[2] = 0xFF;
    }
    f.paletteAt = 14ULL + infoSize + (infoSize == 40 && fields ? 4 * maskCount : 0);
    // A full palette is read, as the dialog reads one, whatever the header
    // says it uses: a file both read gives both the same pixels.
    if (b <= 8) {
        f.paletteEntries = 1 << b;
        const uint32_t used = !os2 && infoSize >= 36 ? Get32(h + 46) : 0;
        f.paletteEntriesUsed =
            used == 0 || used > static_cast<uint32_t>(f.paletteEntries) ? f.paletteEntries : static_cast<int>(used);
        // A palette shorter than the full one ends where the rows begin.
        if (f.offBits > f.paletteAt)
            f.paletteEntriesUsed = static_cast<int>(
                std::min<unsigned long long>(f.paletteEntriesUsed, (f.offBits - f.paletteAt) / f.paletteEntryBytes));
    }
    const unsigned long long pixelBytes = (static_cast<unsigned long long>(std::max(f.width, 0)) * b + 7) / 8;
    f.pixelBytes = static_cast<size_t>(pixelBytes);
    f.rowLength = static_cast<size_t>((pixelBytes + 3) / 4 * 4);
    return ReadProblem::None;
}

// The bytes a stream of this format needs, from where its rows begin.
unsigned long long RowBytesNeeded(const BmpFormat& f)
{
    if (f.width <= 0 || f.height <= 0)
        return 0;
    if (!f.Rle())
        return static_cast<unsigned long long>(f.rowLength) * (f.height - 1) + f.pixelBytes;
    // Run-length data that sets every pixel once takes at most two bytes a
    // pixel (runs of one), an end of line for each row and the end: a
    // larger size declared is not believed.
    const unsigned long long w = static_cast<unsigned long long>(f.width);
    const unsigned long long longest = static_cast<unsigned long long>(f.height) * (2 * w + 2) + 2;
    return f.imageSize > 0 ? std::min(f.imageSize, longest) : longest;
}

unsigned long long PaletteEnd(const BmpFormat& f, int nEntries)
{
    return f.paletteAt + static_cast<unsigned long long>(nEntries) * f.paletteEntryBytes;
}

SpoolPlan BmpSpoolPlan(const BYTE* pHead, size_t nHead, const ReadLimits& limits)
{
    SpoolPlan plan;
    plan.head.last = kHeadBytes + 1024;
    BmpFormat f;
    ReadReport ignored;
    if (ParseBmpFormat(pHead, nHead, &f, &ignored) != ReadProblem::None ||
        !AdmitPicture(limits, f.width, f.height, &ignored))
        return plan;
    // The headers and masks, the palette wherever it lies, and the rows: a
    // header that declares itself huge moves the palette, not the end of
    // what is kept.
    plan.head.last = kHeadBytes;
    plan.middle = {f.paletteAt, PaletteEnd(f, f.paletteEntries)};
    plan.tail = {f.offBits, f.offBits + RowBytesNeeded(f)};
    return plan;
}

// Palette entries as blue, green, red; missing entries are black.
std::vector<BYTE> ReadPalette(CFile& file, const BmpFormat& f)
{
    std::vector<BYTE> palette(3 * 256, 0);
    if (f.paletteEntries == 0)
        return palette;
    std::vector<BYTE> raw(static_cast<size_t>(f.paletteEntries) * f.paletteEntryBytes, 0);
    file.Seek(static_cast<LONGLONG>(f.paletteAt), CFile::begin);
    file.Read(raw.data(), static_cast<UINT>(raw.size()));
    for (int i = 0; i < f.paletteEntries; ++i)
        std::memcpy(&palette[3 * static_cast<size_t>(i)], &raw[static_cast<size_t>(i) * f.paletteEntryBytes], 3);
    return palette;
}

// A channel of bit fields scaled to 8 bits, rounded to nearest.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;
    explicit Channel(uint32_t m) : mask(m), shift(m ? std::countr_zero(m) : 0), max(m ? m >> shift : 0) {}
    unsigned Of(uint32_t v) const
    {
        // In 64 bits: a field of more than 24 bits times 255 overflows 32.
        return max ? static_cast<unsigned>((static_cast<uint64_t>((v & mask) >> shift) * 255 + max / 2) / max) : 0;
    }
    unsigned Raw(uint32_t v) const { return static_cast<unsigned>((v & mask) >> shift); }
};

// nPixels stored pixels from pRaw (starting at a byte boundary) as blue,
// green, red. Alpha, where the fields give it, is laid over white.
void DecodePixels(const BmpFormat& f, const std::vector<BYTE>& palette, const BYTE* pRaw, BYTE* pOut, int nPixels)
{
    const int b = f.bitCount;
    if (b <= 8) {
        for (int x = 0; x < nPixels; ++x, pOut += 3) {
            const int bit = x * b;
            const unsigned index = (pRaw[bit >> 3] >> (8 - b - (bit & 7))) & ((1u << b) - 1);
            std::memcpy(pOut, &palette[3 * index], 3);
        }
    } else if (b == 24) {
        std::memcpy(pOut, pRaw, 3 * static_cast<size_t>(nPixels));
    } else {
        const Channel red(f.masks[0]), green(f.masks[1]), blue(f.masks[2]), alpha(f.masks[3]);
        for (int x = 0; x < nPixels; ++x, pOut += 3) {
            const uint32_t v = b == 16 ? Get16(pRaw + 2 * x) : Get32(pRaw + 4 * x);
            unsigned rgb[3] = {blue.Of(v), green.Of(v), red.Of(v)};
            if (alpha.max) {
                const uint64_t a = alpha.Raw(v);
                for (unsigned& s : rgb)
                    s = static_cast<unsigned>((s * a + 255 * (alpha.max - a) + alpha.max / 2) / alpha.max);
            }
            pOut[0] = static_cast<BYTE>(rgb[0]);
            pOut[1] = static_cast<BYTE>(rgb[1]);
            pOut[2] = static_cast<BYTE>(rgb[2]);
        }
    }
}

ReadProblem StreamPlainRows(CFile& file, const BmpFormat& f, const std::vector<BYTE>& palette, IRowSink* pSink,
                            ReadReport* pReport)
{
    const int piece = std::min(f.width, kBmpPiecePixels);
    std::vector<BYTE> raw((static_cast<size_t>(piece) * f.bitCount + 7) / 8);
    std::vector<BYTE> pixels(3 * static_cast<size_t>(piece));
    for (int y = pSink->NextWantedRow(0); y < f.height; y = pSink->NextWantedRow(y + 1)) {
        const int stored = f.topDown ? y : f.height - 1 - y;
        file.Seek(static_cast<LONGLONG>(f.offBits + static_cast<unsigned long long>(f.rowLength) * stored),
                  CFile::begin);
        for (int x = 0; x < f.width; x += piece) {
            const int n = std::min(piece, f.width - x);
            if (!ReadFully(file, raw.data(), (static_cast<size_t>(n) * f.bitCount + 7) / 8))
                return RefuseBmp(pReport, ReadProblem::Damaged, kBmpCutShort);
            DecodePixels(f, palette, raw.data(), pixels.data(), n);
            pSink->RowPiece(y, x, pixels.data(), n);
        }
        pSink->RowDone(y);
    }
    return ReadProblem::None;
}

// Run-length data read front to back, a buffer at a time.
class ByteReader {
public:
    explicit ByteReader(CFile& file) : m_file(file) {}
    int Next()
    {
        if (m_at == m_size) {
            m_size = m_file.Read(m_buffer, sizeof m_buffer);
            m_at = 0;
            if (m_size == 0)
                return -1;
        }
        return m_buffer[m_at++];
    }

private:
    CFile& m_file;
    BYTE m_buffer[65536];
    UINT m_size = 0, m_at = 0;
};

// Rows come bottom first, as stored; pixels the codes leave out (a jump,
// an early end of line or of the picture) take palette entry 0, and data
// that ends early leaves the rest so, with a warning.
ReadProblem StreamRleRows(CFile& file, const BmpFormat& f, const std::vector<BYTE>& palette, IRowSink* pSink,
                          ReadReport* pReport)
{
    const bool four = f.compression == kRle4;
    std::vector<BYTE> indices(static_cast<size_t>(f.width), 0);
    std::vector<BYTE> pixels(3 * static_cast<size_t>(std::min(f.width, kBmpPiecePixels)));
    const auto reader = std::make_unique<ByteReader>(file);
    file.Seek(static_cast<LONGLONG>(f.offBits), CFile::begin);
    int row = 0;  // stored rows done
    size_t x = 0;
    // Only the columns written since the last row are cleared, so rows the
    // codes leave empty (a long jump, data ending early) cost nothing.
    size_t dirty = 0;
    const auto put = [&](unsigned index) {
        if (x < indices.size()) {
            indices[x] = static_cast<BYTE>(index);
            dirty = std::max(dirty, x + 1);
        }
        ++x;
    };
    const auto emit = [&](int y) {
        for (int from = 0; from < f.width; from += kBmpPiecePixels) {
            const int n = std::min(kBmpPiecePixels, f.width - from);
            BYTE* out = pixels.data();
            for (int i = 0; i < n; ++i, out += 3)
                std::memcpy(out, &palette[3 * static_cast<size_t>(indices[static_cast<size_t>(from + i)])], 3);
            pSink->RowPiece(y, from, pixels.data(), n);
        }
        pSink->RowDone(y);
    };
    const auto endRow = [&] {
        const int y = f.height - 1 - row;
        if (pSink->NextWantedRow(y) == y)
            emit(y);
        std::fill_n(indices.begin(), dirty, 0);
        dirty = 0;
        x = 0;
        ++row;
    };
    bool ended = false;
    while (row < f.height && !ended) {
        const int count = reader->Next(), code = reader->Next();
        if (count < 0 || code < 0) {
            if (++pReport->warnings == 1)
                pReport->firstWarning = "run-length data ends early";
            break;
        }
        if (count > 0) {
            // Pixels past the row's end are dropped without a step each.
            const int inside = static_cast<int>(std::min<size_t>(count, x < indices.size() ? indices.size() - x : 0));
            for (int i = 0; i < inside; ++i)
                put(four ? (i % 2 == 0 ? code >> 4 : code & 15) : static_cast<unsigned>(code));
            x += static_cast<size_t>(count - inside);
        } else if (code == 0) {
            endRow();
        } else if (code == 1) {
            ended = true;
        } else if (code == 2) {
            const int dx = reader->Next(), dy = reader->Next();
            if (dx < 0 || dy < 0)
                continue;  // found at the next read
            for (int i = 0; i < dy && row < f.height; ++i) {
                const size_t keep = x;
                endRow();
                x = keep;
            }
            x += static_cast<size_t>(dx);
        } else {
            // An absolute run of `code` pixels, padded to a 16-bit boundary.
            const int bytes = four ? (code + 1) / 2 : code;
            for (int i = 0; i < bytes; ++i) {
                const int v = reader->Next();
                if (v < 0)
                    break;
                put(four ? static_cast<unsigned>(v >> 4) : static_cast<unsigned>(v));
                if (four && 2 * i + 1 < code)
                    put(static_cast<unsigned>(v & 15));
            }
            if (bytes % 2 == 1)
                reader->Next();
        }
    }
    // The rows after the data's end hold entry 0; only the wanted ones are handed over.
    if (row < f.height)
        endRow();
    for (int y = pSink->NextWantedRow(0); y <= f.height - 1 - row && y < f.height; y = pSink->NextWantedRow(y + 1))
        emit(y);
    return ReadProblem::None;
}

ReadProblem ReadBmpFile(CFile& file, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    BYTE head[kHeadBytes] = {};
    const UINT got = file.Read(head, sizeof head);
    BmpFormat f;
    if (const ReadProblem problem = ParseBmpFormat(head, got, &f, pReport); problem != ReadProblem::None)
        return problem;
    if (!AdmitPicture(limits, f.width, f.height, pReport)) {
        // A picture without a pixel is asked for anyway: it fails at
        // creation, as CImage::Create does.
        if (pReport->problem == ReadProblem::NoPixels)
            pSink->Begin(f.width, f.height);
        return pReport->problem;
    }
    // Every pixel byte of every row must be in the file (the last row's
    // padding may be missing); run-length data may end early.
    if (!f.Rle() && f.width > 0 && f.height > 0 && f.offBits + RowBytesNeeded(f) > file.GetLength())
        return RefuseBmp(pReport, ReadProblem::Damaged, kBmpCutShort);
    // A palette the file ends inside is read as far as it goes, the rest
    // black, as the dialog reads it; as with run-length data that ends
    // early, the picture is given with a warning, not passed off as whole.
    if (f.width > 0 && f.height > 0 && PaletteEnd(f, f.paletteEntriesUsed) > file.GetLength() &&
        ++pReport->warnings == 1)
        pReport->firstWarning = "palette ends early; its missing colours are black";
    // Run-length rows are put together whole, one at a time; other rows
    // are read in pieces of a bounded size.
    CMemoryReservation reservation;
    const unsigned long long rowMemory = f.Rle() ? static_cast<unsigned long long>(std::max(f.width, 0)) : 0;
    if (!AdmitMemory(limits, rowMemory, &reservation, pReport))
        return pReport->problem;
    const std::vector<BYTE> palette = ReadPalette(file, f);
    if (!pSink->Begin(f.width, f.height))
        return RefuseBmp(pReport, ReadProblem::PictureTooLarge);
    return f.Rle() ? StreamRleRows(file, f, palette, pSink, pReport)
                   : StreamPlainRows(file, f, palette, pSink, pReport);
}

}  // namespace

ReadProblem StreamBmpFile(CString strPath, IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    ReadReport report;
    if (!pReport)
        pReport = &report;
    CFile file;
    if (const ReadProblem problem = OpenBmpForReading(file, strPath, pReport); problem != ReadProblem::None)
        return problem;
    // The file layer raises on a failed read or seek; a reader reports it.
    try {
        return ReadBmpFile(file, pSink, limits, pReport);
    } catch (CFileException* e) {
        pReport->osError = e->m_lOsError > 0 ? static_cast<int>(e->m_lOsError) : EIO;
        e->Delete();
        return pReport->problem = ReadProblem::ReadFailed;
    }
}

int SpoolBmpStream(int fdFrom, const void* pPrefix, size_t nPrefix, const ReadLimits& limits, ReadReport* pReport)
{
    const auto failed = [pReport](int error) {
        pReport->osError = error;
        pReport->problem = ReadProblem::ReadFailed;
        return -1;
    };
    BYTE head[kHeadBytes] = {};
    size_t got = std::min(nPrefix, sizeof head);
    if (got > 0)
        std::memcpy(head, pPrefix, got);
    // As much of the headers as the longest one and its masks take.
    while (got < sizeof head) {
        const ssize_t n = ::read(fdFrom, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno);
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    // The prefix may be longer than the header; what was read past it follows.
    std::vector<BYTE> known(head, head + got);
    if (nPrefix > got)
        known.insert(known.end(), static_cast<const BYTE*>(pPrefix) + got, static_cast<const BYTE*>(pPrefix) + nPrefix);
    const int fd = SpoolToTemporaryFile(fdFrom, known.data(), known.size(), BmpSpoolPlan(head, got, limits));
    return fd >= 0 ? fd : failed(errno);
}
