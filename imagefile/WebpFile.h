// Reading WebP files through libwebp: still pictures, lossy or lossless,
// with or without alpha, and the first frame of an animation.
#pragma once

#include "image/RowSink.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

#include <cstddef>

// Hands the picture's rows to pSink as three bytes per pixel, blue first,
// transparency over white; an animation's first frame as its canvas shows
// it (*pReport's pages: how many frames it holds). The file is decoded
// whole, within the memory budget: libwebp writes the whole picture.
ReadProblem StreamWebpFile(CString strPath, IRowSink* pSink, const ReadLimits& limits = {},
                           ReadReport* pReport = nullptr);

// Copies a WebP stream into a file that can be sought, as far as its RIFF
// header declares it (the file, or -1 with errno set).
int SpoolWebpStream(int fdFrom, const void* pPrefix, size_t nPrefix, const ReadLimits& limits);

// Whether the first bytes are a WebP file's: "RIFF", a size, "WEBP".
bool HoldsWebp(const unsigned char* pHead, size_t nLength);
