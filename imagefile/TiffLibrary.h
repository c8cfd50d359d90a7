// libtiff, loaded the first time a TIFF file is read (see SharedLibrary.h):
// a run over other files never maps it and the codecs it brings.
#pragma once

#include <string>

#include <tiffio.h>

// Every libtiff function the reader calls.
#define NIMARU_TIFF_FUNCTIONS(X)                                                                                       \
    X(TIFFSetErrorHandler)                                                                                             \
    X(TIFFSetWarningHandler)                                                                                           \
    X(TIFFOpenOptionsAlloc)                                                                                            \
    X(TIFFOpenOptionsFree)                                                                                             \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc)                                                                             \
    X(TIFFOpenOptionsSetErrorHandlerExtR)                                                                              \
    X(TIFFOpenOptionsSetWarningHandlerExtR)                                                                            \
    X(TIFFFdOpenExt)                                                                                                   \
    X(TIFFClose)                                                                                                       \
    X(TIFFSetDirectory)                                                                                                \
    X(TIFFReadDirectory)                                                                                               \
    X(TIFFGetField)                                                                                                    \
    X(TIFFGetFieldDefaulted)                                                                                           \
    X(TIFFIsTiled)                                                                                                     \
    X(TIFFScanlineSize64)                                                                                              \
    X(TIFFStripSize64)                                                                                                 \
    X(TIFFTileSize64)                                                                                                  \
    X(TIFFReadScanline)                                                                                                \
    X(TIFFRGBAImageOK)                                                                                                 \
    X(TIFFRGBAImageBegin)                                                                                              \
    X(TIFFRGBAImageGet)                                                                                                \
    X(TIFFRGBAImageEnd)

struct TiffLibrary {
#define NIMARU_TIFF_MEMBER(name) decltype(&::name) name = nullptr;
    NIMARU_TIFF_FUNCTIONS(NIMARU_TIFF_MEMBER)
#undef NIMARU_TIFF_MEMBER
};

// Loads the named library and every function above from it; false, with
// the loader's words in *pError, when the library or a function is missing.
bool LoadTiffLibrary(const char* pName, TiffLibrary* pLibrary, std::string* pError);

// NIMARU_TIFF_SONAME, loaded on the first call from any thread and kept;
// nullptr when it cannot be, with the loader's words in *pError.
const TiffLibrary* Tiff(std::string* pError = nullptr);
