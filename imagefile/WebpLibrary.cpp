/*
 * Expands the header's two lists of names into symbol lookups, so a function added to a list is
 * loaded here unchanged.
 */
#include "imagefile/WebpLibrary.h"

#include "imagefile/SharedLibrary.h"

bool LoadWebpLibrary(const char* pName, const char* pDemuxName, WebpLibrary* pLibrary, std::string* pError)
{
    CLibraryLoader decoder(pName, pError);
#define NIMARU_WEBP_TAKE(name) decoder.Take(pLibrary->name, #name);
    NIMARU_WEBP_FUNCTIONS(NIMARU_WEBP_TAKE)
#undef NIMARU_WEBP_TAKE
    if (!decoder.Complete())
        return false;
    // When this library fails, the decoder's pointers are already set: only the result tells a
    // usable table.
    CLibraryLoader demuxer(pDemuxName, pError);
#define NIMARU_WEBP_TAKE(name) demuxer.Take(pLibrary->name, #name);
    NIMARU_WEBPDEMUX_FUNCTIONS(NIMARU_WEBP_TAKE)
#undef NIMARU_WEBP_TAKE
    return demuxer.Complete();
}

const WebpLibrary* Webp(std::string* pError)
{
    // The callback takes no library names, so the lambda supplies both.
    return LoadedOnce<WebpLibrary>(
        [](WebpLibrary* l, std::string* e) { return LoadWebpLibrary(kWebpLibraryName, kWebpDemuxLibraryName, l, e); },
        pError);
}
