// The canvas of a HEIF file's pictures made of others (a grid of tiles, an
// overlay), read from the file's own boxes: libheif makes the canvas such a
// picture declares before it decodes any of it, whatever the picture's
// stored size says, and does not tell that size.
#pragma once

#include "imagefile/ReadLimits.h"

#include <cstdio>

struct HeifCanvas {
    enum class Kind {
        Coded,       // no picture made of others: the stored size holds
        Derived,     // width × height, the largest any such picture declares
        Unreadable,  // the primary picture is made of others whose canvas cannot be read
        Strangers,   // an overlay (or the primary identity) of items that are no pictures
        Nested,      // a grid or overlay of pictures that are made of others too
        Unsized,     // a coded picture of the primary one whose stream size cannot be read
    };
    Kind kind = Kind::Coded;
    unsigned long long width = 0, height = 0;
    unsigned long long dataBytes = 0;  // the largest grid's or overlay's own data, read whole (512 MiB at most)
    // The size the primary coded picture's stream declares, and the largest
    // of the primary grid's or overlay's tiles (each side on its own): the
    // codec decodes them so, whatever the stored sizes say.
    unsigned long long codedWidth = 0, codedHeight = 0;
    unsigned long long tileWidth = 0, tileHeight = 0;
    unsigned long long tiles = 0;  // the primary grid's or overlay's coded tiles
};

// Reads the 'meta' boxes of the file of fileSize bytes, never past its end,
// holding no more than one entry a picture (libheif itself refuses more than
// 20000): every grid and overlay is measured, as libheif may decode any of
// them (the primary picture, its alpha), and the largest is returned.
HeifCanvas ReadHeifCanvas(std::FILE* pFile, unsigned long long fileSize);

// True when the canvas is one to admit; else false, with the refusal in
// *pReport: a primary grid or overlay whose canvas cannot be read, or an
// overlay of items that are no pictures, is damaged; one made of others
// of the kind is not read (libheif would make each of their canvases, one
// inside another's); a coded picture whose stream size cannot be read is
// damaged (its codec would have no size to decode it at, or it holds more
// units than any picture).
bool AdmitCanvas(const HeifCanvas& canvas, ReadReport* pReport);
