#include "batch/BatchRunner.h"

#include "batch/CompleteOutput.h"
#include "batch/ConvertFile.h"
#include "batch/FileIdentity.h"
#include "batch/InputList.h"
#include "batch/Job.h"
#include "batch/QuotedName.h"
#include "batch/RunReport.h"
#include "batch/RunSettings.h"
#include "batch/StandardStreams.h"
#include "batch/Texts.h"
#include "batch/WorkerPool.h"
#include "platform/core/CException.h"
#include "platform/core/CReplacingFile.h"
#include "util/PathUtil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>

namespace {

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
// or destroy a source. The later input is refused instead, on every run:
// -n skips only an output the run would otherwise write. bOneAnimation: every
// job is a frame of the one -o output; otherwise a paged file in a format
// that takes frames is an animation of its own, under its own output.
std::vector<Job> PlanJobs(const BatchOptions& options, bool bOneAnimation)
{
    std::map<FileIdentity, CString> inputs;
    for (const InputFile& file : options.files)
        if (auto id = file.path == kStandardStream ? StandardInputIdentity() : ExistingFileIdentity(file.path))
            inputs.emplace(*id, file.path);

    std::vector<Job> jobs;
    std::map<FileIdentity, CString> claimed;
    // Where one output goes: refused before any work when it cannot be
    // written, is an input, or is another job's. bFrame: the output is
    // shared with the animation's other frames and judged with them.
    auto planOutput = [&](Job& job, bool bFrame) {
        const CString& input = job.input;
        const bool toStandardOutput = job.output == kStandardStream;
        if (const CString planted = toStandardOutput ? CString() : CReplacingFile::RefusedLink(job.output);
            !planted.IsEmpty()) {
            // Anyone may have put it there to turn this output onto a file of
            // this user's; the kernel refuses to follow it for cp alike.
            job.earlyFailure = Fmt(Tr("not writing through the symbolic link %s owned by another user"),
                                   QuotedName(planted.str()).c_str());
        } else if (!toStandardOutput && IsDanglingLink(job.output)) {
            // As cp: where the link points was never chosen for this output.
            job.earlyFailure =
                Fmt(Tr("not writing through the dangling symbolic link %s"), QuotedName(job.output.str()).c_str());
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
            } else if (output && !bFrame) {
                auto [it, fresh] = claimed.emplace(*output, input);
                if (!fresh)
                    job.earlyFailure = CollisionFailure(options, it->second, input, job.output);
            }
            if (job.earlyFailure.empty() && options.bNoClobber && !toStandardOutput && !bFrame &&
                ExistingFileIdentity(job.output))
                job.skip = IsCompleteOutput(job.output, *FormatOfKind(options.settings.format),
                                            OutputSettingsFor(options.settings, input, job.output), &job.redone);
        }
    };
    // An animation's one output is judged once, by all its frames.
    const auto judgeFrames = [&](Job& first, int frames) {
        if (!options.bNoClobber || first.output == kStandardStream || !ExistingFileIdentity(first.output))
            return false;
        OutputSettings written = OutputSettingsFor(options.settings, first.input, first.output);
        written.frames = frames;
        return IsCompleteOutput(first.output, *FormatOfKind(options.settings.format), written, &first.redone);
    };
    int animations = bOneAnimation ? 1 : 0;
    for (const InputFile& file : options.files) {
        const CString& input = file.path;
        Job job;
        job.input = input;
        job.output = OutputPathFor(input, options.strOutput, options.strOutputDir, file.keptFolder,
                                   options.settings.format, options.bKeepEnding);
        job.earlyFailure = file.refusal;
        const bool named = input != kStandardStream;
        if (!job.earlyFailure.empty()) {
            // refused as it was listed
        } else if (named && NamesAFolder(input)) {
            job.earlyFailure = options.bRecursive ? FolderReadFailure(input) : Tr("is a folder (use -R)");
        } else if (named &&
                   !(job.format = PlanInput(input, options.settings.bStrict, &job.earlyFailure, &job.warning))) {
            // nothing reads it
        } else if (const PageCount pages = options.settings.bAllPages && job.format && job.format->countPages
                                               ? job.format->countPages(input)
                                               : PageCount{};
                   pages.pages > 1) {
            // Every page is a job of its own, with an output of its own.
            if (pages.atLeast)
                job.earlyFailure = Fmt(pages.frames ? Tr("holds more than %d frames, more than --all-pages converts")
                                                    : Tr("holds more than %d pages, more than --all-pages converts"),
                                       kCountedPages);
            else if (job.output == kStandardStream)
                job.earlyFailure =
                    Fmt(pages.frames ? Tr("holds %d frames: --all-pages cannot write them to standard output")
                                     : Tr("holds %d pages: --all-pages cannot write them to standard output"),
                        pages.pages);
            if (!job.earlyFailure.empty()) {
                jobs.push_back(std::move(job));
                continue;
            }
            // In a format that takes frames the file's pages are the frames
            // of its own output, planned, judged and refused as one.
            const bool ownAnimation = !bOneAnimation && TakesFrames(options.settings.format);
            if (ownAnimation) {
                planOutput(job, false);
                if (job.earlyFailure.empty())
                    job.skip = judgeFrames(job, pages.pages);
                if (job.earlyFailure.empty() && !job.skip)
                    job.earlyFailure = OutputNotReady(options.settings, job.output);
                if (!job.earlyFailure.empty()) {
                    jobs.push_back(std::move(job));
                    continue;
                }
                job.animation = animations++;
            }
            if (job.format->openPages)
                job.walk = std::make_shared<CPageWalk>(*job.format, input, pages.pages);
            for (int page = 0; page < pages.pages; ++page) {
                Job pageJob = job;
                pageJob.page = page;
                pageJob.pages = pages.pages;
                pageJob.frames = pages.frames;
                if (ownAnimation) {
                    if (page > 0)
                        pageJob.redone.clear();  // said once, of the output
                    jobs.push_back(std::move(pageJob));
                    continue;
                }
                if (!bOneAnimation)
                    pageJob.output = PageOutputPath(job.output, options.strOutput.IsEmpty(), page, pages.pages);
                planOutput(pageJob, bOneAnimation);
                jobs.push_back(std::move(pageJob));
            }
            continue;
        }
        if (job.earlyFailure.empty())
            planOutput(job, bOneAnimation);
        jobs.push_back(std::move(job));
    }
    const auto planned = [](const Job& job) { return job.earlyFailure.empty(); };
    if (bOneAnimation) {
        const bool skip =
            !jobs.empty() && std::all_of(jobs.begin(), jobs.end(), planned) && judgeFrames(jobs[0], int(jobs.size()));
        for (Job& job : jobs) {
            job.skip = skip;
            job.animation = 0;
        }
    }
    // What the output's format needs is known before any picture is decoded:
    // without it each output fails as its write would, and none is decoded in vain.
    for (Job& job : jobs)
        if (job.earlyFailure.empty() && !job.skip)
            job.earlyFailure = OutputNotReady(options.settings, job.output);
    return jobs;
}

