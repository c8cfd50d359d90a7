// What a run says on its error stream: what a folder walk passed over, each
// file's warning, -v lines and failure in input order (the progress line
// cleared before each), and its counts at the end.
#pragma once

#include "batch/BatchOptions.h"
#include "batch/Job.h"
#include "batch/ProgressBar.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// -v: each name a folder walk passed over.
void ReportPassedOver(const BatchOptions& options, std::FILE* pErr);
// That the folders walked held no picture.
void ReportNothingFound(const BatchOptions& options, std::FILE* pErr);

class CRunReport {
public:
    // bProgress: a progress line, for a run of several files.
    CRunReport(const BatchOptions& options, const std::vector<Job>& jobs, std::FILE* pErr, bool bProgress);

    // The progress line, i files done and the name under way.
    void Show(size_t i, const std::string& current);
    // Job i's outcome, as it is taken in input order.
    void File(size_t i, const Outcome& outcome);
    // What became of an animation's output once its frames were taken:
    // made of them, of frames in all, failed of them, and what writing it
    // said (empty: written, or not tried since a frame failed).
    void Animation(const CString& output, size_t made, size_t frames, int failed, const std::string& writeFailure);
    // The progress line full, then gone.
    void EndProgress();
    // The counts, or where a single output went, as the options say.
    void Summary(std::chrono::steady_clock::time_point start) const;

    int Failures() const { return m_failures; }

private:
    const BatchOptions& m_options;
    const std::vector<Job>& m_jobs;
    std::FILE* m_err;
    bool m_progressWanted;
    CProgressBar m_progress;
    int m_failures = 0;
    size_t m_converted = 0, m_skipped = 0;
};
