#include "imagefile/BmpFile.h"

#include "imagefile/BmpCommon.h"

#include "imagefile/FileNames.h"
#include "imagefile/PictureSink.h"
#include "imagefile/Spool.h"
#include "platform/core/CFile.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "BMP headers are read as they lie in the file");

namespace {

constexpr WORD kBitmapType = 0x4D42;  // "BM"

unsigned long long RowLength(unsigned long long pixelBytes)
{
    return (pixelBytes + 3) / 4 * 4;
}

// What the headers say about the rows, once they have been accepted.
struct BmpLayout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bytesPerPixel = 0;
    size_t pixelBytes = 0;  // of one row
    size_t rowLength = 0;   // with its padding
    DWORD offBits = 0;
    std::vector<BYTE> palette;  // 8-bit files: 256 entries of blue, green, red, reserved
};

const char* CompressionName(DWORD compression)
{
    switch (compression) {
    case 1:
        return "RLE8 compression";
    case 2:
        return "RLE4 compression";
    case 3:
    case 6:
        return "bit-field pixels";
    case 4:
        return "JPEG data inside";
    case 5:
        return "PNG data inside";
    default:
        return "compression";
    }
}

// Reads and checks the headers (and the palette). 0 when the rows can be
// read; -1 for a file that is not an uncompressed 8- or 24-bit BMP, or that
// is shorter than the rows its header declares, with the reason in *pReport.
int ReadBmpLayout(CFile& file, BmpLayout* pLayout, ReadReport* pReport)
{
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    const UINT fileHeaderBytes = file.Read(&fh, sizeof fh);
    if (fileHeaderBytes != sizeof fh || fh.bfType != kBitmapType) {
        const auto* head = reinterpret_cast<const unsigned char*>(&fh);
        return RefuseBmp(pReport, ReadProblem::NotThisFormat,
                         ImageFileKindName(ImageFileKindOfContent(head, fileHeaderBytes)));
    }
    const UINT headerBytes = file.Read(&ih, sizeof ih);
    if (headerBytes >= sizeof(DWORD) && ih.biSize == 12)
        return RefuseBmp(pReport, ReadProblem::Unsupported, "an OS/2 header");
    if (headerBytes != sizeof ih)
        return RefuseBmp(pReport, ReadProblem::Damaged, "header cut short");
    if (ih.biSize < sizeof ih)
        return RefuseBmp(pReport, ReadProblem::Damaged, "header too short");
    pReport->width = ih.biWidth;
    pReport->height = ih.biHeight == INT_MIN ? INT_MAX : ih.biHeight < 0 ? -ih.biHeight : ih.biHeight;
    if (ih.biBitCount != 8 && ih.biBitCount != 24)
        return RefuseBmp(pReport, ReadProblem::Unsupported, std::to_string(ih.biBitCount) + "-bit pixels");
    // Run-length encoded or bit-field data read as plain rows would be a wrong picture.
    if (ih.biCompression != BI_RGB)
        return RefuseBmp(pReport, ReadProblem::Unsupported, CompressionName(ih.biCompression));
    // A negative height stores the rows top-down.
    if (ih.biHeight == INT_MIN)
        return RefuseBmp(pReport, ReadProblem::Damaged, "height out of range");
    BmpLayout& l = *pLayout;
    l.topDown = ih.biHeight < 0;
    l.width = ih.biWidth;
    l.height = l.topDown ? -ih.biHeight : ih.biHeight;
    l.offBits = fh.bfOffBits;
    l.bytesPerPixel = ih.biBitCount / 8;

    // The palette follows the info header, whatever its length; entries past
    // the end of the file stay black.
    if (ih.biBitCount == 8) {
        l.palette.assign(1024, 0);
        file.Seek(14 + static_cast<LONGLONG>(ih.biSize), CFile::begin);
        file.Read(l.palette.data(), 1024);
    }

    // Every pixel byte of every row must be in the file (the last row's
    // padding may be missing); decided before any picture is made.
    const unsigned long long pixelBytes =
        static_cast<unsigned long long>(l.width > 0 ? l.width : 0) * static_cast<unsigned>(l.bytesPerPixel);
    if (l.width > 0 && l.height > 0) {
        using u128 = unsigned __int128;
        const u128 needed = u128(fh.bfOffBits) + u128(RowLength(pixelBytes)) * u128(l.height - 1) + pixelBytes;
        if (needed > file.GetLength())
            return RefuseBmp(pReport, ReadProblem::Damaged, kBmpCutShort);
    }
    l.pixelBytes = static_cast<size_t>(pixelBytes);
    l.rowLength = static_cast<size_t>(RowLength(pixelBytes));
    return 0;
}

