// libwebp and its demuxer, loaded the first time a WebP file is read (see
// SharedLibrary.h).
#pragma once

#include <string>

#include <webp/decode.h>
#include <webp/demux.h>

// Every libwebp function the reader calls, and those of libwebpdemux.
#define NIMARU_WEBP_FUNCTIONS(X)                                                                                       \
    X(WebPGetFeaturesInternal)                                                                                         \
    X(WebPInitDecoderConfigInternal)                                                                                   \
    X(WebPDecode)                                                                                                      \
    X(WebPFreeDecBuffer)
#define NIMARU_WEBPDEMUX_FUNCTIONS(X)                                                                                  \
    X(WebPDemuxInternal)                                                                                               \
    X(WebPDemuxDelete)                                                                                                 \
    X(WebPDemuxGetI)                                                                                                   \
    X(WebPDemuxGetChunk)                                                                                               \
    X(WebPDemuxReleaseChunkIterator)                                                                                   \
    X(WebPAnimDecoderOptionsInitInternal)                                                                              \
    X(WebPAnimDecoderNewInternal)                                                                                      \
    X(WebPAnimDecoderGetNext)                                                                                          \
    X(WebPAnimDecoderDelete)

struct WebpLibrary {
#define NIMARU_WEBP_MEMBER(name) decltype(&::name) name = nullptr;
    NIMARU_WEBP_FUNCTIONS(NIMARU_WEBP_MEMBER)
    NIMARU_WEBPDEMUX_FUNCTIONS(NIMARU_WEBP_MEMBER)
#undef NIMARU_WEBP_MEMBER
};

// The libraries the headers were compiled against, by their sonames.
inline constexpr const char* kWebpLibraryName = NIMARU_WEBP_SONAME;
inline constexpr const char* kWebpDemuxLibraryName = NIMARU_WEBPDEMUX_SONAME;

// Loads the two named libraries and every function above from them; false,
// with the loader's words in *pError, when a library or a function is
// missing.
bool LoadWebpLibrary(const char* pName, const char* pDemuxName, WebpLibrary* pLibrary, std::string* pError);

// The libraries above, loaded on the first call from any thread and kept;
// nullptr when they cannot be, with the loader's words in *pError.
const WebpLibrary* Webp(std::string* pError = nullptr);
