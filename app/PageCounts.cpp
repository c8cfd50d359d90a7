/*
 * Counts the pages of a list of files on one worker thread, storing each result under the mutex
 * before announcing it, so that other threads can read finished counts meanwhile.
 */
#include "app/PageCounts.h"

#include "imagefile/Formats.h"
#include "imagefile/InputRule.h"

CPageCounts::CPageCounts(std::vector<CString> paths, std::function<void(size_t)> fnCounted, Observer observer)
    : m_paths(std::move(paths)),
      m_pages(m_paths.size()),
      m_fnCounted(std::move(fnCounted)),
      m_observer(std::move(observer))
{
    // Started in the body, once every member Run reads has been built.
    m_thread = std::thread([this] { Run(); });
}

CPageCounts::~CPageCounts()
{
    Abandon();
    if (m_thread.joinable())
        m_thread.join();
}

PageCount CPageCounts::Pages(size_t i) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pages[i];
}

void CPageCounts::Run()
{
    for (size_t i = 0; i < m_paths.size() && !m_abandoned.load(); ++i) {
        if (m_observer)
            m_observer(m_paths[i]);
        // The input rule first: a FIFO or a device is never opened to be counted.
        const FileFormat* format = ResolveInputFormat(m_paths[i], FormatRole::Dialog).format;
        const PageCount pages = format && format->countPages ? format->countPages(m_paths[i]) : PageCount{};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pages[i] = pages;
        }
        // Called with the mutex released, so that the callback may call Pages(i) itself.
        m_fnCounted(i);
    }
}
