// Small TIFF and GIF files made with libtiff and giflib themselves.
#pragma once

#include <cstdint>
#include <vector>

// An uncompressed 8-bit RGB TIFF of nPages pages, its samples from the
// pixel's place and the page's number; bBilevelGroup4: 1-bit min-is-white
// pages in Group 4.
std::vector<uint8_t> EncodeTiff(int nWidth, int nHeight, int nPages = 1, bool bBilevelGroup4 = false);

// A little-endian TIFF with nPages empty directories chained after its
// last one (a hostile file's pages: six bytes each).
std::vector<uint8_t> WithEmptyPagesAfter(std::vector<uint8_t> tiff, int nPages);

// A GIF of 16 colours, one frame per nFrames, each the whole screen.
std::vector<uint8_t> EncodeGif(int nWidth, int nHeight, int nFrames = 1);
