// libheif, loaded the first time a HEIF or AVIF file is read (see
// SharedLibrary.h); its codecs (libde265 for HEVC, dav1d or libaom for AV1)
// come with it.
#pragma once

#include <string>

#include <libheif/heif.h>

// Every libheif function the reader calls.
#define NIMARU_HEIF_FUNCTIONS(X)                                                                                       \
    X(heif_init)                                                                                                       \
    X(heif_have_decoder_for_format)                                                                                    \
    X(heif_context_alloc)                                                                                              \
    X(heif_context_free)                                                                                               \
    X(heif_context_set_maximum_image_size_limit)                                                                       \
    X(heif_context_read_from_reader)                                                                                   \
    X(heif_context_get_primary_image_handle)                                                                           \
    X(heif_image_handle_release)                                                                                       \
    X(heif_image_handle_get_ispe_width)                                                                                \
    X(heif_image_handle_get_ispe_height)                                                                               \
    X(heif_image_handle_has_alpha_channel)                                                                             \
    X(heif_image_handle_get_luma_bits_per_pixel)                                                                       \
    X(heif_image_handle_get_chroma_bits_per_pixel)                                                                     \
    X(heif_decoding_options_alloc)                                                                                     \
    X(heif_decoding_options_free)                                                                                      \
    X(heif_decode_image)                                                                                               \
    X(heif_image_get_width)                                                                                            \
    X(heif_image_get_height)                                                                                           \
    X(heif_image_get_plane_readonly)                                                                                   \
    X(heif_image_get_bits_per_pixel)                                                                                   \
    X(heif_image_release)

struct HeifLibrary {
#define NIMARU_HEIF_MEMBER(name) decltype(&::name) name = nullptr;
    NIMARU_HEIF_FUNCTIONS(NIMARU_HEIF_MEMBER)
#undef NIMARU_HEIF_MEMBER
};

// The library the headers were compiled against, by its soname.
inline constexpr const char* kHeifLibraryName = NIMARU_HEIF_SONAME;

// Loads the named library and every function above from it, and starts it
// (its plugins, where it has them); false, with the loader's words in
// *pError, when the library or a function is missing.
bool LoadHeifLibrary(const char* pName, HeifLibrary* pLibrary, std::string* pError);

// kHeifLibraryName, loaded on the first call from any thread and kept;
// nullptr when it cannot be, with the loader's words in *pError.
const HeifLibrary* Heif(std::string* pError = nullptr);
