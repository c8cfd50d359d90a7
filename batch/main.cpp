// nimaru-batch: the command-line converter. Its output files are byte for
// byte those that the dialog saves with the same settings.
#include "batch/BatchOptions.h"
#include "batch/BatchRunner.h"
#include "batch/InputList.h"
#include "batch/Interrupts.h"
#include "batch/QuotedName.h"
#include "batch/StandardStreams.h"
#include "batch/Texts.h"
#include "platform/core/CrtIo.h"
#include "version/VersionInfo.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

bool g_quiet = false;

void SayStopped(int sig)
{
    if (!g_quiet)
        std::fprintf(stderr, Tr("nimaru-batch: stopped by signal %d; files not yet started were not converted\n"), sig);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!OpenClosedStandardStreams())
        return 2;  // nowhere safe to say so
    OpenConverterCatalog();
    BatchOptions options;
    std::string error;
    switch (ParseBatchOptions(argc, argv, &options, &error)) {
    case BatchCommand::Help:
        std::fputs(Tr(kBatchHelp), stdout);
        return 0;
    case BatchCommand::Version:
        std::printf("nimaru-batch (Nimaru) %u.%u.%u.%u\n", kVersionInfo.fileVersion[0], kVersionInfo.fileVersion[1],
                    kVersionInfo.fileVersion[2], kVersionInfo.fileVersion[3]);
        return 0;
    case BatchCommand::UsageError:
        std::fprintf(stderr, Tr("nimaru-batch: %s\n%sTry 'nimaru-batch --help' for more information.\n"), error.c_str(),
                     Tr(kBatchUsage));
        return 2;
    case BatchCommand::Convert:
        break;
    }

    for (const InputFile& file : options.files)
        if (file.path == "-" && _isatty(_fileno(stdin))) {
            std::fputs(Tr("nimaru-batch: will not read a picture from a terminal; redirect standard input or name a "
                          "file\n"),
                       stderr);
            return 2;
        }
    if (!options.strOutput.IsEmpty() && NamesATerminal(options.strOutput)) {
        std::fputs(Tr("nimaru-batch: will not write a picture to a terminal; redirect standard output or give "
                      "--output a file name\n"),
                   stderr);
        return 2;
    }

    // A reader that went away, or a file size limit, fails the one write
    // with its reason instead of killing the whole run.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    g_quiet = options.bQuiet;
    WatchInterrupts(SayStopped);

    if (!options.strFilesFrom.IsEmpty() &&
        !ReadFileList(options.strFilesFrom, options.bNullSeparated, &options.files, &error)) {
        std::fprintf(stderr, Tr("nimaru-batch: %s\n"), error.c_str());
        return 2;
    }
    // The output folder is made once, before any file, so that a folder
    // that cannot be made is one error rather than one per file.
    if (!options.strOutputDir.IsEmpty()) {
        std::error_code made;
        std::filesystem::create_directories(options.strOutputDir.str(), made);
        if (made) {
            std::fprintf(stderr, Tr("nimaru-batch: cannot make the output folder %s: %s\n"),
                         QuotedName(options.strOutputDir.str()).c_str(), std::strerror(made.value()));
            return 1;
        }
    }
    std::vector<std::string> notes;
    ExpandFolders(&options, &notes);
    if (!options.bQuiet)
        for (const std::string& note : notes)
            std::fprintf(stderr, "nimaru-batch: %s\n", note.c_str());
    if (!options.strOutput.IsEmpty() &&
        (options.files.empty() || (options.files.size() > 1 && !TakesFrames(options.settings.format)))) {
        std::fprintf(stderr, Tr("nimaru-batch: --output takes one input file only, and %zu were found\n"),
                     options.files.size());
        return 2;
    }

    // A terminal that cannot move its cursor gets no bar.
    const char* term = std::getenv("TERM");
    const bool progress = !options.bQuiet && _isatty(_fileno(stderr)) && !(term && std::strcmp(term, "dumb") == 0);
    const int failures = RunBatch(options, stderr, progress);
    if (const int sig = InterruptSignal()) {
        if (ClaimFarewell())
            SayStopped(sig);
        return 128 + sig;
    }
    return failures > 0 ? 1 : 0;
}
