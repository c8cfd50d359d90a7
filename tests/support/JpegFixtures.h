// Small JPEG files made with libjpeg itself, and a reference decode with the
// library's defaults to compare the reader against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct JpegShape {
    int width = 16;
    int height = 16;
    int components = 3;  // 1 gray, 2 unknown, 3 RGB, 4 CMYK
    bool progressive = false;
    int quality = 90;
    int hSamp = 2;  // luma sampling factors of a colour file (2, 2: 4:2:0)
    int vSamp = 2;
    bool arithmetic = false;  // arithmetic coding instead of Huffman
    enum Content { Pattern, White, Noise, Flat } content = Pattern;
    uint8_t flat[4] = {};  // Flat: every pixel's components (inks before any inversion)
    // How a four-component file holds its inks: as Adobe's applications do
    // (inverted, with Adobe's marker), as YCCK (the same, transformed), or
    // plain (ink as it is, no marker). The inks are those of the pattern's
    // colour: cyan, magenta and yellow its complements less the black they
    // share.
    enum Inks { Adobe, AdobeYcck, Plain } inks = Adobe;
};

// Pixel (x, y) component c of the encoded picture: a smooth, distinct pattern.
uint8_t JpegFixtureSample(int x, int y, int c);
// Ink c (cyan, magenta, yellow, black) of the pattern's colour at (x, y).
uint8_t JpegFixtureInk(int x, int y, int c);

std::vector<uint8_t> EncodeJpeg(const JpegShape& shape);

// The TIFF structure of an Exif block whose first directory holds the
// Orientation tag (after two other tags), in either byte order.
std::vector<uint8_t> ExifTiff(int orientation, bool bigEndian = false);
// The JPEG file with an APP1 marker holding "Exif\0\0" and the structure
// put right after its start marker.
std::vector<uint8_t> WithExif(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& tiff);

// Patches the frame header's height and width.
void DeclareJpegSize(std::vector<uint8_t>& bytes, int width, int height);

// A progressive file whose last scan is repeated n more times: each repeat
// is a legal marker sequence that walks the whole picture again.
std::vector<uint8_t> RepeatLastScan(const std::vector<uint8_t>& progressive, int n);

struct DecodedJpeg {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint8_t> samples;  // rows top to bottom, as the library hands them out
};

// Decodes with the library's default settings; false if the library fails.
bool DecodeJpegReference(const std::string& path, DecodedJpeg* pOut);
