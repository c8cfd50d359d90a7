// Memory that the readers of one run share, so that several files decoded
// at once stay within one budget together.
#pragma once

#include <condition_variable>
#include <mutex>

class CMemoryBudget {
public:
    explicit CMemoryBudget(unsigned long long nTotal) : m_total(nTotal) {}
    CMemoryBudget(const CMemoryBudget&) = delete;
    CMemoryBudget& operator=(const CMemoryBudget&) = delete;

    // Takes nBytes, waiting until the other readers have given back enough;
    // false at once, taking nothing, when nBytes is more than the whole
    // budget. A reader holds one reservation at a time, so waiting ends.
    bool Reserve(unsigned long long nBytes);
    void Release(unsigned long long nBytes);
    unsigned long long Total() const { return m_total; }
    // How many readers are waiting in Reserve now: a run held by its memory
    // can be told from one that is working.
    unsigned Waiting();

private:
    const unsigned long long m_total;
    unsigned long long m_used = 0;
    unsigned m_waiting = 0;
    std::mutex m_mutex;
    std::condition_variable m_freed;
};

// What one reader holds of a shared budget; given back when it is destroyed.
class CMemoryReservation {
public:
    CMemoryReservation() = default;
    ~CMemoryReservation() { Release(); }
    CMemoryReservation(const CMemoryReservation&) = delete;
    CMemoryReservation& operator=(const CMemoryReservation&) = delete;

    // No budget: nothing to take, true.
    bool Take(CMemoryBudget* pBudget, unsigned long long nBytes);
    // Takes nBytes more as a part of pWhole, what one file holds already:
    // the file gives back all it holds and waits for the sum at once, so
    // that no file holds a share while it waits for more. When this part is
    // released, pWhole keeps its own. pWhole without a budget: as Take
    // without one. False, pWhole then holding nothing, when the sum is more
    // than the whole budget.
    bool TakeAsPartOf(CMemoryReservation* pWhole, unsigned long long nBytes);
    void Release();
    unsigned long long Bytes() const { return m_bytes; }
    bool HasBudget() const { return m_pBudget != nullptr; }

private:
    CMemoryBudget* m_pBudget = nullptr;
    unsigned long long m_bytes = 0;
};
