/*
 * Opens a shared library, looks up its functions by name and keeps the first error met. Take the
 * functions first, then call Complete, and use them only if it returns true, since otherwise the
 * library is closed.
 */
#include "imagefile/SharedLibrary.h"

#include <dlfcn.h>

CLibraryLoader::CLibraryLoader(const char* pName, std::string* pError)
    : m_pName(pName),
      m_pError(pError),
      m_handle(::dlopen(pName, RTLD_NOW | RTLD_LOCAL)),
      m_complete(m_handle)
{
    if (!m_handle)
        *pError = ::dlerror();
}

void* CLibraryLoader::Find(const char* pSymbol)
{
    if (!m_handle)
        return nullptr;
    ::dlerror();
    void* found = ::dlsym(m_handle, pSymbol);
    // Later misses leave the first message in place.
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
