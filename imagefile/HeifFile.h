// Reading HEIF (HEIC) and AVIF files through libheif: the primary picture,
// as the file's rotation, mirroring and crop show it.
#pragma once

#include "image/RowSink.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

#include <cstddef>

// Hands the primary picture's rows to pSink as three bytes per pixel, blue
// first, transparency over white. libheif decodes the picture whole, within
// the memory budget, which admits it at its stored size (a grid's or an
// overlay's at the canvas it declares, see HeifBoxes.h) before it is
// decoded; under a sink that takes the picture as stored, its rotation,
// mirroring and crop are left undone.
ReadProblem StreamHeifFile(const CString& strPath, IRowSink* pSink, const ReadLimits& limits = {},
                           ReadReport* pReport = nullptr);

// Whether the first bytes are an ISO file's "ftyp" box with a brand of
// AVIF ("avif", "avis"), or else of HEIF ("heic", "heix", "mif1", "msf1").
bool HoldsAvif(const unsigned char* pHead, size_t nLength);
bool HoldsHeif(const unsigned char* pHead, size_t nLength);
