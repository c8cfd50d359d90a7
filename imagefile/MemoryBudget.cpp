/*
 * Keeps a count of bytes against a fixed total; no memory is allocated here. Reserve sleeps on
 * m_freed until its amount fits, and Release lowers the count and wakes the sleepers. A
 * reservation remembers its budget and amount, so that its own Release gives back exactly what it
 * took.
 */
#include "imagefile/MemoryBudget.h"

bool CMemoryBudget::Reserve(unsigned long long nBytes)
{
    // Such a request could never meet the wait's condition and would sleep for good. m_total is
    // const, so it is read without the lock.
    if (nBytes > m_total)
        return false;
    std::unique_lock lock(m_mutex);
    if (m_used + nBytes > m_total) {
        ++m_waiting;
        m_freed.wait(lock, [&] { return m_used + nBytes <= m_total; });
        --m_waiting;
    }
    m_used += nBytes;
    return true;
}

unsigned CMemoryBudget::Waiting()
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void CMemoryBudget::Release(unsigned long long nBytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_used -= nBytes;
    }
    // All are woken because they wait for different amounts: 10 bytes freed may suit one waiter
    // and not another.
    m_freed.notify_all();
}

bool CMemoryReservation::Take(CMemoryBudget* pBudget, unsigned long long nBytes)
{
    Release();
    if (!pBudget || nBytes == 0)
        return true;
    if (!pBudget->Reserve(nBytes))
        return false;
    m_pBudget = pBudget;
    m_bytes = nBytes;
    return true;
}

bool CMemoryReservation::TakeAsPartOf(CMemoryReservation* pWhole, unsigned long long nBytes)
{
    Release();
    CMemoryBudget* budget = pWhole->m_pBudget;
    if (!budget || nBytes == 0)
        return true;
    const unsigned long long sum = pWhole->m_bytes + nBytes;
    pWhole->Release();
    if (!pWhole->Take(budget, sum))
        return false;
    // The sum was taken in pWhole's name and is split here: with 100 held and 20 more, pWhole
    // returns to 100 and this part holds 20, so the two releases give back 120.
    pWhole->m_bytes -= nBytes;
    m_pBudget = budget;
    m_bytes = nBytes;
    return true;
}

void CMemoryReservation::Release()
{
    if (m_pBudget)
        m_pBudget->Release(m_bytes);
    m_pBudget = nullptr;
    m_bytes = 0;
}
