/*
 * Turns outcomes into lines on the error stream and keeps the counts printed at the end. File
 * enters each job as converted, skipped or failed, and Animation takes frames back out of the
 * converted count when their output was not made, so it has to follow File for those frames. The
 * bar and the messages share one terminal line, which is why the bar is cleared before a message.
 */
#include "batch/RunReport.h"

#include "batch/QuotedName.h"
#include "batch/StandardStreams.h"
#include "batch/Texts.h"
#include "binarize/ToneOptions.h"
#include "imagefile/Formats.h"
#include "imagefile/Refusals.h"

std::string JobName(const Job& job)
{
    return PageName(QuotedName(job.input.str()), job.page, PageCount{job.pages, false, job.frames}, Tr);
}

void ReportPassedOver(const BatchOptions& options, std::FILE* pErr)
{
    for (const CString& name : options.passedOver)
        std::fprintf(pErr, Tr("nimaru-batch: %s: passed over: not a %s file\n"), QuotedName(name.str()).c_str(),
                     FormatNamesText(FormatRole::Read, Tr(", "), Tr(" or ")).c_str());
}

// The singular sentence is for exactly one name passed over. Each case is a whole sentence of its
// own, so that it can be translated as one.
void ReportNothingFound(const BatchOptions& options, std::FILE* pErr)
{
    if (options.passedOver.empty())
        std::fprintf(pErr, Tr("nimaru-batch: nothing converted: the folders hold no %s file\n"),
                     FormatNamesText(FormatRole::Read, Tr(", "), Tr(" or ")).c_str());
    else if (options.passedOver.size() == 1)
        std::fprintf(pErr,
                     Tr("nimaru-batch: nothing converted: the folders hold no %s file (1 other file passed over)\n"),
                     FormatNamesText(FormatRole::Read, Tr(", "), Tr(" or ")).c_str());
    else
        std::fprintf(pErr,
                     Tr("nimaru-batch: nothing converted: the folders hold no %s file (%zu other files passed over)\n"),
                     FormatNamesText(FormatRole::Read, Tr(", "), Tr(" or ")).c_str(), options.passedOver.size());
}

// A single job gets no bar even when progress is wanted, but the wish is kept, because Summary
// then still says how that one file ended.
CRunReport::CRunReport(const BatchOptions& options, const std::vector<Job>& jobs, std::FILE* pErr, bool bProgress)
    : m_options(options),
      m_jobs(jobs),
      m_err(pErr),
      m_progressWanted(bProgress),
      m_progress(pErr, bProgress && jobs.size() > 1, jobs.size())
{
}

void CRunReport::Show(size_t i, const std::string& current)
{
    m_progress.Show(i, current);
}

void CRunReport::File(size_t i, const Outcome& outcome)
{
    // Each bool adds 0 or 1. A job counts as converted only when it was neither skipped nor
    // failed.
    m_skipped += outcome.skipped;
    m_converted += !outcome.skipped && outcome.failure.empty();
    // A failed job's warning is left out; its failure line below speaks for it.
    if (!outcome.notes.warning.empty() && outcome.failure.empty()) {
        m_progress.Clear();
        std::fprintf(m_err, Tr("nimaru-batch: %s: warning: %s\n"), JobName(m_jobs[i]).c_str(),
                     outcome.notes.warning.c_str());
    }
    if (m_options.bVerbose && !m_jobs[i].redone.empty()) {
        m_progress.Clear();
        std::fprintf(m_err, Tr("nimaru-batch: %s: converted again: %s is there, but %s\n"), JobName(m_jobs[i]).c_str(),
                     QuotedName(m_jobs[i].output.str()).c_str(), m_jobs[i].redone.c_str());
    }
    if (m_options.bVerbose && outcome.failure.empty() && !outcome.skipped) {
        m_progress.Clear();
        // A local threshold has no single value for the picture, so its word is printed in place
        // of a number.
        if (const char* local = LocalThresholdWord(m_options.settings.tone))
            std::fprintf(m_err, Tr("nimaru-batch: %s: local threshold (%s)\n"), JobName(m_jobs[i]).c_str(), local);
        else
            std::fprintf(m_err, Tr("nimaru-batch: %s: threshold %d\n"), JobName(m_jobs[i]).c_str(),
                         outcome.notes.threshold);
    }
    if (outcome.failure.empty())
        return;
    m_progress.Clear();
    std::fprintf(m_err, "nimaru-batch: %s: %s\n", JobName(m_jobs[i]).c_str(), outcome.failure.c_str());
    ++m_failures;
}

void CRunReport::Animation(const CString& output, size_t made, size_t frames, int failed,
                           const std::string& writeFailure)
{
    // With 10 frames of which 2 failed, File has counted 8 converted and 2 failures. Taking back
    // the 8 leaves none converted, and the failures stay at 2 because each failed frame is already
    // among them. Frames missing without a failure say nothing here.
    if (made < frames && failed > 0) {
        m_progress.Clear();
        std::fprintf(m_err, Tr("nimaru-batch: %s: not written: %d of %zu frames failed\n"),
                     QuotedName(output.str()).c_str(), failed, frames);
        m_converted -= made;
    } else if (!writeFailure.empty()) {
        m_progress.Clear();
        std::fprintf(m_err, Tr("nimaru-batch: %s\n"), writeFailure.c_str());
        m_converted -= made;
        // The frames themselves succeeded, so the output that could not be written has not been
        // counted as a failure yet.
        ++m_failures;
    }
}

void CRunReport::EndProgress()
{
    // Cleared right after this last drawing, so that the summary starts on an empty line.
    m_progress.Show(m_converted + m_skipped + static_cast<size_t>(m_failures), "");
    m_progress.Clear();
}

// Away from a terminal, 5 jobs that all converted print nothing, while 4 converted and 1 skipped
// print the counts.
void CRunReport::Summary(std::chrono::steady_clock::time_point start) const
{
    // A run on a terminal ends with its counts; elsewhere only a run of
    // several files where something failed or was skipped says so.
    if (!m_options.bQuiet && (m_progressWanted || (m_jobs.size() > 1 && m_converted < m_jobs.size()))) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // One file converted on a terminal says where its output went.
        if (m_jobs.size() == 1 && m_converted == 1 && m_options.passedOver.empty()) {
            const std::string output =
                m_jobs[0].output == kStandardStream ? Tr("standard output") : QuotedName(m_jobs[0].output.str());
            std::fprintf(m_err, Tr("nimaru-batch: %s converted into %s in %.1f s\n"), JobName(m_jobs[0]).c_str(),
                         output.c_str(), seconds);
            return;
        }
        std::string summary =
            Fmt(m_converted == 1 ? Tr("nimaru-batch: %zu file converted, %d failed, %zu skipped in %.1f s\n")
                                 : Tr("nimaru-batch: %zu files converted, %d failed, %zu skipped in %.1f s\n"),
                m_converted, m_failures, m_skipped, seconds);
        // The addition goes in before the final newline: "in 1.2 s" becomes "in 1.2 s; 3 passed
        // over: ..." on the same line. The checks keep the position valid for a translation that
        // is empty or ends otherwise.
        if (!m_options.passedOver.empty() && !summary.empty() && summary.back() == '\n')
            summary.insert(summary.size() - 1, Fmt(Tr("; %zu passed over: not a %s file"), m_options.passedOver.size(),
                                                   FormatNamesText(FormatRole::Read, Tr(", "), Tr(" or ")).c_str()));
        std::fputs(summary.c_str(), m_err);
    }
}
