#include "imagefile/BmpFile.h"

#include "imagefile/PictureSink.h"
#include "platform/core/CFile.h"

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

// Reads and checks the headers (and the palette). 0 when the rows can be
// read; -1 for a file that is not an uncompressed 8- or 24-bit BMP, or that
// is shorter than the rows its header declares.
int ReadBmpLayout(CFile& file, BmpLayout* pLayout)
{
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    if (file.Read(&fh, sizeof fh) != sizeof fh || fh.bfType != kBitmapType)
        return -1;
    if (file.Read(&ih, sizeof ih) != sizeof ih || ih.biSize < sizeof ih)
        return -1;
    if (ih.biBitCount != 8 && ih.biBitCount != 24)
        return -1;
    // Run-length encoded or bit-field data read as plain rows would be a wrong picture.
    if (ih.biCompression != BI_RGB)
        return -1;
    // A negative height stores the rows top-down.
    if (ih.biHeight == INT_MIN)
        return -1;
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
            return -1;
    }
    l.pixelBytes = static_cast<size_t>(pixelBytes);
    l.rowLength = static_cast<size_t>(RowLength(pixelBytes));
    return 0;
}

// Reads exactly nCount bytes unless the file ends first; the rest is zeroed.
void ReadFully(CFile& file, BYTE* pDest, size_t nCount)
{
    const UINT got = file.Read(pDest, static_cast<UINT>(nCount));
    if (got < nCount)
        std::memset(pDest + got, 0, nCount - got);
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
// rows lie in the picture's own order, so they are read in place.
void Read24BitRows(CFile& file, const BmpLayout& l, CImage* pImage)
{
    if (l.topDown) {
        for (int y = 0; y < l.height; ++y)
            ReadFully(file, pImage->GetLinePtr(y), y + 1 < l.height ? l.rowLength : l.pixelBytes);
    } else {
        ReadFully(file, pImage->GetBits(), l.rowLength * (l.height - 1) + l.pixelBytes);
    }
    // The file's padding bytes are not pixels; the picture keeps its zeros.
    if (l.rowLength > l.pixelBytes)
        for (int y = 0; y < l.height; ++y)
            std::memset(pImage->GetLinePtr(y) + l.pixelBytes, 0, l.rowLength - l.pixelBytes);
}

void Read8BitRows(CFile& file, const BmpLayout& l, CImage* pImage)
{
    std::vector<BYTE> row(l.rowLength);
    for (int i = 0; i < l.height; ++i) {
        ReadFully(file, row.data(), l.rowLength);
        ExpandPalette(row.data(), l.palette.data(), pImage->GetLinePtr(l.topDown ? i : l.height - 1 - i), l.width);
    }
}

}  // namespace

int LoadBmpFile(CImage* pImage, CString strPath)
{
    CFile file;
    if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite))
        return -1;
    BmpLayout layout;
    if (ReadBmpLayout(file, &layout) != 0)
        return -1;
    if (pImage->Create(layout.width, layout.height) != 0)
        return -1;
    file.Seek(layout.offBits, CFile::begin);
    if (layout.bytesPerPixel == 3)
        Read24BitRows(file, layout, pImage);
    else
        Read8BitRows(file, layout, pImage);
    return 0;
}

int StreamBmpFile(CString strPath, IRowSink* pSink)
{
    CFile file;
    if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite))
        return -1;
    BmpLayout l;
    if (ReadBmpLayout(file, &l) != 0)
        return -1;
    if (!pSink->Begin(l.width, l.height))
        return -1;
    // Only the wanted rows are read, each from where it lies in the file.
    std::vector<BYTE> row(l.rowLength);
    for (int y = pSink->NextWantedRow(0); y < l.height; y = pSink->NextWantedRow(y + 1)) {
        const int stored = l.topDown ? y : l.height - 1 - y;
        file.Seek(static_cast<LONGLONG>(l.offBits) + static_cast<LONGLONG>(l.rowLength) * stored, CFile::begin);
        BYTE* dest = pSink->RowBuffer(y);
        if (l.bytesPerPixel == 3) {
            ReadFully(file, dest, l.pixelBytes);
        } else {
            ReadFully(file, row.data(), l.pixelBytes);
            ExpandPalette(row.data(), l.palette.data(), dest, l.width);
        }
        pSink->RowDone(y);
    }
    return 0;
}
