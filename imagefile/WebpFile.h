// Reading WebP files through libwebp: still pictures, lossy or lossless,
// with or without alpha, and the frames of an animation.
#pragma once

#include "image/RowSink.h"
#include "imagefile/PageReader.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

#include <cstddef>
#include <memory>

// Hands the picture's rows to pSink as three bytes per pixel, blue first,
// transparency over white; of an animation, the sink's frame (WantedPage)
// as its canvas shows it, the frames before it composed by libwebpdemux
// (*pReport counts the frames). The file is decoded whole, within the
// memory budget: libwebp writes the whole picture.
ReadProblem StreamWebpFile(const CString& strPath, IRowSink* pSink, const ReadLimits& limits = {},
                           ReadReport* pReport = nullptr);

// Copies a WebP stream into a file that can be sought, as far as its RIFF
// header declares it: the file, or -1 with the refusal (ReadFailed and the
// system's error) in *pReport.
int SpoolWebpStream(int fdFrom, const void* pPrefix, size_t nPrefix, const ReadLimits& limits, ReadReport* pReport);

// Whether the first bytes are a WebP file's: "RIFF", a size, "WEBP".
bool HoldsWebp(const unsigned char* pHead, size_t nLength);

// The file's frames (1 for a still picture), counted from its chunks' headers
// no further than kCountedPages.
PageCount CountWebpFrames(const CString& strPath);

// An animation's frames read in their order, each composed once on the
// canvas the frames before it left (PageReader.h).
std::unique_ptr<IPageReader> OpenWebpFrames(const CString& strPath);
