#include "batch/BatchRunner.h"

#include "batch/CompleteOutput.h"
#include "batch/ConvertFile.h"
#include "batch/FileIdentity.h"
#include "batch/InputList.h"
#include "batch/ProgressBar.h"
#include "batch/QuotedName.h"
#include "batch/StandardStreams.h"
#include "batch/Texts.h"
#include "imagefile/MemoryBudget.h"
#include "platform/core/CException.h"
#include "platform/core/CReplacingFile.h"
#include "util/PathUtil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace {

struct Job {
    CString input;
    CString output;
    std::string earlyFailure;  // known before converting
    bool skip = false;         // -n and the output exists
    std::string redone = {};   // -n: why the existing output is converted again
    // How the input is read, decided here once (nullptr: standard input,
    // or refused), and what that decision has to say.
    const FileFormat* format = nullptr;
    std::string warning;
};

// A run that names two files with one output gets the option that would
// keep them apart: --parents for files of different folders gathered into
// one, --keep-ending for one name with two endings.
std::string CollisionFailure(const BatchOptions& options, const CString& first, const CString& second,
                             const CString& output)
{
    const std::string firstName = QuotedName(first.str()), outputName = QuotedName(output.str());
    const auto folder = [](const CString& path) {
        const CString f = ExtractFolderPath(path);
        return ExistingFileIdentity(f.IsEmpty() ? CString(".") : f);
    };
    if (!options.strOutputDir.IsEmpty() && !options.bParents && folder(first) != folder(second))
        return Fmt(Tr("same output file as %s (%s); --parents keeps them apart"), firstName.c_str(),
                   outputName.c_str());
    const auto ending = [](const CString& path) {
        const int dot = EndingDot(path);
        return dot >= 0 ? path.Mid(dot) : CString();
    };
    if (!options.bKeepEnding && ending(first) != ending(second))
        return Fmt(Tr("same output file as %s (%s); --keep-ending keeps them apart"), firstName.c_str(),
                   outputName.c_str());
    return Fmt(Tr("same output file as %s (%s)"), firstName.c_str(), outputName.c_str());
}

