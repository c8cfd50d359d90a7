#include "imagefile/SharedLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <mutex>
#include <vector>

namespace {

#if __ELF_NATIVE_CLASS == 64
#define NIMARU_R_SYM ELF64_R_SYM
#define NIMARU_ST_BIND ELF64_ST_BIND
#else
#define NIMARU_R_SYM ELF32_R_SYM
#define NIMARU_ST_BIND ELF32_ST_BIND
#endif

// One loaded object, as the loader lists it.
struct LoadedObject {
    ElfW(Addr) base;
    const ElfW(Dyn) * dynamic;
    std::string name;
};

std::vector<LoadedObject> LoadedObjects()
{
    std::vector<LoadedObject> objects;
    ::dl_iterate_phdr(
        [](dl_phdr_info* pInfo, size_t, void* pList) {
            for (int i = 0; i < pInfo->dlpi_phnum; ++i)
                if (pInfo->dlpi_phdr[i].p_type == PT_DYNAMIC)
                    static_cast<std::vector<LoadedObject>*>(pList)->push_back(
                        {pInfo->dlpi_addr,
                         reinterpret_cast<const ElfW(Dyn)*>(pInfo->dlpi_addr + pInfo->dlpi_phdr[i].p_vaddr),
                         pInfo->dlpi_name ? pInfo->dlpi_name : ""});
            return 0;
        },
        &objects);
    return objects;
}

// A dynamic-section address: the loader has made most of them absolute,
// some systems leave them offsets from the object's base.
const unsigned char* Address(ElfW(Addr) base, ElfW(Addr) value)
{
    return reinterpret_cast<const unsigned char*>(value < base ? value + base : value);
}

// Whether a function is defined where a call of object's would find it:
// among what the library loaded brought, everywhere, or among the object's
// own dependencies.
bool Defined(void* pHandle, const LoadedObject& object, const char* pName)
{
    if (::dlsym(pHandle, pName) || ::dlsym(RTLD_DEFAULT, pName))
        return true;
    void* own = ::dlopen(object.name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    const bool found = own && ::dlsym(own, pName);
    if (own)
        ::dlclose(own);
    return found;
}

// The first function that an object calls and that nothing loaded defines,
// or nullptr. A call that names the version of the library it was built
// against was held when the object was loaded (the loader refuses an object
// whose needed version is missing, whatever the binding); only unversioned
// calls are looked up, as binding them at once would.
const char* FirstUnbound(void* pHandle, const LoadedObject& object)
{
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Half)* versions = nullptr;
    const unsigned char* calls = nullptr;
    size_t callBytes = 0;
    bool withAddends = true;
    for (const ElfW(Dyn)* d = object.dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB:
            symbols = reinterpret_cast<const ElfW(Sym)*>(Address(object.base, d->d_un.d_ptr));
            break;
        case DT_STRTAB:
            names = reinterpret_cast<const char*>(Address(object.base, d->d_un.d_ptr));
            break;
        case DT_VERSYM:
            versions = reinterpret_cast<const ElfW(Half)*>(Address(object.base, d->d_un.d_ptr));
            break;
        case DT_JMPREL:
            calls = Address(object.base, d->d_un.d_ptr);
            break;
        case DT_PLTRELSZ:
            callBytes = d->d_un.d_val;
            break;
        case DT_PLTREL:
            withAddends = d->d_un.d_val == DT_RELA;
            break;
        default:
            break;
        }
    }
    if (!symbols || !names || !calls)
        return nullptr;
    const size_t entry = withAddends ? sizeof(ElfW(Rela)) : sizeof(ElfW(Rel));
    for (size_t at = 0; at + entry <= callBytes; at += entry) {
        const auto info = withAddends ? reinterpret_cast<const ElfW(Rela)*>(calls + at)->r_info
                                      : reinterpret_cast<const ElfW(Rel)*>(calls + at)->r_info;
        const auto index = NIMARU_R_SYM(info);
        const ElfW(Sym)& symbol = symbols[index];
        if (index == 0 || symbol.st_shndx != SHN_UNDEF || NIMARU_ST_BIND(symbol.st_info) == STB_WEAK ||
            (versions && (versions[index] & 0x7fff) >= 2))
            continue;
        if (!Defined(pHandle, object, names + symbol.st_name))
            return names + symbol.st_name;
    }
    return nullptr;
}

// Loads one library bound lazily, as a linked program's are, and refuses
// it, in the loader's words, when an object it brought calls a function
// that nothing defines: the run never ends in the middle of a file. Binding
// every call at once would find the same, at the cost of looking up the
// thousands of versioned calls of the C++ runtime that libtiff brings.
void* OpenWhole(const char* pName, std::string* pError)
{
    // One load at a time: what each brought is what is new after it.
    static std::mutex loading;
    const std::lock_guard<std::mutex> lock(loading);
    std::vector<LoadedObject> before = LoadedObjects();
    void* handle = ::dlopen(pName, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        *pError = ::dlerror();
        return nullptr;
    }
    for (const LoadedObject& object : LoadedObjects()) {
        bool known = false;
        for (const LoadedObject& old : before)
            known = known || (old.base == object.base && old.dynamic == object.dynamic);
        if (known)
            continue;
        if (const char* missing = FirstUnbound(handle, object)) {
            *pError = object.name + ": undefined symbol: " + missing;
            ::dlclose(handle);
            return nullptr;
        }
    }
    ::dlerror();
    return handle;
}

}  // namespace

CLibraryLoader::CLibraryLoader(const char* pName, std::string* pError)
    : m_pName(pName),
      m_pError(pError),
      m_handle(OpenWhole(pName, pError)),
      m_complete(m_handle)
{
}

void* CLibraryLoader::Find(const char* pSymbol)
{
    if (!m_handle)
        return nullptr;
    ::dlerror();
    void* found = ::dlsym(m_handle, pSymbol);
    if (!found && m_complete) {
        const char* why = ::dlerror();
        *m_pError = why ? why : std::string(m_pName) + ": no " + pSymbol;
        m_complete = false;
    }
    return found;
}

bool CLibraryLoader::Complete()
{
    // Kept open for the rest of the run when whole: the functions stay valid.
    if (!m_complete && m_handle)
        ::dlclose(m_handle);
    return m_complete;
}
