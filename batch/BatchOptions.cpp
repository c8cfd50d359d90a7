#include "batch/BatchOptions.h"

#include "batch/QuotedName.h"
#include "batch/Texts.h"
#include "binarize/ToneOptions.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <getopt.h>
#include <string_view>

const char kBatchUsage[] = "Usage: nimaru-batch [OPTIONS] FILE...\n";

const char kBatchHelp[] =
    "Usage: nimaru-batch [OPTIONS] FILE...\n"
    "Convert BMP, JPEG, PNG, WebP, HEIF and AVIF pictures into 256 x 256\n"
    "two-colour BMP, PBM or PNG files.\n"
    "Each picture is fitted with white margins, turned to gray and cut into black\n"
    "and white at the threshold. By default FILE's output is written beside it,\n"
    "named as FILE up to its last '.' followed by \"_bw\" and the format's ending\n"
    "(\"_bw.bmp\").\n"
    "\n"
    "  -t, --threshold N    gray level from 0 to 255 that turns white (default 127);\n"
    "                       auto: chosen for each picture (Otsu's method);\n"
    "                       for pages lit unevenly, chosen for each pixel:\n"
    "                       paper[:WINDOW]: relative to the paper around it\n"
    "                       (default 25); sauvola[:WINDOW[,K]]: Sauvola's method\n"
    "                       (default 15,0.2)\n"
    "      --dither[=METHOD]\n"
    "                       spread the gray into dots instead of one cut, around\n"
    "                       the threshold: floyd-steinberg (default), atkinson or\n"
    "                       bayer (an ordered pattern, steady from frame to frame)\n"
    "  -v, --verbose        say the threshold each file was cut at\n"
    "  -m, --median         remove noise with a 3 x 3 median filter\n"
    "  -r, --rotate         turn the picture a quarter turn counter-clockwise\n"
    "      --no-auto-orient place a photo as stored, not upright as its Exif\n"
    "                       orientation says\n"
    "  -o, --output FILE    write the output to FILE (one input only)\n"
    "  -d, --output-dir DIR write every output into DIR (made when missing)\n"
    "      --format FORMAT  write bmp (default), pbm (raw P4) or png (1-bit); FILE's\n"
    "                       ending chooses for --output FILE\n"
    "                       for displays: xbm (X BitMap), c (a C array: .h or .c)\n"
    "                       or raw (the bytes alone: .bin)\n"
    "      --bytes LAYOUT   the bytes of c and raw: rows-msb (default), rows-lsb or\n"
    "                       pages (8 rows a byte, the top one in the lowest bit)\n"
    "      --size WxH       make pictures W x H pixels, each 1 to 4096 (default\n"
    "                       256x256)\n"
    "      --fit MODE       contain (default: all of it, with white margins), fill\n"
    "                       (the area covered, the overflow cut off) or stretch\n"
    "      --invert         swap black and white (for displays that light a 1)\n"
    "      --parents        keep each name's folders under DIR (as cp --parents)\n"
    "      --keep-ending    keep FILE's ending in the output's name (a.JPG:\n"
    "                       a_JPG_bw.bmp), so that a.JPG and a.png stay apart\n"
    "  -j, --jobs N         convert N files at a time (default: one per core)\n"
    "  -R, --recursive      convert the files in folders and their sub-folders (kept\n"
    "                       under DIR); the converter's outputs are passed over\n"
    "      --files-from LIST\n"
    "                       also convert the files named in LIST, one per line\n"
    "                       (- reads the list from standard input)\n"
    "  -0, --null           names in LIST end with a NUL byte, not a newline\n"
    "  -n, --no-clobber     skip a file whose output exists (to resume a run); an\n"
    "                       output left incomplete is converted again\n"
    "      --sync           sync each output to disk before it takes its name, so\n"
    "                       that a power cut leaves it whole or not there\n"
    "  -q, --quiet          no progress line and no summary\n"
    "      --strict         a file with damaged data that can be decoded past fails\n"
    "                       (by default it converts with a warning)\n"
    "      --max-pixels N   refuse pictures of more than N pixels (default 300M;\n"
    "                       K, M, G: thousands, millions, billions); also bounds the\n"
    "                       work of decoding a file's scans\n"
    "      --max-memory N   the memory decoding may take, shared by the whole run\n"
    "                       (default 1G; K, M, G: KiB, MiB, GiB)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Files are read as what they hold (a PNG named .jpg is read as PNG, with a\n"
    "warning); -R takes the names ending in .bmp, .jpg, .jpeg, .jpe, .png, .webp,\n"
    ".heic, .heif or .avif. FILE - reads standard input (BMP, JPEG, PNG, WebP, HEIF\n"
    "or AVIF data) and needs --output; --output - writes the output file to standard\n"
    "output.\n"
    "Exit status: 0 when every file was converted, 1 when any failed or the folders\n"
    "given held no picture, 2 for a usage error, 128 + N when signal N stopped the\n"
    "run.\n";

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

