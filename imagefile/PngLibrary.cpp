/*
 * Fills a PngLibrary by name at run time: the function list expands to one Take for each entry,
 * pairing the member with its symbol's text, and Png gets its table through LoadedOnce.
 */
#include "imagefile/PngLibrary.h"

#include "imagefile/SharedLibrary.h"

bool LoadPngLibrary(const char* pName, PngLibrary* pLibrary, std::string* pError)
{
    CLibraryLoader loader(pName, pError);
#define NIMARU_PNG_TAKE(name) loader.Take(pLibrary->name, #name);
    NIMARU_PNG_FUNCTIONS(NIMARU_PNG_TAKE)
#undef NIMARU_PNG_TAKE
    return loader.Complete();
}

const PngLibrary* Png(std::string* pError)
{
    return LoadedOnce<PngLibrary>([](PngLibrary* l, std::string* e) { return LoadPngLibrary(kPngLibraryName, l, e); },
                                  pError);
}
