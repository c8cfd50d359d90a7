// Small HEIF and AVIF files made with libheif's own encoders (x265, aom),
// with the rotation and mirroring a camera writes and an Exif block.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HeifShape {
    int width = 37;
    int height = 23;
    bool alpha = false;
    bool av1 = false;  // AVIF, else HEVC
    bool lossless = false;
    int quality = 80;
    int orientation = 1;             // Exif's numbering, written as the file's irot and imir
    std::vector<uint8_t> exif = {};  // an Exif block (its TIFF structure), when not empty
    const char* chroma = nullptr;    // the encoder's chroma sampling ("420", "422", "444"), else its own
    bool gray = false;               // one plane of luma (red's samples)
    int matrix = -1;                 // the colour profile's matrix, full or limited range; -1: the library's
    bool fullRange = true;
    bool premultiplied = false;  // the samples given are said to be multiplied by alpha
    int bits = 8;                // past 8, the samples given scaled up to this depth
};

// Sample c (red, green, blue, alpha) of pixel (x, y) of the picture upright.
using HeifSamples = std::function<unsigned(int x, int y, int c)>;

// The file's bytes, or empty with the library's words in *pError.
std::vector<uint8_t> EncodeHeif(const HeifShape& shape, const HeifSamples& sample, std::string* pError = nullptr);
