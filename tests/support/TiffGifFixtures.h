// Small TIFF and GIF files made with libtiff and giflib themselves.
#pragma once

#include <cstdint>
#include <vector>

// An 8-bit RGB TIFF, its samples red, green, blue from the pixel's place,
// with Group 4 or LZW when asked; one page per entry of nPages.
std::vector<uint8_t> EncodeTiff(int nWidth, int nHeight, int nPages = 1, bool bBilevelGroup4 = false);

// A GIF of 16 colours, one frame per nFrames, each the whole screen.
std::vector<uint8_t> EncodeGif(int nWidth, int nHeight, int nFrames = 1);
