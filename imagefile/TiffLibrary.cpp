#include "imagefile/TiffLibrary.h"

#include "imagefile/SharedLibrary.h"

bool LoadTiffLibrary(const char* pName, TiffLibrary* pLibrary, std::string* pError)
{
    CLibraryLoader loader(pName, pError);
#define NIMARU_TIFF_TAKE(name) loader.Take(pLibrary->name, #name);
    NIMARU_TIFF_FUNCTIONS(NIMARU_TIFF_TAKE)
#undef NIMARU_TIFF_TAKE
    if (!loader.Complete())
        return false;
    // Each file's messages go to its own handlers; the library's shared ones
    // would print on standard error from any thread.
    pLibrary->TIFFSetErrorHandler(nullptr);
    pLibrary->TIFFSetWarningHandler(nullptr);
    return true;
}

const TiffLibrary* Tiff(std::string* pError)
{
    return LoadedOnce<TiffLibrary>(
        [](TiffLibrary* l, std::string* e) { return LoadTiffLibrary(NIMARU_TIFF_SONAME, l, e); }, pError);
}