// The checks made before a picture is asked for.
int OpenBmp(CFile& file, const CString& strPath, const ReadLimits& limits, BmpLayout* pLayout, ReadReport* pReport)
{
    if (OpenBmpForReading(file, strPath, limits, pReport) != 0)
        return -1;
    if (ReadBmpLayout(file, pLayout, pReport) != 0)
        return -1;
    const unsigned long long pixels =
        static_cast<unsigned long long>(std::max(pLayout->width, 0)) * static_cast<unsigned>(pLayout->height);
    if (pixels > limits.maxPixels) {
        pReport->amount = pixels;
        pReport->limit = limits.maxPixels;
        return RefuseBmp(pReport, ReadProblem::TooManyPixels);
    }
    return 0;
}

void ExpandPalette(const BYTE* pIndices, const BYTE* pPalette, BYTE* pDest, int nWidth)
{
    for (int x = 0; x < nWidth; ++x, pDest += 3) {
        const BYTE* entry = pPalette + 4 * pIndices[x];
        pDest[0] = entry[0];
        pDest[1] = entry[1];
        pDest[2] = entry[2];
    }
}

// A 24-bit file row has the layout of a picture row, and a bottom-up file's
// rows lie in the picture's own order, so they are read in place. The last
// row's padding need not be in the file.
bool Read24BitRows(CFile& file, const BmpLayout& l, CImage* pImage)
{
    if (l.topDown) {
        for (int y = 0; y < l.height; ++y)
            if (!ReadFully(file, pImage->GetLinePtr(y), y + 1 < l.height ? l.rowLength : l.pixelBytes))
                return false;
    } else if (!ReadFully(file, pImage->GetBits(), l.rowLength * (l.height - 1) + l.pixelBytes)) {
        return false;
    }
    // The file's padding bytes are not pixels; the picture keeps its zeros.
    if (l.rowLength > l.pixelBytes)
        for (int y = 0; y < l.height; ++y)
            std::memset(pImage->GetLinePtr(y) + l.pixelBytes, 0, l.rowLength - l.pixelBytes);
    return true;
}

bool Read8BitRows(CFile& file, const BmpLayout& l, CImage* pImage)
{
    std::vector<BYTE> indices(std::min<size_t>(l.rowLength, kBmpPiecePixels));
    for (int i = 0; i < l.height; ++i) {
        BYTE* dest = pImage->GetLinePtr(l.topDown ? i : l.height - 1 - i);
        const size_t stored = i + 1 < l.height ? l.rowLength : l.pixelBytes;
        for (size_t x = 0; x < stored; x += indices.size()) {
            const size_t n = std::min(indices.size(), stored - x);
            if (!ReadFully(file, indices.data(), n))
                return false;
            if (x < static_cast<size_t>(l.width))
                ExpandPalette(indices.data(), l.palette.data(), dest + 3 * x,
                              static_cast<int>(std::min(n, static_cast<size_t>(l.width) - x)));
        }
    }
    return true;
}

}  // namespace

int LoadBmpFile(CImage* pImage, CString strPath)
{
    CFile file;
    BmpLayout layout;
    ReadReport report;
    if (OpenBmp(file, strPath, ReadLimits{}, &layout, &report) != 0)
        return -1;
    if (pImage->Create(layout.width, layout.height) != 0)
        return -1;
    file.Seek(layout.offBits, CFile::begin);
    return (layout.bytesPerPixel == 3 ? Read24BitRows(file, layout, pImage) : Read8BitRows(file, layout, pImage)) ? 0
                                                                                                                  : -1;
}