// A count with an optional K, M or G: powers of 1000 for pixels (megapixels
// are decimal), of 1024 for bytes.
bool ParseAmount(const char* text, unsigned long long unit, unsigned long long* pValue)
{
    const char* end = text + std::strlen(text);
    unsigned long long value = 0;
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr == text || value == 0)
        return false;
    unsigned long long scale = 1;
    if (ptr != end) {
        const char* suffixes = "KMG";
        const char* at = std::strchr(suffixes, std::toupper(static_cast<unsigned char>(*ptr)));
        if (!at || !*at || ptr + 1 != end)
            return false;
        for (const char* s = suffixes; s <= at; ++s)
            scale *= unit;
    }
    if (value > ULLONG_MAX / scale)
        return false;
    *pValue = value * scale;
    return true;
}

std::string ToneErrorText(ToneError e, const char* text)
{
    switch (e) {
    case ToneError::Threshold:
        return Fmt(Tr("invalid threshold %s (expected 0 to 255, auto, paper or sauvola)"),
                   QuotedArgument(text).c_str());
    case ToneError::Paper:
        return Fmt(Tr("invalid local threshold %s (expected paper:WINDOW: an odd WINDOW from 3 to 255)"),
                   QuotedArgument(text).c_str());
    case ToneError::Sauvola:
        return Fmt(Tr("invalid local threshold %s (expected sauvola:WINDOW,K: an odd WINDOW from 3 to 255, K from 0 "
                      "to 1)"),
                   QuotedArgument(text).c_str());
    case ToneError::Dither:
        return Fmt(Tr("invalid dithering %s (expected floyd-steinberg, atkinson or bayer)"),
                   QuotedArgument(text).c_str());
    case ToneError::DitherWithPaper:
    case ToneError::DitherWithSauvola:
        return Fmt(Tr("--dither cannot be used with -t %s: each pixel already has a threshold of its own"),
                   e == ToneError::DitherWithPaper ? "paper" : "sauvola");
    case ToneError::None:
        break;
    }
    return {};
}

// "WxH", each side 1 to kMaxWorkSide.
bool ParseSize(const char* text, WorkArea* pArea)
{
    const char* x = std::strpbrk(text, "xX");
    if (!x)
        return false;
    const std::string width(text, x);
    return ParseInt(width.c_str(), 1, kMaxWorkSide, &pArea->width) && ParseInt(x + 1, 1, kMaxWorkSide, &pArea->height);
}

enum LongOnly {
    kVersion = 0x100,
    kMaxPixels,
    kMaxMemory,
    kStrict,
    kFilesFrom,
    kDither,
    kParents,
    kFormat,
    kNoAutoOrient,
    kKeepEnding,
    kSync,
    kSize,
    kFit,
    kInvert,
    kBytes
};

constexpr option kOptions[] = {
    {"threshold", required_argument, nullptr, 't'},
    {"median", no_argument, nullptr, 'm'},
    {"rotate", no_argument, nullptr, 'r'},
    {"output", required_argument, nullptr, 'o'},
    {"output-dir", required_argument, nullptr, 'd'},
    {"format", required_argument, nullptr, kFormat},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"recursive", no_argument, nullptr, 'R'},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"null", no_argument, nullptr, '0'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"sync", no_argument, nullptr, kSync},
    {"parents", no_argument, nullptr, kParents},
    {"no-auto-orient", no_argument, nullptr, kNoAutoOrient},
    {"keep-ending", no_argument, nullptr, kKeepEnding},
    {"strict", no_argument, nullptr, kStrict},
    {"dither", optional_argument, nullptr, kDither},
    {"size", required_argument, nullptr, kSize},
    {"fit", required_argument, nullptr, kFit},
    {"invert", no_argument, nullptr, kInvert},
    {"bytes", required_argument, nullptr, kBytes},
    {"verbose", no_argument, nullptr, 'v'},
    {"max-pixels", required_argument, nullptr, kMaxPixels},
    {"max-memory", required_argument, nullptr, kMaxMemory},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
constexpr char kShortOptions[] = ":t:mro:d:j:qRn0vh";

