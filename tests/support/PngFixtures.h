// Small PNG files made with libpng itself, of any colour type and depth.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PngShape {
    int width = 16;
    int height = 16;
    int colorType = 2;  // PNG_COLOR_TYPE_*: 0 gray, 2 RGB, 3 palette, 4 gray + alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> palette;  // colour type 3: red, green, blue per entry
    // A tRNS chunk: the alpha of each palette entry (colour type 3), or the
    // one transparent gray level (type 0) or red, green, blue (type 2).
    std::vector<unsigned> transparent;
    std::vector<uint8_t> exif = {};  // an eXIf chunk before the picture's data, when not empty
};

// Sample c of pixel (x, y) in the file's own depth (a palette index for
// colour type 3; 0 to 65535 at 16 bits).
using PngSamples = std::function<unsigned(int x, int y, int c)>;

std::vector<uint8_t> EncodePng(const PngShape& shape, const PngSamples& sample);

// Rewrites the header chunk's width and height, and its CRC.
void DeclarePngSize(std::vector<uint8_t>& png, uint32_t width, uint32_t height);

// Inserts a chunk right after the header chunk, with a wrong CRC when bBadCrc.
void InsertPngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data,
                    bool bBadCrc = false);
