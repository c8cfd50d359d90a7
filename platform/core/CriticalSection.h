// The framework's lock objects. A critical section may be entered again by
// the thread that holds it, as on the original platform.
#pragma once

#include "platform/core/WinTypes.h"

#include <mutex>

constexpr DWORD INFINITE = 0xFFFFFFFF;

class CCriticalSection {
public:
    BOOL Lock()
    {
        m_mutex.lock();
        return TRUE;
    }
    BOOL Unlock()
    {
        m_mutex.unlock();
        return TRUE;
    }

private:
    std::recursive_mutex m_mutex;
};

class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection* pObject, BOOL bInitialLock = FALSE) : m_pObject(pObject)
    {
        if (bInitialLock)
            Lock();
    }
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock(DWORD = INFINITE)
    {
        if (!m_bLocked)
            m_bLocked = m_pObject->Lock();
        return m_bLocked;
    }
    BOOL Unlock()
    {
        if (m_bLocked)
            m_pObject->Unlock();
        m_bLocked = FALSE;
        return TRUE;
    }
    BOOL IsLocked() const { return m_bLocked; }

private:
    CCriticalSection* m_pObject;
    BOOL m_bLocked = FALSE;
};
