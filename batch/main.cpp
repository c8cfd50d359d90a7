// nimaru-batch: the command-line converter. Its output files are byte for
// byte those that the dialog saves with the same settings.
#include "app/version/VersionInfo.h"
#include "batch/BatchOptions.h"
#include "batch/BatchRunner.h"
#include "batch/Interrupts.h"
#include "platform/core/CrtIo.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    BatchOptions options;
    std::string error;
    switch (ParseBatchOptions(argc, argv, &options, &error)) {
    case BatchCommand::Help:
        std::fputs(kBatchHelp, stdout);
        return 0;
    case BatchCommand::Version:
        std::printf("nimaru-batch (Nimaru) %u.%u.%u.%u\n", kVersionInfo.fileVersion[0], kVersionInfo.fileVersion[1],
                    kVersionInfo.fileVersion[2], kVersionInfo.fileVersion[3]);
        return 0;
    case BatchCommand::UsageError:
        std::fprintf(stderr, "nimaru-batch: %s\n%sTry 'nimaru-batch --help' for more information.\n", error.c_str(),
                     kBatchUsage);
        return 2;
    case BatchCommand::Convert:
        break;
    }

    // A reader that went away, or a file size limit, fails the one write
    // with its reason instead of killing the whole run.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    WatchInterrupts();

    const bool progress = !options.bQuiet && _isatty(_fileno(stderr));
    const int failures = RunBatch(options, stderr, progress);
    if (const int sig = InterruptSignal()) {
        if (!options.bQuiet)
            std::fprintf(stderr, "nimaru-batch: stopped by signal %d; files not yet started were not converted\n", sig);
        return 128 + sig;
    }
    if (failures > 0 && options.files.size() > 1 && !options.bQuiet)
        std::fprintf(stderr, "nimaru-batch: %d of %zu files failed\n", failures, options.files.size());
    return failures > 0 ? 1 : 0;
}
