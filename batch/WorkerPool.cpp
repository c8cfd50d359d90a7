/*
 * Runs numbered jobs on several threads and hands their outcomes back by number. Workers draw
 * indexes from the shared counter m_next and store each outcome under m_mutex, while Wait sleeps
 * on m_finished until its slot is filled or no worker is left. The destructor joins, so the
 * members that the threads use outlive them.
 */
#include "batch/WorkerPool.h"

#include <algorithm>
#include <system_error>

size_t WorkerCount(size_t nJobs, int nJobsOption)
{
    size_t workers = std::min<size_t>(nJobs, 1);
    if (nJobs > 1)
        workers = std::min(nJobs, nJobsOption > 0 ? static_cast<size_t>(nJobsOption)
                                                  : std::max(1u, std::thread::hardware_concurrency()));
    return workers;
}

CWorkerPool::CWorkerPool(size_t nJobs, size_t nWorkers, std::function<Outcome(size_t)> work,
                         const std::atomic<bool>& stop)
    : m_jobs(nJobs),
      m_work(std::move(work)),
      m_stop(stop),
      m_results(nJobs)
{
    for (size_t t = 0; nWorkers > 1 && t < nWorkers; ++t) {
        std::lock_guard lock(m_mutex);
        // Counted before the thread exists, so that Wait cannot find m_running at 0 while a worker
        // is still starting; the catch takes the count back.
        ++m_running;
        try {
            m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            --m_running;
            break;
        }
    }
}

CWorkerPool::~CWorkerPool()
{
    Join();
}

void CWorkerPool::Work()
{
    for (size_t i; !m_stop && (i = m_next++) < m_jobs;) {
        Outcome outcome = m_work(i);
        std::lock_guard lock(m_mutex);
        m_results[i] = std::move(outcome);
        m_finished.notify_one();
    }
    std::lock_guard lock(m_mutex);
    --m_running;
    m_finished.notify_one();
}

const Outcome* CWorkerPool::Wait(size_t i)
{
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] { return m_results[i].has_value() || m_running == 0; });
    // A result is written once, before it is waited for, and never again.
    return m_results[i] ? &*m_results[i] : nullptr;
}

void CWorkerPool::Join()
{
    for (auto& t : m_threads)
        if (t.joinable())
            t.join();
}