// getopt_long's own words for what it refused (it is told to stay quiet, so
// that the caller decides where messages go).
std::string DescribeRefusal(int result, const char* arg)
{
    const std::string text = arg ? arg : "";
    // A short option of a bundle ("-xm"), or alone.
    if (text.rfind("--", 0) != 0) {
        const char c = static_cast<char>(optopt);
        if (result == ':')
            return Fmt(Tr("option requires an argument -- '%c'"), c);
        return Fmt(Tr("invalid option -- %s"), QuotedArgument(std::string(1, c)).c_str());
    }
    const std::string name = text.substr(2, text.find('=') - 2);
    if (result == ':')
        return Fmt(Tr("option '--%s' requires an argument"), name.c_str());
    int matches = 0;
    const option* match = nullptr;
    for (const option* o = kOptions; o->name; ++o)
        if (std::string_view(o->name).substr(0, name.size()) == name)
            ++matches, match = o;
    if (matches > 1)
        return Fmt(Tr("option '--%s' is ambiguous"), name.c_str());
    if (matches == 1 && match->has_arg == no_argument && text.find('=') != std::string::npos)
        return Fmt(Tr("option '--%s' doesn't allow an argument"), match->name);
    return Fmt(Tr("unrecognized option %s"), QuotedArgument("--" + name).c_str());
}

}  // namespace

