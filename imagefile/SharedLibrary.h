// Libraries loaded the first time a file needs them (libpng, libwebp,
// libheif): a run over other files never maps and relocates them, a fixed
// cost of every start otherwise. A library that cannot be loaded refuses
// the file and names itself.
#pragma once

#include <string>
#include <type_traits>

// Opens one library for the rest of the run and looks up its functions;
// the first missing one is named in the loader's words.
class CLibraryLoader {
public:
    CLibraryLoader(const char* pName, std::string* pError);
    CLibraryLoader(const CLibraryLoader&) = delete;
    CLibraryLoader& operator=(const CLibraryLoader&) = delete;

    template <class Function>
    void Take(Function& function, const char* pSymbol)
    {
        function = reinterpret_cast<std::remove_reference_t<Function>>(Find(pSymbol));
    }
    // Whether the library and every function taken were found; the library
    // is closed again when something was missing.
    bool Complete();

private:
    void* Find(const char* pSymbol);

    const char* m_pName;
    std::string* m_pError;
    void* m_handle;
    bool m_complete;
};

// The library of Library's functions, loaded by load on the first call from
// any thread and kept; nullptr when it cannot be, with the loader's words in
// *pError.
template <class Library>
const Library* LoadedOnce(bool (*load)(Library*, std::string*), std::string* pError)
{
    struct Loaded {
        Library library;
        std::string error;
        bool ok = false;
    };
    static const Loaded loaded = [load] {
        Loaded l;
        l.ok = load(&l.library, &l.error);
        return l;
    }();
    if (!loaded.ok && pError)
        *pError = loaded.error;
    return loaded.ok ? &loaded.library : nullptr;
}
