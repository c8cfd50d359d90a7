// Reading JPEG files through libjpeg.
#pragma once

#include "image/CImage.h"
#include "image/RowSink.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

#include <cstdio>

// Decodes a grayscale, colour or CMYK JPEG file into pImage: ReadProblem::None
// when decoded (the picture has the decoded size), else why not: it cannot
// be opened, is not a JPEG file, is damaged or of a kind not read, is over
// the default budgets of ReadLimits, or the picture cannot be created at the
// decoded size (PictureTooLarge). Warnings (data the library decodes past)
// are not failures.
ReadProblem LoadJpegFile(CString strPath, CImage* pImage);

// The same file handed to pSink row by row; rows it does not want are
// skipped without being converted. With the default limits, the same checks
// and results as LoadJpegFile; *pReport says why a file was refused, and
// counts the warnings of one that was not.
ReadProblem StreamJpegFile(CString strPath, IRowSink* pSink, const ReadLimits& limits = {},
                           ReadReport* pReport = nullptr);

// The same from a stream that is already open (standard input), read from
// where it stands; the caller closes it.
ReadProblem StreamJpegStream(FILE* pFile, IRowSink* pSink, const ReadLimits& limits = {},
                             ReadReport* pReport = nullptr);
