// The worker threads of a run: each takes the next file not yet started,
// until none is left or the run is stopped, and hands its outcome over to
// the thread that reports them in input order.
#pragma once

#include "batch/Job.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// How many files a run converts at a time: -j's number, else one per
// processor, never more than the files. The processors are counted (a read
// of /sys) only when there is more than one file and -j leaves the number
// of workers to them.
size_t WorkerCount(size_t nJobs, int nJobsOption);

class CWorkerPool {
public:
    // Starts nWorkers threads, each running work(i) for the next i below
    // nJobs while stop is false. None for one worker: with one job the
    // caller does the work itself, and only reports otherwise. A worker
    // that cannot be started leaves the work to the others.
    CWorkerPool(size_t nJobs, size_t nWorkers, std::function<Outcome(size_t)> work, const std::atomic<bool>& stop);
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;
    ~CWorkerPool();

    size_t Threads() const { return m_threads.size(); }
    // Waits for job i's outcome; nullptr when the run was stopped before
    // the job was started (and so every job after it).
    const Outcome* Wait(size_t i);
    // Waits for every worker to end.
    void Join();

private:
    void Work();

    const size_t m_jobs;
    const std::function<Outcome(size_t)> m_work;
    const std::atomic<bool>& m_stop;
    std::vector<std::optional<Outcome>> m_results;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::atomic<size_t> m_next{0};
    size_t m_running = 0;  // workers that may still deliver a result
    std::vector<std::thread> m_threads;
};
