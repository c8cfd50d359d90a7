// The command line of nimaru-batch.
#pragma once

#include "batch/ConvertFile.h"
#include "platform/core/CString.h"

#include <optional>
#include <string>
#include <vector>

// One file to convert, and what decides where its output goes.
struct InputFile {
    InputFile(const char* pszPath) : path(pszPath) {}
    InputFile(const CString& strPath, const CString& strKeptFolder = {}) : path(strPath), keptFolder(strKeptFolder) {}

    CString path;
    // The folders between --output-dir and the output ("a/b/", or empty):
    // where a file found by -R lay below the folder given, or the folders
    // of its name under --parents.
    CString keptFolder;
    // Why the file is refused before anything is read (a "-" in a list).
    std::string refusal;
};

struct BatchOptions {
    // What each file's conversion is told: -t, --dither, -m, -r,
    // --max-pixels, --max-memory, --strict, --format (or -o's ending),
    // --no-auto-orient, --size, --fit, --invert, --bytes, --progmem and --all-pages.
    ConvertSettings settings;
    CString strOutput;      // -o: the one output file
    CString strOutputDir;   // -d: the folder for every output
    int nJobs = 0;          // 0: one per core
    bool bVerbose = false;  // -v: the threshold of each file
    bool bQuiet = false;
    bool bRecursive = false;      // -R: folders are walked
    bool bNoClobber = false;      // -n: an input whose output exists is skipped
    bool bSync = false;           // --sync: each output is synced to disk before it is named
    CString strFilesFrom;         // --files-from: a list of names ("-": standard input)
    bool bNullSeparated = false;  // -0: the list's names end with NUL, not newline
    bool bParents = false;        // --parents: each name's folders are kept under --output-dir
    bool bKeepEnding = false;     // --keep-ending: the input's ending kept in the output's name
    bool bBytesGiven = false;     // --bytes, refused for formats without a byte layout
    std::vector<InputFile> files;
    // What -R found besides pictures (names the converter does not read),
    // and whether it walked any folder: both for the run's report.
    std::vector<CString> passedOver;
    bool bWalkedFolders = false;
};

enum class BatchCommand { Convert, Help, Version, UsageError };

// Reads argv with getopt_long, as every GNU tool does: short options may be
// bundled (-mr) or carry their value attached (-t100); long ones take
// "--name value" or "--name=value" and may be shortened to any unique
// prefix; "--" ends the options. On a usage error *pError says what was
// wrong, in getopt's words where it is getopt's refusal.
BatchCommand ParseBatchOptions(int argc, const char* const* argv, BatchOptions* pOptions, std::string* pError);

extern const char kBatchUsage[];
extern const char kBatchHelp[];
