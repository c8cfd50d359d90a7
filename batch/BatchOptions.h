// The command line of nimaru-batch.
#pragma once

#include "platform/core/CString.h"

#include <string>
#include <vector>

struct BatchOptions {
    int nThreshold = 127;
    BOOL bMedian = FALSE;
    BOOL bRotate = FALSE;
    CString strOutput;     // -o: the one output file
    CString strOutputDir;  // -d: the folder for every output
    int nJobs = 0;         // 0: one per core
    bool bQuiet = false;
    std::vector<CString> files;
};

enum class BatchCommand { Convert, Help, Version, UsageError };

// Reads argv GNU-style: short options may be bundled (-mr) or carry their
// value attached (-t100); long ones take "--name value" or "--name=value";
// "--" ends the options. On a usage error *pError says what was wrong.
BatchCommand ParseBatchOptions(int argc, const char* const* argv, BatchOptions* pOptions, std::string* pError);

extern const char kBatchUsage[];
extern const char kBatchHelp[];
