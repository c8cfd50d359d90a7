// One file read and placed on a thread of its own, so that the dialog
// answers while a large picture decodes, and abandoned when the user has
// moved on before it is done.
#pragma once

#include "binarize/WorkArea.h"
#include "image/GrayPlane.h"
#include "imagefile/InputRule.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

#include <atomic>
#include <functional>
#include <thread>

class CFileLoad {
public:
    // How far the reading has come, for whoever watches (the tests).
    enum class Stage { Begun, Ended };
    using Observer = std::function<void(Stage, const CFileLoad&)>;

    // Starts reading strPath (its page nPage, from 0, when it holds
    // several); fnEnded is called on the load's own thread as its last act,
    // once the file is read, refused or abandoned. The file is placed in
    // area, as the converter places it.
    CFileLoad(const CString& strPath, int nPage, std::function<void()> fnEnded, Observer observer = nullptr,
              const WorkArea& area = {});
    // Abandons the load and waits for its thread, which stops at its next row.
    ~CFileLoad();
    CFileLoad(const CFileLoad&) = delete;
    CFileLoad& operator=(const CFileLoad&) = delete;

    // No longer wanted: the reader stops at its next row or scan, the sink
    // takes no further rows, and what was read is given back.
    void Abandon() { m_abandoned.store(true); }
    bool IsAbandoned() const { return m_abandoned.load(); }
    // Until the thread has ended (promptly once fnEnded was called).
    void Wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // Valid once fnEnded has been called.
    const CString m_strPath;
    const int m_nPage;
    InputFormat m_input;
    ReadReport m_report;
    CGrayPlane m_gray;  // the file placed in the working picture, empty when it was not read
    RECT m_rcPlaced{0, 0, 0, 0};
    int m_nRowsPlaced = 0;  // rows of the file the placement took

private:
    void Run();

    const WorkArea m_area;
    std::atomic<bool> m_abandoned{false};
    std::function<void()> m_fnEnded;
    Observer m_observer;
    std::thread m_thread;
};
