// The pages of files just queued, counted on a thread of their own, so that
// a dropped folder of large scans never holds the window up.
#pragma once

#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CPageCounts {
public:
    // Told on the counting thread before each file is counted (the tests watch it).
    using Observer = std::function<void(const CString& strPath)>;

    // Counts each file's pages in order, as the converter's --all-pages
    // counts them; fnCounted(i) is called on the counting thread once the
    // file i is counted.
    CPageCounts(std::vector<CString> paths, std::function<void(size_t)> fnCounted, Observer observer = nullptr);
    // Abandons the files not yet counted and waits for the thread.
    ~CPageCounts();
    CPageCounts(const CPageCounts&) = delete;
    CPageCounts& operator=(const CPageCounts&) = delete;

    void Abandon() { m_abandoned.store(true); }
    size_t Size() const { return m_paths.size(); }
    // Valid once fnCounted(i) has been called: one page for a file that no
    // format counts pages of.
    PageCount Pages(size_t i) const;

private:
    void Run();

    const std::vector<CString> m_paths;
    mutable std::mutex m_mutex;
    std::vector<PageCount> m_pages;
    std::atomic<bool> m_abandoned{false};
    std::function<void(size_t)> m_fnCounted;
    Observer m_observer;
    std::thread m_thread;
};