std::atomic<bool> g_stop{false};

// Whatever goes wrong with one file is that file's failure; the run goes on.
std::string ConvertIsolated(const Job& job, const ConvertSettings& settings, ConvertNotes* pNotes, InkPlane* pFrame)
{
    if (!job.earlyFailure.empty())
        return job.earlyFailure;
    try {
        if (pFrame)
            return ConvertFrame(job.input, job.format, settings, pFrame, pNotes, job.page, job.walk.get());
        return ConvertFile(job.input, job.format, job.output, settings, pNotes, job.page, job.walk.get());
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

Outcome RunJob(const Job& job, const ConvertSettings& settings, bool bFrame)
{
    // A page of a walked file takes its turn before it holds anything, and
    // passes it on however it ends.
    struct Turn {
        CPageWalk* walk;
        int page;
        ~Turn()
        {
            if (walk)
                walk->EndTurn(page);
        }
    } turn{job.walk.get(), job.page};
    if (turn.walk)
        turn.walk->WaitTurn(job.page);
    Outcome outcome;
    if (job.skip) {
        outcome.skipped = true;
        return outcome;
    }
    outcome.failure = ConvertIsolated(job, settings, &outcome.notes, bFrame ? &outcome.frame : nullptr);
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
    // Several inputs, or the pages of one (--all-pages), with one output of
    // a format that holds frames are an animation, and so is each paged
    // file's output without -o: each frame is made as its own file would
    // be, and the output is written once all of them are.
    const bool oneAnimation = !options.strOutput.IsEmpty() && TakesFrames(options.settings.format) &&
                              (options.files.size() > 1 || options.settings.bAllPages);
    const std::vector<Job> jobs = PlanJobs(options, oneAnimation);
    if (options.bVerbose)
        ReportPassedOver(options, pErr);
    // Folders that held no picture are not a run that did its work: the
    // user asked for pictures and would otherwise hear nothing. An empty
    // list is what was asked for, and converts nothing in silence.
    if (jobs.empty() && options.bWalkedFolders) {
        ReportNothingFound(options, pErr);
        return 1;
    }
    // One folder sync per folder at the end costs a tenth of a run of small
    // files less than one after every file; each file's data is synced anyway.
    CReplacingFile::SetSyncing(options.bSync);
    CReplacingFile::DeferFolderSyncs();
    const CRunSettings run(options);
    const ConvertSettings& settings = run.Settings();
    CWorkerPool pool(
        jobs.size(), WorkerCount(jobs.size(), options.nJobs),
        [&](size_t i) { return RunJob(jobs[i], settings, jobs[i].animation >= 0); }, g_stop);

    CRunReport report(options, jobs, pErr, bProgress);
    // Each animation's frames as they are taken, and how many of its jobs are.
    struct Animation {
        size_t first = 0, frames = 0, taken = 0;
        int failed = 0;
        std::vector<InkPlane> made;
    };
    std::vector<Animation> animations;
    for (size_t i = 0; i < jobs.size(); ++i)
        if (const int a = jobs[i].animation; a >= 0) {
            if (size_t(a) >= animations.size()) {
                animations.resize(size_t(a) + 1);
                animations.back().first = i;
            }
            ++animations[size_t(a)].frames;
        }
    // An animation is written whole or not at all, once its last frame is taken.
    const auto writeAnimation = [&](Animation& animation) {
        if (!animation.made.empty() && !g_stop) {
            const Job& first = jobs[animation.first];
            report.Animation(first.output, animation.made.size(), animation.frames, animation.failed,
                             animation.made.size() == animation.frames
                                 ? WriteFrames(animation.made, settings, first.input, first.output)
                                 : std::string());
        }
        animation.made = {};
    };
    const auto take = [&](size_t i, const Outcome& outcome) {
        report.File(i, outcome);
        if (jobs[i].animation < 0)
            return;
        Animation& animation = animations[size_t(jobs[i].animation)];
        animation.failed += !outcome.failure.empty();
        if (!outcome.skipped && outcome.failure.empty())
            animation.made.push_back(outcome.frame);
        if (++animation.taken == animation.frames && !oneAnimation)
            writeAnimation(animation);
    };
    if (pool.Threads() == 0) {
        for (size_t i = 0; i < jobs.size() && !g_stop; ++i) {
            report.Show(i, JobName(jobs[i]));
            take(i, RunJob(jobs[i], settings, jobs[i].animation >= 0));
        }
    } else {
        for (size_t i = 0; i < jobs.size(); ++i) {
            report.Show(i, JobName(jobs[std::min(i + pool.Threads() - 1, jobs.size() - 1)]));
            const Outcome* outcome = pool.Wait(i);
            if (!outcome)
                break;  // stopped: this file and the ones after it were never started
            take(i, *outcome);
        }
    }
    report.EndProgress();
    pool.Join();
    // The one -o output is written after the progress line has gone.
    if (oneAnimation && !animations.empty())
        writeAnimation(animations[0]);
    CReplacingFile::SyncDeferredFolders();
    report.Summary(start);
    return report.Failures();
}
