// giflib, loaded the first time a GIF file is read (see SharedLibrary.h).
#pragma once

#include <string>

#include <gif_lib.h>

// Every giflib function the reader calls.
#define NIMARU_GIF_FUNCTIONS(X)                                                                                        \
    X(DGifOpen)                                                                                                        \
    X(DGifCloseFile)                                                                                                   \
    X(DGifGetRecordType)                                                                                               \
    X(DGifGetImageDesc)                                                                                                \
    X(DGifGetLine)                                                                                                     \
    X(DGifGetExtension)                                                                                                \
    X(DGifGetExtensionNext)                                                                                            \
    X(DGifGetCode)                                                                                                     \
    X(DGifGetCodeNext)                                                                                                 \
    X(DGifExtensionToGCB)                                                                                              \
    X(GifErrorString)

struct GifLibrary {
#define NIMARU_GIF_MEMBER(name) decltype(&::name) name = nullptr;
    NIMARU_GIF_FUNCTIONS(NIMARU_GIF_MEMBER)
#undef NIMARU_GIF_MEMBER
};

// Loads the named library and every function above from it; false, with
// the loader's words in *pError, when the library or a function is missing.
bool LoadGifLibrary(const char* pName, GifLibrary* pLibrary, std::string* pError);

// NIMARU_GIF_SONAME, loaded on the first call from any thread and kept;
// nullptr when it cannot be, with the loader's words in *pError.
const GifLibrary* Gif(std::string* pError = nullptr);
