#include "imagefile/BmpFile.h"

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

// Whether the file holds every pixel byte of every row that the header
// declares; the padding after the last row's pixels may be missing.
bool RowsFit(const BITMAPFILEHEADER& fh, unsigned long long rowPixelBytes, unsigned long long height,
             unsigned long long fileLength)
{
    using u128 = unsigned __int128;
    const u128 needed = u128(fh.bfOffBits) + u128(RowLength(rowPixelBytes)) * (height - 1) + rowPixelBytes;
    return needed <= fileLength;
}

// Reads exactly nCount bytes unless the file ends first; the rest is zeroed.
void ReadFully(CFile& file, BYTE* pDest, size_t nCount)
{
    const UINT got = file.Read(pDest, static_cast<UINT>(nCount));
    if (got < nCount)
        std::memset(pDest + got, 0, nCount - got);
}

// A 24-bit file row has the layout of a picture row, and a bottom-up file's
// rows lie in the picture's own order, so they are read in place.
void Read24BitRows(CFile& file, CImage* pImage, size_t rowLength, size_t pixelBytes, bool topDown)
{
    const int height = pImage->GetSize().cy;
    if (topDown) {
        for (int y = 0; y < height; ++y)
            ReadFully(file, pImage->GetLinePtr(y), y + 1 < height ? rowLength : pixelBytes);
    } else {
        ReadFully(file, pImage->GetBits(), rowLength * (height - 1) + pixelBytes);
    }
    // The file's padding bytes are not pixels; the picture keeps its zeros.
    if (rowLength > pixelBytes)
        for (int y = 0; y < height; ++y)
            std::memset(pImage->GetLinePtr(y) + pixelBytes, 0, rowLength - pixelBytes);
}

void Read8BitRows(CFile& file, CImage* pImage, size_t rowLength, const BYTE* pPalette, bool topDown)
{
    const SIZE size = pImage->GetSize();
    std::vector<BYTE> row(rowLength);
    for (int i = 0; i < size.cy; ++i) {
        ReadFully(file, row.data(), rowLength);
        BYTE* dest = pImage->GetLinePtr(topDown ? i : size.cy - 1 - i);
        for (int x = 0; x < size.cx; ++x, dest += 3) {
            const BYTE* entry = pPalette + 4 * row[x];
            dest[0] = entry[0];
            dest[1] = entry[1];
            dest[2] = entry[2];
        }
    }
}

}  // namespace

int LoadBmpFile(CImage* pImage, CString strPath)
{
    CFile file;
    if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite))
        return -1;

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
    const bool topDown = ih.biHeight < 0;
    const int width = ih.biWidth;
    const int height = topDown ? -ih.biHeight : ih.biHeight;

    // The palette follows the info header, whatever its length; entries past
    // the end of the file stay black.
    std::vector<BYTE> palette;
    if (ih.biBitCount == 8) {
        palette.assign(1024, 0);
        file.Seek(14 + static_cast<LONGLONG>(ih.biSize), CFile::begin);
        file.Read(palette.data(), 1024);
    }

    const int bytesPerPixel = ih.biBitCount / 8;
    const unsigned long long pixelBytes = static_cast<unsigned long long>(width > 0 ? width : 0) * bytesPerPixel;
    if (width > 0 && height > 0 && !RowsFit(fh, pixelBytes, height, file.GetLength()))
        return -1;

    if (pImage->Create(width, height) != 0)
        return -1;

    const size_t rowLength = RowLength(pixelBytes);
    file.Seek(fh.bfOffBits, CFile::begin);
    if (bytesPerPixel == 3)
        Read24BitRows(file, pImage, rowLength, pixelBytes, topDown);
    else
        Read8BitRows(file, pImage, rowLength, palette.data(), topDown);
    return 0;
}
