/*
 * Builds 1-bit and 24-bit BMP files and checks written 1-bit ones. A 1-bit picture is assembled
 * whole in memory from a gray view and returned as bytes, while a 24-bit one goes straight from
 * the picture's own memory into a file that is committed last. Both take their headers from
 * MakeHeaders. The 1-bit writer and its check share MonoRowLength, so they agree on the padding.
 */
#include "imagefile/BmpFile.h"

#include "imagefile/MonoFile.h"
#include "platform/core/CReplacingFile.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "BMP headers are written as they lie in memory");

namespace {

constexpr WORD kBitmapType = 0x4D42;  // "BM"

// The two parts are written one by one: the file header is 14 bytes and the info header is aligned
// to 4, so the struct can hold padding that the format doesn't have.
struct BmpHeaders {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
};

BmpHeaders MakeHeaders(SIZE size, WORD bitCount, DWORD paletteBytes, DWORD imageBytes)
{
    // Fields left at zero count too: biClrUsed 0 stands for the full palette of the bit depth, two
    // entries at 1 bit.
    BmpHeaders h{};
    const DWORD offBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + paletteBytes;
    h.file.bfType = kBitmapType;
    h.file.bfSize = offBits + imageBytes;
    h.file.bfOffBits = offBits;
    h.info.biSize = sizeof(BITMAPINFOHEADER);
    h.info.biWidth = size.cx;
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

// A row of 1 bit a pixel, padded to 4 bytes.
size_t MonoRowLength(int width)
{
    // 33 pixels need 5 bytes, which pad to 8; 32 pixels need 4 and stay at 4.
    return (static_cast<size_t>(width + 7) / 8 + 3) / 4 * 4;
}

std::uint32_t Little32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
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
    const size_t rowLength = MonoRowLength(size.cx);
    const size_t imageBytes = rowLength * static_cast<size_t>(size.cy);
    const BmpHeaders headers = MakeHeaders(size, 1, 8, static_cast<DWORD>(imageBytes));
    // Index 0 is black and index 1 white, so a set bit is a light pixel.
    static constexpr BYTE kPalette[8] = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

    // The file is small (8 KiB for the working picture): it is assembled
    // whole and written at once.
    std::vector<BYTE> out;
    out.reserve(sizeof headers.file + sizeof headers.info + sizeof kPalette + imageBytes);
    AppendBytes(out, &headers.file, sizeof headers.file);
    AppendBytes(out, &headers.info, sizeof headers.info);
    AppendBytes(out, kPalette, sizeof kPalette);
    // The positive height in the header declares the bottom row first.
    for (int y = size.cy - 1; y >= 0; --y) {
        const size_t start = out.size();
        // The new row starts at zero, so black pixels and the padding need no writing.
        out.resize(start + rowLength, 0);
        BYTE* bits = out.data() + start;
        const BYTE* pixel = image.Line(y);
        // Pixel 10, for one, is bit 0x80 >> 2 = 0x20 of byte 1.
        for (int x = 0; x < size.cx; ++x, pixel += image.pixelStep)
            if (pixel[0] != 0)
                bits[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
    }
    return out;
}

bool IsWholeMonoBmp(const WrittenFile& file, const OutputSettings& settings)
{
    unsigned char h[62];
    const SIZE size = settings.size;
    const std::uint64_t rowsBytes =
        static_cast<std::uint64_t>(MonoRowLength(size.cx)) * static_cast<std::uint64_t>(size.cy);
    if (file.ReadAt(0, h, sizeof h) < sizeof h || h[0] != 'B' || h[1] != 'M')
        return false;
    const std::uint32_t fileSize = Little32(h + 2), offBits = Little32(h + 10), infoSize = Little32(h + 14);
    const auto width = static_cast<std::int32_t>(Little32(h + 18));
    const auto height = static_cast<std::int32_t>(Little32(h + 22));
    const unsigned planes = h[26] | h[27] << 8, bits = h[28] | h[29] << 8;
    const std::uint32_t compression = Little32(h + 30), imageSize = Little32(h + 34);
    // Headers and lengths are compared, not pixels. A top-down file (negative height), a longer
    // info header and an image size of 0 pass too. The sums are made in 64 bits, so a huge offset
    // can't wrap round to a small one.
    return fileSize == file.length && infoSize >= 40 && width == size.cx && (height == size.cy || height == -size.cy) &&
           planes == 1 && bits == 1 && compression == 0 && (imageSize == 0 || imageSize == rowsBytes) &&
           offBits >= 14 + static_cast<std::uint64_t>(infoSize) && offBits + rowsBytes <= file.length;
}

int SaveMonoBmpFile(const CImage* pImage, CString strPath, CFileException* pError)
{
    return SaveMonoFile(ImageFileKind::Bmp, pImage, strPath, pError);
}

// Returns -1 when there is no picture or the file doesn't open, and 0 after the commit. The
// picture must have 24 bits a pixel, since the header says so and the memory is copied
// unconverted.
int SaveBmpFile(const CImage* pImage, CString strPath, CFileException* pError)
{
    CReplacingFile file;
    if (!OpenFor(pImage, strPath, pError, &file))
        return -1;

    // The picture's memory is the file's pixel array: bottom row first, rows
    // padded to 4 bytes.
    const SIZE size = pImage->GetSize();
    const DWORD imageBytes = pImage->GetBitmapInfo().bmiHeader.biSizeImage;
    const BmpHeaders headers = MakeHeaders(size, 24, 0, imageBytes);
    BYTE head[sizeof headers.file + sizeof headers.info];
    std::memcpy(head, &headers.file, sizeof headers.file);
    std::memcpy(head + sizeof headers.file, &headers.info, sizeof headers.info);
    file.Write(head, sizeof head);
    // In bottom-up memory the last line has the lowest address, so one write from there covers all
    // the rows.
    file.Write(pImage->GetLinePtr(size.cy - 1), imageBytes);
    file.Commit();
    return 0;
}
