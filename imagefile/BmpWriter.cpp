/*
 * Builds uncompressed BMP files at two depths: 1 bit a pixel from a gray view and 24 bits from a
 * picture's own memory. Both take their headers from MakeHeaders, which works out the offsets and
 * sizes from the palette and pixel byte counts it is given. The mono file is assembled in memory
 * first, so its bytes can be had without touching a disk; the 24-bit one is written as headers and
 * then one block of pixels. The two save functions open through OpenFor, write, then call Commit,
 * and return -1 when the picture is missing or the open fails.
 */
#include "imagefile/BmpFile.h"

#include "platform/core/CReplacingFile.h"

#include <bit>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "BMP headers are written as they lie in memory");

namespace {

// Stored low byte first, 0x42 is 'B' and 0x4D is 'M', so the file starts with the letters in
// reading order.
constexpr WORD kBitmapType = 0x4D42;  // "BM"

// The two members are copied out one at a time, since alignment may leave padding between them
// that must not reach the file.
struct BmpHeaders {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
};

BmpHeaders MakeHeaders(SIZE size, WORD bitCount, DWORD paletteBytes, DWORD imageBytes)
{
    // The zeroed fields matter: a biClrUsed of 0 stands for the full palette of the depth, two
    // entries at 1 bit.
    BmpHeaders h{};
    // The palette lies between headers and pixels: 14 + 40 + 8 = 62 for the mono file, 54 for the
    // 24-bit one.
    const DWORD offBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + paletteBytes;
    h.file.bfType = kBitmapType;
    h.file.bfSize = offBits + imageBytes;
    h.file.bfOffBits = offBits;
    h.info.biSize = sizeof(BITMAPINFOHEADER);
    h.info.biWidth = size.cx;
    // A positive height declares the bottom row first, the order in which both writers supply
    // their rows.
    h.info.biHeight = size.cy;
    h.info.biPlanes = 1;
    h.info.biBitCount = bitCount;
    h.info.biCompression = BI_RGB;
    h.info.biSizeImage = imageBytes;
    return h;
}

void AppendBytes(std::vector<BYTE>& out, const void* p, size_t n)
{
    const auto* b = static_cast<const BYTE*>(p);
    out.insert(out.end(), b, b + n);
}

// Nothing is created for an empty picture: no row could be read from it.
bool OpenFor(const CImage* pImage, const CString& strPath, CFileException* pError, CReplacingFile* pFile)
{
    return pImage && pImage->IsCreated() &&
           pFile->Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, pError);
}

}  // namespace

std::vector<BYTE> MonoBmpFileBytes(const CImage* pImage)
{
    return pImage ? MonoBmpFileBytes(GrayViewOf(*pImage)) : std::vector<BYTE>{};
}

std::vector<BYTE> MonoBmpFileBytes(const GrayView& image)
{
    if (image.IsEmpty())
        return {};
    const SIZE size = image.size;
    // Bits are rounded up to bytes, then bytes to a multiple of 4: 33 pixels take 5 bytes and so
    // an 8-byte row.
    const size_t rowLength = (static_cast<size_t>(size.cx + 7) / 8 + 3) / 4 * 4;
    const size_t imageBytes = rowLength * static_cast<size_t>(size.cy);
    const BmpHeaders headers = MakeHeaders(size, 1, 8, static_cast<DWORD>(imageBytes));
    // Entry 0 is black and entry 1 white, so a set bit below is a white pixel.
    static constexpr BYTE kPalette[8] = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

    // The file is small (8 KiB for the working picture): it is assembled
    // whole and written at once.
    std::vector<BYTE> out;
    out.reserve(sizeof headers.file + sizeof headers.info + sizeof kPalette + imageBytes);
    AppendBytes(out, &headers.file, sizeof headers.file);
    AppendBytes(out, &headers.info, sizeof headers.info);
    AppendBytes(out, kPalette, sizeof kPalette);
    for (int y = size.cy - 1; y >= 0; --y) {
        const size_t start = out.size();
        // The zero fill makes the whole row black and clears its padding; the loop then sets only
        // the white pixels. The row pointer is taken after this call because a resize may move the
        // buffer.
        out.resize(start + rowLength, 0);
        BYTE* bits = out.data() + start;
        const BYTE* pixel = image.Line(y);
        // Only the first byte of a pixel is tested. Pixel 10 goes to byte 1 with mask 0x80 >> 2,
        // which is 0x20.
        for (int x = 0; x < size.cx; ++x, pixel += image.pixelStep)
            if (pixel[0] != 0)
                bits[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
    }
    return out;
}

int SaveMonoBmpFile(const CImage* pImage, CString strPath, CFileException* pError)
{
    CReplacingFile file;
    if (!OpenFor(pImage, strPath, pError, &file))
        return -1;
    const std::vector<BYTE> out = MonoBmpFileBytes(pImage);
    file.Write(out.data(), static_cast<UINT>(out.size()));
    file.Commit();
    return 0;
}

int SaveBmpFile(const CImage* pImage, CString strPath, CFileException* pError)
{
    CReplacingFile file;
    if (!OpenFor(pImage, strPath, pError, &file))
        return -1;

    // The picture's memory is the file's pixel array: bottom row first, rows
    // padded to 4 bytes.
    const SIZE size = pImage->GetSize();
    // This one count goes into the headers and is also the length of the pixel write, so the two
    // cannot disagree.
    const DWORD imageBytes = pImage->GetBitmapInfo().bmiHeader.biSizeImage;
    const BmpHeaders headers = MakeHeaders(size, 24, 0, imageBytes);
    BYTE head[sizeof headers.file + sizeof headers.info];
    std::memcpy(head, &headers.file, sizeof headers.file);
    std::memcpy(head + sizeof headers.file, &headers.info, sizeof headers.info);
    file.Write(head, sizeof head);
    file.Write(pImage->GetLinePtr(size.cy - 1), imageBytes);
    file.Commit();
    return 0;
}