// Outputs are told apart by the file they land on, not by their spelling,
// and planned before any work starts: two inputs with one output, or an
// output that is an input of the run, would make the result depend on timing
// or destroy a source. The later input is refused instead.
std::vector<Job> PlanJobs(const BatchOptions& options)
{
    std::map<FileIdentity, CString> inputs;
    for (const InputFile& file : options.files)
        if (auto id = file.path == kStandardStream ? StandardInputIdentity() : ExistingFileIdentity(file.path))
            inputs.emplace(*id, file.path);

    std::vector<Job> jobs;
    std::map<FileIdentity, CString> claimed;
    for (const InputFile& file : options.files) {
        const CString& input = file.path;
        Job job;
        job.input = input;
        job.output = OutputPathFor(input, options.strOutput, options.strOutputDir, file.keptFolder, options.format,
                                   options.bKeepEnding);
        job.earlyFailure = file.refusal;
        const bool named = input != kStandardStream;
        const bool toStandardOutput = job.output == kStandardStream;
        if (!job.earlyFailure.empty()) {
            // refused as it was listed
        } else if (named && NamesAFolder(input)) {
            job.earlyFailure = options.bRecursive ? FolderReadFailure(input) : Tr("is a folder (use -R)");
        } else if (named && !(job.format = PlanInput(input, options.bStrict, &job.earlyFailure, &job.warning))) {
            // nothing reads it
        } else if (!toStandardOutput && IsDanglingLink(job.output)) {
            // As cp: where the link points was never chosen for this output.
            job.earlyFailure =
                Fmt(Tr("not writing through the dangling symbolic link %s"), QuotedName(job.output.str()).c_str());
        } else if (options.bNoClobber && !toStandardOutput && ExistingFileIdentity(job.output) &&
                   (job.redone = WhyIncomplete(job.output, options.format,
                                               SIZE{options.area.width, options.area.height}, options.bytes))
                       .empty()) {
            job.skip = true;
        } else {
            const auto output = toStandardOutput ? StandardOutputIdentity() : OutputIdentity(job.output);
            const auto overwritten = output ? inputs.find(*output) : inputs.end();
            const std::string outputName = toStandardOutput ? Tr("standard output") : QuotedName(job.output.str());
            if (overwritten != inputs.end()) {
                job.earlyFailure = overwritten->second == input
                                       ? Fmt(Tr("output would overwrite its input (%s)"), outputName.c_str())
                                       : Fmt(Tr("output would overwrite the input %s (%s)"),
                                             QuotedName(overwritten->second.str()).c_str(), outputName.c_str());
            } else if (NamesATerminal(job.output)) {
                job.earlyFailure = Fmt(Tr("will not write a picture to a terminal (%s)"), outputName.c_str());
            } else if (output) {
                auto [it, fresh] = claimed.emplace(*output, input);
                if (!fresh)
                    job.earlyFailure = CollisionFailure(options, it->second, input, job.output);
            }
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

std::atomic<bool> g_stop{false};

struct Outcome {
    std::string failure;  // empty when converted
    ConvertNotes notes;
    bool skipped = false;
};

// Whatever goes wrong with one file is that file's failure; the run goes on.
std::string ConvertIsolated(const Job& job, const ConvertSettings& settings, ConvertNotes* pNotes)
{
    if (!job.earlyFailure.empty())
        return job.earlyFailure;
    try {
        return ConvertFile(job.input, job.format, job.output, settings, pNotes);
    } catch (const std::bad_alloc&) {
        return Tr("out of memory");
    } catch (const std::exception& e) {
        return Fmt(Tr("unexpected error: %s"), e.what());
    } catch (CException* e) {
        std::string reason = Fmt(Tr("unexpected error: %s"), static_cast<LPCSTR>(e->GetReason()));
        e->Delete();
        return reason;
    } catch (...) {
        return Tr("unexpected error");
    }
}

Outcome RunJob(const Job& job, const ConvertSettings& settings)
{
    Outcome outcome;
    if (job.skip) {
        outcome.skipped = true;
        return outcome;
    }
    outcome.failure = ConvertIsolated(job, settings, &outcome.notes);
    outcome.notes.warning = JoinWarnings(job.warning, outcome.notes.warning);
    return outcome;
}

}  // namespace

void StopBatch()
{
    g_stop = true;
}

int RunBatch(const BatchOptions& options, std::FILE* pErr, bool bProgress)
{
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Job> jobs = PlanJobs(options);
    if (options.bVerbose)
        for (const CString& name : options.passedOver)
            std::fprintf(pErr, Tr("nimaru-batch: %s: passed over: not a %s file\n"), QuotedName(name.str()).c_str(),
                         FormatNamesText(FormatRole::Read, Tr(", "), Tr(" or ")).c_str());
    // Folders that held no picture are not a run that did its work: the
    // user asked for pictures and would otherwise hear nothing. An empty
    // list is what was asked for, and converts nothing in silence.
    if (jobs.empty() && options.bWalkedFolders) {
        if (options.passedOver.empty())
            std::fprintf(pErr, Tr("nimaru-batch: nothing converted: the folders hold no %s file\n"),
                         FormatNamesText(FormatRole::Read, Tr(", "), Tr(" or ")).c_str());
        else
            std::fprintf(
                pErr,
                Tr("nimaru-batch: nothing converted: the folders hold no %s file (%zu passed over: not a picture)\n"),
                FormatNamesText(FormatRole::Read, Tr(", "), Tr(" or ")).c_str(), options.passedOver.size());
        return 1;
    }
    // One folder sync per folder at the end costs a tenth of a run of small
    // files less than one after every file; each file's data is synced anyway.
    CReplacingFile::SetSyncing(options.bSync);
    CReplacingFile::DeferFolderSyncs();
    ConvertSettings settings{options.tone, options.bMedian, options.bRotate, options.limits, options.bStrict};
    // One memory budget for the whole run: files decoded at once share it.
    CMemoryBudget shared(options.limits.maxMemory);
    settings.limits.pShared = &shared;
    settings.bAutoOrient = options.bAutoOrient;
    settings.format = options.format;
    settings.area = options.area;
    settings.bInvert = options.bInvert;
    settings.bytes = options.bytes;
    settings.bMakeOutputFolder = !options.strOutputDir.IsEmpty();
    // The processors are counted (a read of /sys) only when there is more
    // than one file and -j leaves the number of workers to them.
    size_t workers = std::min<size_t>(jobs.size(), 1);
    if (jobs.size() > 1)
        workers = std::min(jobs.size(), options.nJobs > 0 ? static_cast<size_t>(options.nJobs)
                                                          : std::max(1u, std::thread::hardware_concurrency()));

    std::vector<std::optional<Outcome>> results(jobs.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    size_t running = 0;  // workers that may still deliver a result

    auto work = [&] {
        for (size_t i; !g_stop && (i = next++) < jobs.size();) {
            Outcome outcome = RunJob(jobs[i], settings);
            std::lock_guard lock(mutex);
            results[i] = std::move(outcome);
            finished.notify_one();
        }
        std::lock_guard lock(mutex);
        --running;
        finished.notify_one();
    };
    // With one job this thread does the work itself; otherwise it only
    // reports. A worker that cannot be started leaves the work to the others.
    std::vector<std::thread> threads;
    for (size_t t = 0; workers > 1 && t < workers; ++t) {
        std::lock_guard lock(mutex);
        ++running;
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            --running;
            break;
        }
    }

    CProgressBar progress(pErr, bProgress && jobs.size() > 1, jobs.size());
    int failures = 0;
    size_t converted = 0, skipped = 0;
    auto report = [&](size_t i, const Outcome& outcome) {
        skipped += outcome.skipped;
        converted += !outcome.skipped && outcome.failure.empty();
        if (!outcome.notes.warning.empty() && outcome.failure.empty()) {
            progress.Clear();
            std::fprintf(pErr, Tr("nimaru-batch: %s: warning: %s\n"), QuotedName(jobs[i].input.str()).c_str(),
                         outcome.notes.warning.c_str());
        }
        if (options.bVerbose && !jobs[i].redone.empty()) {
            progress.Clear();
            std::fprintf(pErr, Tr("nimaru-batch: %s: converted again, since %s %s\n"),
                         QuotedName(jobs[i].input.str()).c_str(), QuotedName(jobs[i].output.str()).c_str(),
                         jobs[i].redone.c_str());
        }
        if (options.bVerbose && outcome.failure.empty() && !outcome.skipped) {
            progress.Clear();
            if (outcome.notes.threshold < 0)
                std::fprintf(pErr, Tr("nimaru-batch: %s: local threshold (%s)\n"),
                             QuotedName(jobs[i].input.str()).c_str(),
                             std::holds_alternative<SauvolaParams>(options.tone) ? "sauvola" : "paper");
            else
                std::fprintf(pErr, Tr("nimaru-batch: %s: threshold %d\n"), QuotedName(jobs[i].input.str()).c_str(),
                             outcome.notes.threshold);
        }
        if (outcome.failure.empty())
            return;
        progress.Clear();
        std::fprintf(pErr, "nimaru-batch: %s: %s\n", QuotedName(jobs[i].input.str()).c_str(), outcome.failure.c_str());
        ++failures;
    };
    if (threads.empty()) {
        for (size_t i = 0; i < jobs.size() && !g_stop; ++i) {
            progress.Show(i, QuotedName(jobs[i].input.str()));
            report(i, RunJob(jobs[i], settings));
        }
    } else {
        std::unique_lock lock(mutex);
        for (size_t i = 0; i < jobs.size(); ++i) {
            progress.Show(i, QuotedName(jobs[std::min(i + threads.size() - 1, jobs.size() - 1)].input.str()));
            finished.wait(lock, [&] { return results[i].has_value() || running == 0; });
            if (!results[i])
                break;  // stopped: this file and the ones after it were never started
            report(i, *results[i]);
        }
    }
    progress.Show(converted + skipped + static_cast<size_t>(failures), "");
    progress.Clear();
    for (auto& t : threads)
        t.join();
    CReplacingFile::SyncDeferredFolders();
    // A run on a terminal ends with its counts; elsewhere only a run of
    // several files where something failed or was skipped says so.
    if (!options.bQuiet && (bProgress || (jobs.size() > 1 && converted < jobs.size()))) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // One file converted on a terminal says where its output went.
        if (jobs.size() == 1 && converted == 1 && options.passedOver.empty()) {
            const std::string output =
                jobs[0].output == kStandardStream ? Tr("standard output") : QuotedName(jobs[0].output.str());
            std::fprintf(pErr, Tr("nimaru-batch: %s converted into %s in %.1f s\n"),
                         QuotedName(jobs[0].input.str()).c_str(), output.c_str(), seconds);
            return failures;
        }
        std::string summary =
            Fmt(converted == 1 ? Tr("nimaru-batch: %zu file converted, %d failed, %zu skipped in %.1f s\n")
                               : Tr("nimaru-batch: %zu files converted, %d failed, %zu skipped in %.1f s\n"),
                converted, failures, skipped, seconds);
        if (!options.passedOver.empty() && !summary.empty() && summary.back() == '\n')
            summary.insert(summary.size() - 1, Fmt(Tr("; %zu passed over: not a picture"), options.passedOver.size()));
        std::fputs(summary.c_str(), pErr);
    }
    return failures;
}
