#include "imagefile/HeifLibrary.h"

#include "imagefile/SharedLibrary.h"

#include <malloc.h>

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
    // libheif frees each picture-sized plane as it makes the next; glibc's
    // moving threshold would keep those in its heap, beside the planes the
    // decoder still holds (7 MB more at the peak of a 12 MP HEIC). Fixed at
    // its first value, they go back to the system when freed.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    return true;
}

const HeifLibrary* Heif(std::string* pError)
{
    return LoadedOnce<HeifLibrary>(
        [](HeifLibrary* l, std::string* e) { return LoadHeifLibrary(kHeifLibraryName, l, e); }, pError);
}
