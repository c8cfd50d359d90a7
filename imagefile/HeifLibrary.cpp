#include "imagefile/HeifLibrary.h"

#include "imagefile/SharedLibrary.h"

bool LoadHeifLibrary(const char* pName, HeifLibrary* pLibrary, std::string* pError)
{
    CLibraryLoader loader(pName, pError);
#define NIMARU_HEIF_TAKE(name) loader.Take(pLibrary->name, #name);
    NIMARU_HEIF_FUNCTIONS(NIMARU_HEIF_TAKE)
#undef NIMARU_HEIF_TAKE
    if (!loader.Complete())
        return false;
    // Started once and never ended: the library stays for the run.
    if (const heif_error started = pLibrary->heif_init(nullptr); started.code != heif_error_Ok) {
        *pError = std::string(pName) + ": " + (started.message ? started.message : "cannot start");
        return false;
    }
    return true;
}

const HeifLibrary* Heif(std::string* pError)
{
    return LoadedOnce<HeifLibrary>(
        [](HeifLibrary* l, std::string* e) { return LoadHeifLibrary(kHeifLibraryName, l, e); }, pError);
}
