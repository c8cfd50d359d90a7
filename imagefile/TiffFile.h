// Reading TIFF files through libtiff.
#pragma once

#include "image/RowSink.h"
#include "imagefile/PageReader.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

#include <cstddef>
#include <memory>

// Hands the rows of the sink's page (WantedPage) to pSink as three bytes per
// pixel, blue first, as libtiff's own RGBA reading makes them (every kind it
// reads: 1-bit fax pages, gray and palette, 8 and 16-bit samples, RGB,
// CMYK, YCbCr, striped or tiled; a min-is-white page shown as meant), with
// its alpha over white and its Orientation tag told to the sink.
// *pReport counts the file's pages.
ReadProblem StreamTiffFile(const CString& strPath, IRowSink* pSink, const ReadLimits& limits = {},
                           ReadReport* pReport = nullptr);

// Whether the first bytes are a TIFF's: "II*\0" or "MM\0*", or BigTIFF's
// "II+\0" or "MM\0+".
bool HoldsTiff(const unsigned char* pHead, size_t nLength);

// The file's pages, counted no further than kCountedPages.
PageCount CountTiffPages(const CString& strPath);

// The file's pages read in their order, its directories walked once
// (PageReader.h).
std::unique_ptr<IPageReader> OpenTiffPages(const CString& strPath);
