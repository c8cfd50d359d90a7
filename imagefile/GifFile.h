// Reading GIF files through giflib.
#pragma once

#include "image/RowSink.h"
#include "imagefile/PageReader.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

#include <cstddef>
#include <cstdio>
#include <memory>

// Hands the sink's frame (WantedPage) to pSink as it is seen in an
// animation: the logical screen with the frames before it drawn and
// disposed of as they say, three bytes per pixel, blue first; what no
// frame covers and a frame's transparent pixels are white, the working
// picture's margin colour. A frame reaching outside the screen is cut to
// it. *pReport counts the file's frames.
ReadProblem StreamGifFile(const CString& strPath, IRowSink* pSink, const ReadLimits& limits = {},
                          ReadReport* pReport = nullptr);

// The same from a stream that is already open, read from where it stands.
ReadProblem StreamGifStream(FILE* pFile, IRowSink* pSink, const ReadLimits& limits = {}, ReadReport* pReport = nullptr);

// Whether the first bytes are a GIF's: "GIF87a" or "GIF89a".
bool HoldsGif(const unsigned char* pHead, size_t nLength);

// The file's frames, counted no further than kCountedPages.
PageCount CountGifFrames(const CString& strPath);

// The file's frames read in their order, each composed on the screen the
// frames before it left (PageReader.h).
std::unique_ptr<IPageReader> OpenGifFrames(const CString& strPath);
