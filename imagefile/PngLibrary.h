// libpng, loaded the first time a PNG file is read or written (see
// SharedLibrary.h): a run over BMP and JPEG files never maps it and zlib.
#pragma once

#include <csetjmp>
#include <string>

#include <png.h>

// Every libpng function the reader and writer call.
#define NIMARU_PNG_FUNCTIONS(X)                                                                                        \
    X(png_create_read_struct)                                                                                          \
    X(png_create_write_struct)                                                                                         \
    X(png_create_info_struct)                                                                                          \
    X(png_destroy_read_struct)                                                                                         \
    X(png_destroy_write_struct)                                                                                        \
    X(png_set_longjmp_fn)                                                                                              \
    X(png_longjmp)                                                                                                     \
    X(png_error)                                                                                                       \
    X(png_get_error_ptr)                                                                                               \
    X(png_get_io_ptr)                                                                                                  \
    X(png_init_io)                                                                                                     \
    X(png_set_write_fn)                                                                                                \
    X(png_set_sig_bytes)                                                                                               \
    X(png_set_keep_unknown_chunks)                                                                                     \
    X(png_set_chunk_malloc_max)                                                                                        \
    X(png_set_chunk_cache_max)                                                                                         \
    X(png_set_user_limits)                                                                                             \
    X(png_read_info)                                                                                                   \
    X(png_get_unknown_chunks)                                                                                          \
    X(png_get_image_width)                                                                                             \
    X(png_get_image_height)                                                                                            \
    X(png_get_bit_depth)                                                                                               \
    X(png_get_interlace_type)                                                                                          \
    X(png_set_expand)                                                                                                  \
    X(png_set_scale_16)                                                                                                \
    X(png_set_gray_to_rgb)                                                                                             \
    X(png_set_background_fixed)                                                                                        \
    X(png_set_bgr)                                                                                                     \
    X(png_set_interlace_handling)                                                                                      \
    X(png_read_update_info)                                                                                            \
    X(png_get_rowbytes)                                                                                                \
    X(png_read_row)                                                                                                    \
    X(png_read_end)                                                                                                    \
    X(png_set_IHDR)                                                                                                    \
    X(png_write_info)                                                                                                  \
    X(png_write_row)                                                                                                   \
    X(png_write_end)

// The table of pointers through which libpng is called. The list that makes its members also
// drives LoadPngLibrary, so a name added to NIMARU_PNG_FUNCTIONS gets both its member and its
// lookup, and a call through the table to a function not in the list does not compile. The
// pointers start as null and may be called only once loading has succeeded.
struct PngLibrary {
// The type comes from the declaration in png.h, so a pointer's signature follows the headers. The
// :: is needed because the member bears the function's own name. The operand of decltype is not
// evaluated, so naming the function here does not require linking against libpng. The pointer does
// not carry png_longjmp's noreturn, which is why PngError has an abort after that call.
#define NIMARU_PNG_MEMBER(name) decltype(&::name) name = nullptr;
    // Each entry becomes a member such as decltype(&::png_read_row) png_read_row = nullptr. The
    // order of the list does not matter for loading, which goes by name.
    NIMARU_PNG_FUNCTIONS(NIMARU_PNG_MEMBER)
#undef NIMARU_PNG_MEMBER
};

// The # operator makes text of its argument as written, without expanding it: given
// PNG_LIBPNG_VER_SONUM directly, it would yield that very name and not the number.
#define NIMARU_PNG_TEXT(n) #n
// This extra step lets the argument be expanded before it becomes text. If both version macros
// were 16, the adjacent literals below would join to "libpng16.so.16". The macros must expand to
// plain numbers, since an expression would be turned into text, not computed.
#define NIMARU_PNG_NUMBER(n) NIMARU_PNG_TEXT(n)
// The library the headers were compiled against, by its soname.
inline constexpr const char* kPngLibraryName =
    "libpng" NIMARU_PNG_NUMBER(PNG_LIBPNG_VER_DLLNUM) ".so." NIMARU_PNG_NUMBER(PNG_LIBPNG_VER_SONUM);

// Loads the named library and every function above from it; false, with
// the loader's words in *pError, when the library or a function is missing.
bool LoadPngLibrary(const char* pName, PngLibrary* pLibrary, std::string* pError);

// kPngLibraryName, loaded on the first call from any thread and kept;
// nullptr when it cannot be, with the loader's words in *pError.
const PngLibrary* Png(std::string* pError = nullptr);

// png_jmpbuf, through the loaded library.
inline std::jmp_buf& PngJumpBuffer(const PngLibrary& lib, png_structp png)
{
    // The png_jmpbuf macro calls png_set_longjmp_fn by name, which would need libpng at link time;
    // this makes the same call through the pointer. It registers longjmp as the function
    // png_longjmp will use, and returns the buffer kept with png. The size lets libpng compare the
    // caller's jmp_buf with its own. Only the buffer is handed out, because setjmp has to run in
    // the function that makes the libpng calls, as DecodePng does: a jump into a function that has
    // already returned is undefined.
    return *lib.png_set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf));
}
