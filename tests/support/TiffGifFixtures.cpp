/*
 * Encodes small pictures through libtiff and giflib into a temporary file, then reads that file
 * back as bytes and deletes it. Pixels come from formulas over the position and the page or frame
 * number, so successive pages differ and a reader that picks the wrong one shows it. The empty
 * directories are added without either library, by patching offsets in the bytes of a finished
 * TIFF.
 */
#include "support/TiffGifFixtures.h"

#include <gif_lib.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// The writer must have closed the file first, or output still buffered would be missing; a file
// that cannot be opened gives an empty vector.
std::vector<uint8_t> TakeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::unlink(path.c_str());
    return bytes;
}

std::string TemporaryName()
{
    // mkstemp replaces the X's in place, so this must be a writable array, and creates the file,
    // which keeps the name taken until the encoder opens it.
    char name[] = "/tmp/nimaru-fixture-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0)
        ::close(fd);
    return name;
}

}  // namespace

std::vector<uint8_t> EncodeTiff(int nWidth, int nHeight, int nPages, bool bBilevelGroup4)
{
    const std::string path = TemporaryName();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    for (int page = 0; tiff && page < nPages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(nWidth));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(nHeight));
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(nHeight));
        std::vector<uint8_t> row;
        if (bBilevelGroup4) {
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            // Rounded up to whole bytes: a width of 10 takes (10 + 7) / 8 = 2.
            row.resize(size_t(nWidth + 7) / 8);
        } else {
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
            row.resize(3 * size_t(nWidth));
        }
        for (int y = 0; y < nHeight; ++y) {
            for (int x = 0; x < nWidth; ++x)
                if (bBilevelGroup4) {
                    // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1. Set bits are
                    // black under min-is-white.
                    if ((x + y + page) % 3 == 0)
                        row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                } else {
                    row[3 * size_t(x)] = uint8_t(x * 40 + page * 50);
                    row[3 * size_t(x) + 1] = uint8_t(y * 60);
                    row[3 * size_t(x) + 2] = uint8_t((x + y) * 20);
                }
            TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
            // Bilevel pixels are only ORed in, so bits left from this row would show up in the
            // next.
            std::fill(row.begin(), row.end(), 0);
        }
        // Ends this page's directory; the next page starts a fresh one, which is why every tag is
        // set again inside the loop.
        TIFFWriteDirectory(tiff);
    }
    if (tiff)
        TIFFClose(tiff);
    return TakeFile(path);
}

std::vector<uint8_t> EncodeGif(int nWidth, int nHeight, int nFrames)
{
    const std::string path = TemporaryName();
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return {};
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = GifColorType{GifByteType(i * 16), GifByteType(255 - i * 16), GifByteType(i * 5)};
    ColorMapObject* map = GifMakeMapObject(16, colours);
    EGifPutScreenDesc(gif, nWidth, nHeight, 4, 0, map);
    std::vector<GifPixelType> row(static_cast<size_t>(nWidth));
    for (int frame = 0; frame < nFrames; ++frame) {
        EGifPutImageDesc(gif, 0, 0, nWidth, nHeight, false, nullptr);
        for (int y = 0; y < nHeight; ++y) {
            for (int x = 0; x < nWidth; ++x)
                row[size_t(x)] = GifPixelType((x + y * 3 + frame) % 16);
            EGifPutLine(gif, row.data(), nWidth);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return TakeFile(path);
}

std::vector<uint8_t> WithEmptyPagesAfter(std::vector<uint8_t> file, int nPages)
{
    const auto at32 = [&](size_t at) {
        return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
               uint32_t(file[at + 3]) << 24;
    };
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Anything shorter than a TIFF header or not little-endian is returned unchanged.
    if (file.size() < 8 || file[0] != 'I')
        return file;
    // link is where the offset of the next directory is stored, first in the header at byte 4,
    // then behind each directory's 12-byte entries: one at 8 with 10 entries has it at 8 + 2 + 120
    // = 130.
    size_t link = 4;
    while (at32(link) != 0) {
        const uint32_t ifd = at32(link);
        link = ifd + 2 + 12 * (size_t(file[ifd]) | size_t(file[ifd + 1]) << 8);
    }
    // TIFF directories begin at even offsets, so an odd size gains one padding byte.
    file.resize((file.size() + 1) & ~size_t(1));
    put32(link, uint32_t(file.size()));
    for (int i = 0; i < nPages; ++i) {
        const size_t here = file.size();
        // An entry count of zero, then a next offset of zero, which ends the chain unless patched
        // below: a directory at 132 gets 138 written at 134.
        file.insert(file.end(), {0, 0, 0, 0, 0, 0});
        if (i + 1 < nPages)
            put32(here + 2, uint32_t(here + 6));
    }
    return file;
}
