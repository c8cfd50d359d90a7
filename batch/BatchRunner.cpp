#include "batch/BatchRunner.h"

#include "batch/ConvertFile.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {

struct Job {
    CString input;
    CString output;
    std::string earlyFailure;  // known before converting
};

// Two inputs that would write the same output would make the result depend
// on timing; the later one is refused instead.
std::vector<Job> PlanJobs(const BatchOptions& options)
{
    std::vector<Job> jobs;
    std::map<CString, CString> claimed;
    for (const CString& input : options.files) {
        Job job{input, OutputPathFor(input, options.strOutput, options.strOutputDir), {}};
        if (ImageFileKindOf(input) != ImageFileKind::Unknown) {
            auto [it, fresh] = claimed.emplace(job.output, input);
            if (!fresh)
                job.earlyFailure = "same output file as " + it->second.str() + " (" + job.output.str() + ")";
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

std::string RunJob(const Job& job, const ConvertSettings& settings)
{
    return job.earlyFailure.empty() ? ConvertFile(job.input, job.output, settings) : job.earlyFailure;
}

class ProgressLine {
public:
    ProgressLine(std::FILE* pErr, bool bShow, size_t total) : m_err(pErr), m_show(bShow), m_total(total) {}

    void Show(size_t done, const CString& current)
    {
        if (!m_show)
            return;
        std::fprintf(m_err, "\r\033[K[%zu/%zu] %s", done, m_total, static_cast<LPCSTR>(current));
        std::fflush(m_err);
        m_visible = true;
    }
    void Clear()
    {
        if (m_visible)
            std::fputs("\r\033[K", m_err);
        m_visible = false;
    }

private:
    std::FILE* m_err;
    bool m_show;
    size_t m_total;
    bool m_visible = false;
};

}  // namespace

int RunBatch(const BatchOptions& options, std::FILE* pErr, bool bProgress)
{
    const std::vector<Job> jobs = PlanJobs(options);
    const ConvertSettings settings{options.nThreshold, options.bMedian, options.bRotate};
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers = std::min(jobs.size(), static_cast<size_t>(options.nJobs > 0 ? options.nJobs : cores));

    std::vector<std::optional<std::string>> results(jobs.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next{0};

    auto work = [&] {
        for (size_t i; (i = next++) < jobs.size();) {
            std::string reason = RunJob(jobs[i], settings);
            std::lock_guard lock(mutex);
            results[i] = std::move(reason);
            finished.notify_one();
        }
    };
    // With one job this thread does the work itself; otherwise it only reports.
    std::vector<std::thread> threads;
    if (workers > 1)
        for (size_t t = 0; t < workers; ++t)
            threads.emplace_back(work);

    ProgressLine progress(pErr, bProgress && jobs.size() > 1, jobs.size());
    int failures = 0;
    if (workers <= 1) {
        for (size_t i = 0; i < jobs.size(); ++i) {
            progress.Show(i, jobs[i].input);
            const std::string reason = RunJob(jobs[i], settings);
            if (!reason.empty()) {
                progress.Clear();
                std::fprintf(pErr, "nimaru-batch: %s: %s\n", static_cast<LPCSTR>(jobs[i].input), reason.c_str());
                ++failures;
            }
        }
    } else {
        std::unique_lock lock(mutex);
        for (size_t i = 0; i < jobs.size(); ++i) {
            progress.Show(i, jobs[std::min(i + workers - 1, jobs.size() - 1)].input);
            finished.wait(lock, [&] { return results[i].has_value(); });
            if (!results[i]->empty()) {
                progress.Clear();
                std::fprintf(pErr, "nimaru-batch: %s: %s\n", static_cast<LPCSTR>(jobs[i].input), results[i]->c_str());
                ++failures;
            }
        }
    }
    progress.Show(jobs.size(), "");
    progress.Clear();
    for (auto& t : threads)
        t.join();
    return failures;
}
