/*
 * Lets jobs read one file's pages in order: m_turn is the page that may be read, WaitTurn blocks
 * until it is reached and EndTurn moves it on. Read uses m_reader and m_failed without the lock,
 * so a job must have waited for its turn first.
 */
#include "batch/PageWalk.h"

CPageWalk::CPageWalk(const FileFormat& format, const CString& strPath, int nPages)
    : m_format(format),
      m_path(strPath),
      m_pages(nPages)
{
}

void CPageWalk::WaitTurn(int nPage)
{
    std::unique_lock lock(m_mutex);
    m_turned.wait(lock, [&] { return m_turn >= nPage; });
}

ReadProblem CPageWalk::Read(IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    const int page = pSink->WantedPage();
    ReadProblem problem = ReadProblem::None;
    if (m_failed || !m_format.openPages) {
        problem = m_format.StreamFile(m_path, pSink, limits, pReport);
    } else {
        if (!m_reader)
            m_reader = m_format.openPages(m_path);
        // Until the page comes back: whatever escapes leaves the walk ended.
        m_failed = true;
        problem = m_reader->ReadPage(pSink, limits, pReport);
        m_failed = problem != ReadProblem::None;
    }
    EndTurn(page);
    return problem;
}

void CPageWalk::EndTurn(int nPage)
{
    std::lock_guard lock(m_mutex);
    // A second call finds the turn moved on and does nothing; a call ahead of the page's turn is
    // lost as well.
    if (m_turn != nPage)
        return;
    if (++m_turn == m_pages || m_failed)
        m_reader.reset();
    m_turned.notify_all();
}
