// Reading PNG files through libpng, for both programs (the dialog reads
// through the format table's readers, as the converter does).
#pragma once

#include "image/RowSink.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

#include <cstdio>
#include <string>

// Hands the file's rows to pSink as three bytes per pixel, blue first:
// every colour type and depth (1 to 16-bit gray, palette, RGB, with or
// without alpha) is expanded to 8-bit colour, 16-bit samples are scaled
// with libpng's rounding rule (png_set_scale_16), and transparency is
// composited over white, the working picture's margin colour. The rows of
// a sequential file are decoded one at a time and only the wanted ones are
// handed over; an interlaced file is decoded whole first, within the memory
// budget. ReadProblem::None when decoded, else why not (PictureTooLarge:
// the sink refused the size); *pReport tells the rest.
ReadProblem StreamPngFile(CString strPath, IRowSink* pSink, const ReadLimits& limits = {},
                          ReadReport* pReport = nullptr);

// The same from a stream that is already open, read from where it stands.
ReadProblem StreamPngStream(FILE* pFile, IRowSink* pSink, const ReadLimits& limits = {}, ReadReport* pReport = nullptr);

// Whether libpng can be loaded (it is on the first call); when it cannot,
// false with the loader's words, which name the library, in *pWhy.
bool CanLoadPng(std::string* pWhy);
