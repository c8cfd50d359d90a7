#include "batch/BatchOptions.h"

#include <charconv>
#include <cstring>

const char kBatchUsage[] = "Usage: nimaru-batch [OPTIONS] FILE...\n";

const char kBatchHelp[] =
    "Usage: nimaru-batch [OPTIONS] FILE...\n"
    "Convert BMP (8- or 24-bit) and JPEG pictures into 256 x 256 two-colour BMP files.\n"
    "Each picture is fitted with white margins, turned to gray and cut into black and\n"
    "white at the threshold. By default FILE's output is written beside it, named as\n"
    "FILE up to its last '.' followed by \"_bw.bmp\".\n"
    "\n"
    "  -t, --threshold N    gray level from 0 to 255 that turns white (default 127)\n"
    "  -m, --median         remove noise with a 3 x 3 median filter\n"
    "  -r, --rotate         turn the picture a quarter turn counter-clockwise\n"
    "  -o, --output FILE    write the output to FILE (one input only)\n"
    "  -d, --output-dir DIR write every output into DIR\n"
    "  -j, --jobs N         convert N files at a time (default: one per core)\n"
    "  -q, --quiet          no progress line and no summary\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Files are read by their name's ending: .bmp, or .jpg, .jpeg, .jpe.\n"
    "Exit status: 0 when every file was converted, 1 when any failed, 2 for a usage error.\n";

namespace {

bool ParseInt(const char* text, int lo, int hi, int* pValue)
{
    const char* end = text + std::strlen(text);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || ptr == text || value < lo || value > hi)
        return false;
    *pValue = value;
    return true;
}

struct OptionSpec {
    char shortName;
    const char* longName;
    bool takesValue;
};

constexpr OptionSpec kOptions[] = {
    {'t', "threshold", true}, {'m', "median", false}, {'r', "rotate", false},  {'o', "output", true},
    {'d', "output-dir", true}, {'j', "jobs", true},   {'q', "quiet", false},   {'h', "help", false},
    {'V', "version", false},
};

const OptionSpec* FindShort(char c)
{
    for (const auto& o : kOptions)
        if (o.shortName == c && c != 'V')
            return &o;
    return nullptr;
}

const OptionSpec* FindLong(std::string_view name)
{
    for (const auto& o : kOptions)
        if (name == o.longName)
            return &o;
    return nullptr;
}

// Applies one option; false with *pError set when its value is not acceptable.
bool Apply(const OptionSpec& o, const char* value, BatchOptions* p, BatchCommand* pCommand, std::string* pError)
{
    switch (o.shortName) {
    case 't':
        if (!ParseInt(value, 0, 255, &p->nThreshold)) {
            *pError = "invalid threshold '" + std::string(value) + "' (expected 0 to 255)";
            return false;
        }
        break;
    case 'j':
        if (!ParseInt(value, 1, 1024, &p->nJobs)) {
            *pError = "invalid number of jobs '" + std::string(value) + "' (expected 1 to 1024)";
            return false;
        }
        break;
    case 'm':
        p->bMedian = TRUE;
        break;
    case 'r':
        p->bRotate = TRUE;
        break;
    case 'o':
        p->strOutput = value;
        break;
    case 'd':
        p->strOutputDir = value;
        break;
    case 'q':
        p->bQuiet = true;
        break;
    case 'h':
        *pCommand = BatchCommand::Help;
        break;
    case 'V':
        if (*pCommand != BatchCommand::Help)
            *pCommand = BatchCommand::Version;
        break;
    }
    return true;
}

}  // namespace

BatchCommand ParseBatchOptions(int argc, const char* const* argv, BatchOptions* p, std::string* pError)
{
    BatchCommand command = BatchCommand::Convert;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            p->files.emplace_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            std::string_view name = arg + 2;
            const char* value = nullptr;
            if (const size_t eq = name.find('='); eq != std::string_view::npos) {
                value = arg + 2 + eq + 1;
                name = name.substr(0, eq);
            }
            const OptionSpec* o = FindLong(name);
            if (!o) {
                *pError = "unrecognized option '--" + std::string(name) + "'";
                return BatchCommand::UsageError;
            }
            if (o->takesValue && !value) {
                if (i + 1 >= argc) {
                    *pError = "option '--" + std::string(name) + "' requires an argument";
                    return BatchCommand::UsageError;
                }
                value = argv[++i];
            } else if (!o->takesValue && value) {
                *pError = "option '--" + std::string(name) + "' doesn't allow an argument";
                return BatchCommand::UsageError;
            }
            if (!Apply(*o, value, p, &command, pError))
                return BatchCommand::UsageError;
            continue;
        }
        for (const char* c = arg + 1; *c; ++c) {
            const OptionSpec* o = FindShort(*c);
            if (!o) {
                *pError = std::string("invalid option -- '") + *c + "'";
                return BatchCommand::UsageError;
            }
            const char* value = nullptr;
            if (o->takesValue) {
                if (c[1]) {
                    value = c + 1;
                } else if (i + 1 < argc) {
                    value = argv[++i];
                } else {
                    *pError = std::string("option requires an argument -- '") + *c + "'";
                    return BatchCommand::UsageError;
                }
            }
            if (!Apply(*o, value, p, &command, pError))
                return BatchCommand::UsageError;
            if (o->takesValue)
                break;
        }
    }
    if (command != BatchCommand::Convert)
        return command;
    if (p->files.empty()) {
        *pError = "no input files";
        return BatchCommand::UsageError;
    }
    if (!p->strOutput.IsEmpty() && !p->strOutputDir.IsEmpty()) {
        *pError = "--output and --output-dir cannot be used together";
        return BatchCommand::UsageError;
    }
    if (!p->strOutput.IsEmpty() && p->files.size() > 1) {
        *pError = "--output takes one input file only";
        return BatchCommand::UsageError;
    }
    return command;
}
