/*
 * Opens libpng at run time and fills a table of function pointers from it, one lookup per name in
 * the header's list. Png() does this once and hands out the same table, or the same error, from
 * then on.
 */
#include "imagefile/PngLibrary.h"

#include <type_traits>

#include <dlfcn.h>

bool LoadPngLibrary(const char* pName, PngLibrary* pLibrary, std::string* pError)
{
    // Kept open for the rest of the run: the functions stay valid.
    void* handle = ::dlopen(pName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *pError = ::dlerror();
        return false;
    }
    bool complete = true;
    // dlerror is cleared before each lookup, so what it says afterwards belongs to this name. Only
    // the first missing function's message is kept; later lookups still run but leave *pError
    // alone.
    auto take = [&](auto& function, const char* name) {
        ::dlerror();
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
        if (!function && complete) {
            const char* why = ::dlerror();
            *pError = why ? why : std::string(pName) + ": no " + name;
            complete = false;
        }
    };
#define NIMARU_PNG_TAKE(name) take(pLibrary->name, #name);
    NIMARU_PNG_FUNCTIONS(NIMARU_PNG_TAKE)
#undef NIMARU_PNG_TAKE
    if (!complete)
        ::dlclose(handle);
    return complete;
}

const PngLibrary* Png(std::string* pError)
{
    struct Loaded {
        PngLibrary library;
        std::string error;
        bool ok = false;
    };
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait for it. A failure is kept too, so loading is not tried again.
    static const Loaded loaded = [] {
        Loaded l;
        l.ok = LoadPngLibrary(kPngLibraryName, &l.library, &l.error);
        return l;
    }();
    if (!loaded.ok && pError)
        *pError = loaded.error;
    return loaded.ok ? &loaded.library : nullptr;
}