BatchCommand ParseBatchOptions(int argc, const char* const* argv, BatchOptions* p, std::string* pError)
{
    // getopt_long reorders the pointers (options after files are options),
    // never the strings.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(const_cast<char*>(argv[i]));
    args.push_back(nullptr);
    optind = 0;  // a fresh scan, also for a second call
    opterr = 0;
    BatchCommand command = BatchCommand::Convert;
    const FileFormat* formatGiven = nullptr;
    CToneOptions tones;
    for (int c, before = optind; (c = getopt_long(argc, args.data(), kShortOptions, kOptions, nullptr)) != -1;
         before = optind) {
        // The argument getopt was reading: it stays at optind while a
        // bundle of short options ("-xm") goes on, and has been passed once
        // it is done.
        const size_t current = static_cast<size_t>(optind == before && before > 0 ? optind : optind - 1);
        switch (c) {
        case 't':
        case kDither:
            if (const ToneError e = c == 't' ? tones.SetThreshold(optarg) : tones.SetDither(optarg, true);
                e != ToneError::None) {
                *pError = ToneErrorText(e, optarg);
                return BatchCommand::UsageError;
            }
            break;
        case 'v':
            p->bVerbose = true;
            break;
        case kSize:
            if (!ParseSize(optarg, &p->area)) {
                *pError = Fmt(Tr("invalid size %s (expected WIDTHxHEIGHT, each from 1 to %d)"),
                              QuotedArgument(optarg).c_str(), kMaxWorkSide);
                return BatchCommand::UsageError;
            }
            break;
        case kFit:
            if (std::strcmp(optarg, "contain") == 0) {
                p->area.fit = FitMode::Contain;
            } else if (std::strcmp(optarg, "fill") == 0) {
                p->area.fit = FitMode::Fill;
            } else if (std::strcmp(optarg, "stretch") == 0) {
                p->area.fit = FitMode::Stretch;
            } else {
                *pError = Fmt(Tr("invalid fit %s (expected contain, fill or stretch)"), QuotedArgument(optarg).c_str());
                return BatchCommand::UsageError;
            }
            break;
        case kInvert:
            p->bInvert = true;
            break;
        case kBytes:
            p->bBytesGiven = true;
            if (std::strcmp(optarg, "rows-msb") == 0) {
                p->bytes = ByteLayout::RowsMsb;
            } else if (std::strcmp(optarg, "rows-lsb") == 0) {
                p->bytes = ByteLayout::RowsLsb;
            } else if (std::strcmp(optarg, "pages") == 0) {
                p->bytes = ByteLayout::Pages;
            } else {
                *pError = Fmt(Tr("invalid byte layout %s (expected rows-msb, rows-lsb or pages)"),
                              QuotedArgument(optarg).c_str());
                return BatchCommand::UsageError;
            }
            break;
        case 'j':
            if (!ParseInt(optarg, 1, 1024, &p->nJobs)) {
                *pError = Fmt(Tr("invalid number of jobs %s (expected 1 to 1024)"), QuotedArgument(optarg).c_str());
                return BatchCommand::UsageError;
            }
            break;
        case kMaxPixels:
            if (!ParseAmount(optarg, 1000, &p->limits.maxPixels)) {
                *pError = Fmt(Tr("invalid number of pixels %s (expected e.g. 300M)"), QuotedArgument(optarg).c_str());
                return BatchCommand::UsageError;
            }
            break;
        case kMaxMemory:
            if (!ParseAmount(optarg, 1024, &p->limits.maxMemory)) {
                *pError = Fmt(Tr("invalid amount of memory %s (expected e.g. 1G)"), QuotedArgument(optarg).c_str());
                return BatchCommand::UsageError;
            }
            break;
        case 'o':
        case 'd':
            // An empty folder variable in a script must not mean "beside the inputs".
            if (!*optarg) {
                *pError = Fmt(Tr("option '--%s' needs a name, not ''"), c == 'o' ? "output" : "output-dir");
                return BatchCommand::UsageError;
            }
            (c == 'o' ? p->strOutput : p->strOutputDir) = optarg;
            break;
        case kFormat:
            formatGiven = WriteFormatNamed(optarg);
            if (!formatGiven) {
                *pError = Fmt(Tr("invalid format %s (expected %s)"), QuotedArgument(optarg).c_str(),
                              FormatWordsText(FormatRole::Written, Tr(", "), Tr(" or ")).c_str());
                return BatchCommand::UsageError;
            }
            p->format = formatGiven->kind;
            break;
        case 'm':
            p->bMedian = TRUE;
            break;
        case 'r':
            p->bRotate = TRUE;
            break;
        case 'q':
            p->bQuiet = true;
            break;
        case kStrict:
            p->bStrict = true;
            break;
        case 'R':
            p->bRecursive = true;
            break;
        case 'n':
            p->bNoClobber = true;
            break;
        case kSync:
            p->bSync = true;
            break;
        case '0':
            p->bNullSeparated = true;
            break;
        case kParents:
            p->bParents = true;
            break;
        case kNoAutoOrient:
            p->bAutoOrient = false;
            break;
        case kKeepEnding:
            p->bKeepEnding = true;
            break;
        case kFilesFrom:
            p->strFilesFrom = optarg;
            break;
        case 'h':
            command = BatchCommand::Help;
            break;
        case kVersion:
            if (command != BatchCommand::Help)
                command = BatchCommand::Version;
            break;
        default:
            *pError = DescribeRefusal(c, args[current]);
            return BatchCommand::UsageError;
        }
    }
    for (int i = optind; i < argc; ++i)
        p->files.emplace_back(args[static_cast<size_t>(i)]);
    if (command != BatchCommand::Convert)
        return command;
    if (p->files.empty() && p->strFilesFrom.IsEmpty()) {
        *pError = Tr("no input files");
        return BatchCommand::UsageError;
    }
    if (!p->strOutput.IsEmpty() && !p->strOutputDir.IsEmpty()) {
        *pError = Tr("--output and --output-dir cannot be used together");
        return BatchCommand::UsageError;
    }
    if (!p->strOutput.IsEmpty() && p->files.size() > 1) {
        *pError = Tr("--output takes one input file only");
        return BatchCommand::UsageError;
    }
    if (!p->strOutput.IsEmpty() && p->strOutput != "-") {
        // A name's ending must not promise one format and hold another.
        bool hasEnding = false;
        const FileFormat* named = WriteFormatOfName(p->strOutput, &hasEnding);
        if (hasEnding && !named) {
            *pError = Fmt(Tr("cannot write %s: its ending is not %s (or use a name without an ending "
                             "and --format)"),
                          QuotedArgument(p->strOutput.str()).c_str(),
                          FormatEndingsText(FormatRole::Written, Tr(", "), Tr(" or ")).c_str());
            return BatchCommand::UsageError;
        }
        if (named && formatGiven && named != formatGiven) {
            *pError = Fmt(Tr("--format=%s cannot be written into %s"), formatGiven->word,
                          QuotedArgument(p->strOutput.str()).c_str());
            return BatchCommand::UsageError;
        }
        if (named)
            p->format = named->kind;
    }
    if (const ToneError e = tones.Result(&p->tone); e != ToneError::None) {
        *pError = ToneErrorText(e, nullptr);
        return BatchCommand::UsageError;
    }
    if (p->bBytesGiven && p->format != ImageFileKind::CArray && p->format != ImageFileKind::Raw) {
        *pError = Fmt(Tr("--bytes cannot be used with --format=%s: only the c and raw formats take a byte layout"),
                      FormatOfKind(p->format)->word);
        return BatchCommand::UsageError;
    }
    if (p->bRotate && p->area.width != p->area.height) {
        *pError = Tr("--rotate needs a square --size");
        return BatchCommand::UsageError;
    }
    if (p->bParents && p->strOutputDir.IsEmpty()) {
        *pError = Tr("--parents needs --output-dir");
        return BatchCommand::UsageError;
    }
    for (const InputFile& file : p->files)
        if (file.path == "-" && p->strOutput.IsEmpty()) {
            *pError =
                Tr("standard input has no name to form an output name from: give --output (- for standard output)");
            return BatchCommand::UsageError;
        }
    return command;
}
