// The pages of one file that a run converts each of: every page stays a
// job of its own (its output, -n, its outcome), and they are read in their
// turn from one open reader, so a file is walked once, not once a page.
#pragma once

#include "imagefile/Formats.h"
#include "platform/core/CString.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class CPageWalk {
public:
    CPageWalk(const FileFormat& format, const CString& strPath, int nPages);

    // Waits until every page before nPage has had its turn. A job waits
    // here before it holds anything (its memory), so the page being read
    // never waits for what a waiting page holds.
    void WaitTurn(int nPage);
    // The sink's page, read in its turn as the format's StreamFile would
    // read it; the turn then passes to the next page. After a refusal the
    // later pages are each read on their own, as if never walked.
    ReadProblem Read(IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport);
    // Passes nPage's turn on whether it was read or not (-n, a refusal
    // before reading); nothing once it has passed.
    void EndTurn(int nPage);

private:
    const FileFormat& m_format;
    const CString m_path;
    const int m_pages;
    std::unique_ptr<IPageReader> m_reader;  // opened at the first page read, closed after the last
    bool m_failed = false;
    std::mutex m_mutex;
    std::condition_variable m_turned;
    int m_turn = 0;
};
