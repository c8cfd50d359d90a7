// Reading JPEG files through libjpeg.
#pragma once

#include "image/CImage.h"
#include "image/RowSink.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

#include <cstdio>

// Decodes a grayscale or three-component JPEG file into pImage.
//  0  decoded; the picture has the decoded size
// -1  the file cannot be opened
// -2  not a JPEG file, damaged, of a kind not read here (CMYK, YCCK), or
//     over the default budgets of ReadLimits
// -3  the picture cannot be created at the decoded size
// Warnings (data the library decodes past) are not failures.
short LoadJpegFile(CString strPath, CImage* pImage);

// The same file handed to pSink row by row; rows it does not want are
// skipped without being converted. With the default limits, the same checks
// and results as LoadJpegFile; *pReport says why a file was refused, and
// counts the warnings of one that was not.
short StreamJpegFile(CString strPath, IRowSink* pSink, const ReadLimits& limits = {}, ReadReport* pReport = nullptr);

// The same from a stream that is already open (standard input), read from
// where it stands; the caller closes it.
short StreamJpegStream(FILE* pFile, IRowSink* pSink, const ReadLimits& limits = {}, ReadReport* pReport = nullptr);
