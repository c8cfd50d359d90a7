/*
 * Looks up giflib's functions by name at run time and fills the table of pointers the reader calls
 * through.
 */
#include "imagefile/GifLibrary.h"

#include "imagefile/SharedLibrary.h"

bool LoadGifLibrary(const char* pName, GifLibrary* pLibrary, std::string* pError)
{
    CLibraryLoader loader(pName, pError);
// One list both declares the members and names the symbols, so they cannot drift apart.
#define NIMARU_GIF_TAKE(name) loader.Take(pLibrary->name, #name);
    NIMARU_GIF_FUNCTIONS(NIMARU_GIF_TAKE)
#undef NIMARU_GIF_TAKE
    return loader.Complete();
}

const GifLibrary* Gif(std::string* pError)
{
    return LoadedOnce<GifLibrary>([](GifLibrary* l, std::string* e) { return LoadGifLibrary(NIMARU_GIF_SONAME, l, e); },
                                  pError);
}
