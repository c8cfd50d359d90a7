/*
 * Turns the command line of nimaru-batch into a BatchOptions and a command to carry out. One table
 * of rows drives it all: getopt_long's tables are built from the rows, its results are mapped back
 * to them, and each row's function stores its value or returns the text of a usage error. What
 * depends on several options waits in a Reading until the scan is over; the rules between options
 * are then checked in a fixed order, since later ones rely on the output format and tone settled
 * by earlier ones. The first error ends the work.
 */
#include "batch/BatchOptions.h"

#include "batch/QuotedName.h"
#include "batch/Texts.h"
#include "binarize/ToneOptions.h"
#include "binarize/WorkArea.h"
#include "imagefile/Formats.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <getopt.h>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The header's extern declaration gives this and kBatchHelp external linkage; a const array at
// namespace scope would otherwise be visible in this file alone.
const char kBatchUsage[] = "Usage: nimaru-batch [OPTIONS] FILE...\n";

// Plain text, not built from the option rows or the format table: a new option, format or limit
// has to be written here as well. The 4096 of --size, for one, is kMaxWorkSide in the error
// message but a literal here.
const char kBatchHelp[] =
    "Usage: nimaru-batch [OPTIONS] FILE...\n"
    "Convert BMP, JPEG, PNG, TIFF, GIF, WebP, HEIF and AVIF pictures into two-colour\n"
    "files: BMP, PBM, PNG, XBM, C or raw (BMP by default), 256 x 256 pixels unless\n"
    "--size says otherwise.\n"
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
    "      --all-pages      convert every page of a TIFF and every frame of a GIF,\n"
    "                       each into an output of its own (FILE_p1_bw.bmp, ...),\n"
    "                       for c and raw the frames of one (FILE_bw.h);\n"
    "                       by default the first only, with a warning\n"
    "  -o, --output FILE    write the output to FILE (one input only; for c and raw,\n"
    "                       several inputs are the frames of one animation)\n"
    "  -d, --output-dir DIR write every output into DIR (made when missing)\n"
    "      --format FORMAT  write bmp (default), pbm (raw P4) or png (1-bit); FILE's\n"
    "                       ending chooses for --output FILE\n"
    "                       for displays: xbm (X BitMap), c (a C array: .h or .c)\n"
    "                       or raw (the bytes alone: .bin)\n"
    "      --bytes LAYOUT   the bytes of c and raw: rows-msb (default), rows-lsb or\n"
    "                       pages (8 rows a byte, the top one in the lowest bit)\n"
    "      --progmem        put the c array in an AVR's flash (PROGMEM)\n"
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
    "      --max-memory N   the memory converting may take, shared by the whole run\n"
    "                       (default 1G; K, M, G: KiB, MiB, GiB)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Files are read as what they hold (a PNG named .jpg is read as PNG, with a\n"
    "warning); -R takes the names ending in .bmp, .jpg, .jpeg, .jpe, .png, .tif,\n"
    ".tiff, .gif, .webp, .heic, .heif or .avif. FILE - reads standard input (BMP,\n"
    "JPEG, PNG, TIFF, GIF, WebP, HEIF or AVIF data) and needs --output; --output -\n"
    "writes the output file to standard output.\n"
    "Exit status: 0 when every file was converted, 1 when any failed or the folders\n"
    "given held no picture, 2 for a usage error, 128 + N when signal N stopped the\n"
    "run.\n";

namespace {

// Reads a whole decimal number from lo to hi. std::from_chars takes no leading space or plus sign
// and reports overflow through ec; "12x" is refused because ptr stops at the x, short of end.
// *pValue is written only on success, so a refused value leaves the caller's default in place.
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
    // Zero is refused along with text that is not a number; a minus sign is no part of an unsigned
    // number for from_chars, so "-5" fails here too.
    if (ec != std::errc() || ptr == text || value == 0)
        return false;
    unsigned long long scale = 1;
    if (ptr != end) {
        const char* suffixes = "KMG";
        const char* at = std::strchr(suffixes, std::toupper(static_cast<unsigned char>(*ptr)));
        // One letter at most, and nothing after it: "300MB" fails because ptr + 1 is not the end.
        // strchr can also match the string's closing NUL, which !*at rules out.
        if (!at || !*at || ptr + 1 != end)
            return false;
        // Multiplies once for K, twice for M and three times for G, by the letter's place in the
        // suffixes. With a unit of 1000, "300M" gives a scale of 1,000,000 and so 300,000,000.
        for (const char* s = suffixes; s <= at; ++s)
            scale *= unit;
    }
    // Compares by division, as the product itself could wrap around. For G in units of 1024 the
    // scale is 2^30, so with 64 bits 17179869183 is the largest count accepted.
    if (value > ULLONG_MAX / scale)
        return false;
    *pValue = value * scale;
    return true;
}

// Shared by the reading of a single option and by the check of the two together. The DitherWith
// cases do not touch text, which is null when ValidateBatchOptions asks.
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

// What reading the command line gathers besides the options themselves:
// what is combined or judged once everything is read.
struct Reading {
    // The caller's options, written as each option is read, so a usage error can leave some of
    // them already changed.
    BatchOptions* p = nullptr;
    BatchCommand command = BatchCommand::Convert;
    // Stays null without --format, which lets an explicit format be told from the default when the
    // output's name has an ending of its own.
    const FileFormat* formatGiven = nullptr;  // --format
    // Held back until the scan is over, because -t and --dither may come in either order and have
    // to be judged together.
    CToneOptions tones;                       // -t, --dither
};

// One option: its long name, its short letter (0 for none), whether it
// takes a value, and what reading it does: an empty string, or the usage
// error its value makes.
struct OptionRow {
    const char* name;
    char letter;
    int hasArg;
    // A plain function pointer: the lambdas in the table capture nothing, so they convert to it.
    // arg is getopt's optarg, null for an option given without a value.
    std::string (*read)(Reading& r, const char* arg);
};

std::string ReadTone(ToneError e, const char* arg)
{
    return e == ToneError::None ? std::string() : ToneErrorText(e, arg);
}

// -o's or -d's name. An empty folder variable in a script must not mean
// "beside the inputs".
std::string ReadName(const char* arg, const char* option, CString* pName)
{
    if (!*arg)
        return Fmt(Tr("option '--%s' needs a name, not ''"), option);
    *pName = arg;
    return {};
}

// A row's reading that only sets a switch of the options, or of the
// settings they hold.
template <auto Member, auto Value>
std::string Set(Reading& r, const char*)
{
    // The member and its value are template arguments, so each switch gets a function of its own
    // that fits the row's plain pointer without any captured state.
    r.p->*Member = Value;
    return {};
}
template <auto Member, auto Value>
std::string SetSetting(Reading& r, const char*)
{
    r.p->settings.*Member = Value;
    return {};
}

// In the order getopt_long is given them.
const OptionRow kOptionRows[] = {
    {"threshold", 't', required_argument,
     [](Reading& r, const char* arg) { return ReadTone(r.tones.SetThreshold(arg), arg); }},
    {"median", 'm', no_argument, SetSetting<&ConvertSettings::bMedian, TRUE>},
    {"rotate", 'r', no_argument, SetSetting<&ConvertSettings::bRotate, TRUE>},
    {"output", 'o', required_argument,
     [](Reading& r, const char* arg) { return ReadName(arg, "output", &r.p->strOutput); }},
    {"output-dir", 'd', required_argument,
     [](Reading& r, const char* arg) { return ReadName(arg, "output-dir", &r.p->strOutputDir); }},
    {"format", 0, required_argument,
     [](Reading& r, const char* arg) {
         r.formatGiven = WriteFormatNamed(arg);
         if (!r.formatGiven)
             return Fmt(Tr("invalid format %s (expected %s)"), QuotedArgument(arg).c_str(),
                        FormatWordsText(FormatRole::Written, Tr(", "), Tr(" or ")).c_str());
         // Stored at once, but the ending of --output's name is compared with formatGiven later,
         // whichever of the two options came first.
         r.p->settings.format = r.formatGiven->kind;
         return std::string();
     }},
    {"jobs", 'j', required_argument,
     [](Reading& r, const char* arg) {
         // The range starts at 1: the 0 that stands for one job per core is the default and cannot
         // be asked for by number.
         if (!ParseInt(arg, 1, 1024, &r.p->nJobs))
             return Fmt(Tr("invalid number of jobs %s (expected 1 to 1024)"), QuotedArgument(arg).c_str());
         return std::string();
     }},
    {"quiet", 'q', no_argument, Set<&BatchOptions::bQuiet, true>},
    {"recursive", 'R', no_argument, Set<&BatchOptions::bRecursive, true>},
    {"files-from", 0, required_argument,
     [](Reading& r, const char* arg) {
         r.p->strFilesFrom = arg;
         return std::string();
     }},
    {"null", '0', no_argument, Set<&BatchOptions::bNullSeparated, true>},
    {"no-clobber", 'n', no_argument, Set<&BatchOptions::bNoClobber, true>},
    {"sync", 0, no_argument, Set<&BatchOptions::bSync, true>},
    {"parents", 0, no_argument, Set<&BatchOptions::bParents, true>},
    {"no-auto-orient", 0, no_argument, SetSetting<&ConvertSettings::bAutoOrient, false>},
    {"all-pages", 0, no_argument, SetSetting<&ConvertSettings::bAllPages, true>},
    {"keep-ending", 0, no_argument, Set<&BatchOptions::bKeepEnding, true>},
    {"strict", 0, no_argument, SetSetting<&ConvertSettings::bStrict, true>},
    {"dither", 0, optional_argument,
     [](Reading& r, const char* arg) { return ReadTone(r.tones.SetDither(arg, true), arg); }},
    {"size", 0, required_argument,
     [](Reading& r, const char* arg) {
         if (!ReadWorkSize(arg, &r.p->settings.area))
             return Fmt(Tr("invalid size %s (expected WIDTHxHEIGHT, each from 1 to %d)"), QuotedArgument(arg).c_str(),
                        kMaxWorkSide);
         return std::string();
     }},
    {"fit", 0, required_argument,
     [](Reading& r, const char* arg) {
         if (!ReadFitMode(arg, &r.p->settings.area.fit))
             return Fmt(Tr("invalid fit %s (expected contain, fill or stretch)"), QuotedArgument(arg).c_str());
         return std::string();
     }},
    {"invert", 0, no_argument, SetSetting<&ConvertSettings::bInvert, true>},
    {"bytes", 0, required_argument,
     [](Reading& r, const char* arg) {
         // Noted apart from the layout itself, so that --bytes=rows-msb, which only repeats the
         // default, is still refused for a format without a byte layout.
         r.p->bBytesGiven = true;
         if (!ReadByteLayout(arg, &r.p->settings.bytes))
             return Fmt(Tr("invalid byte layout %s (expected %s)"), QuotedArgument(arg).c_str(),
                        ByteLayoutWordsText(Tr(", "), Tr(" or ")).c_str());
         return std::string();
     }},
    {"progmem", 0, no_argument, SetSetting<&ConvertSettings::bProgmem, true>},
    {"verbose", 'v', no_argument, Set<&BatchOptions::bVerbose, true>},
    {"max-pixels", 0, required_argument,
     [](Reading& r, const char* arg) {
         if (!ParseAmount(arg, 1000, &r.p->settings.limits.maxPixels))
             return Fmt(Tr("invalid number of pixels %s (expected e.g. 300M)"), QuotedArgument(arg).c_str());
         return std::string();
     }},
    {"max-memory", 0, required_argument,
     [](Reading& r, const char* arg) {
         // In units of 1024, so "1G" is 1,073,741,824 bytes, where --max-pixels would read the
         // same text as 1,000,000,000.
         if (!ParseAmount(arg, 1024, &r.p->settings.limits.maxMemory))
             return Fmt(Tr("invalid amount of memory %s (expected e.g. 1G)"), QuotedArgument(arg).c_str());
         return std::string();
     }},
    {"help", 'h', no_argument,
     [](Reading& r, const char*) {
         r.command = BatchCommand::Help;
         return std::string();
     }},
    {"version", 0, no_argument,
     [](Reading& r, const char*) {
         // Help wins over the version in either order: "--help --version" and "--version --help"
         // both end as Help.
         if (r.command != BatchCommand::Help)
             r.command = BatchCommand::Version;
         return std::string();
     }},
};

// getopt_long's tables, made from the rows: an option of no letter is told
// by its row's place, above every character.
constexpr int kFirstLongOnly = 0x100;

// longs holds pointers to the names in kOptionRows, which are string literals and outlive it.
struct GetoptTables {
    std::vector<option> longs;
    std::string shorts = ":";  // ':' first: a missing value is told apart from an unknown option
};

const GetoptTables& Tables()
{
    // Built on the first call and kept for later ones, as the rows never change.
    static const GetoptTables tables = [] {
        GetoptTables t;
        for (const OptionRow& row : kOptionRows) {
            const int index = static_cast<int>(&row - kOptionRows);
            // An option with a letter returns that letter, so -t and --threshold reach the same
            // row. One without returns 256 plus its index: "format" is row 5 and returns 261,
            // which no character can equal.
            t.longs.push_back({row.name, row.hasArg, nullptr, row.letter ? row.letter : kFirstLongOnly + index});
            // One colon marks a required value; an optional one would need two. The only row with
            // an optional value, dither, has no letter, so that case does not arise. The rows give
            // ":t:mro:d:j:qR0nvh".
            if (row.letter && row.hasArg == no_argument)
                t.shorts += row.letter;
            else if (row.letter)
                t.shorts += std::string(1, row.letter) + ":";
        }
        // getopt_long takes no length and stops at an entry of zeros.
        t.longs.push_back({nullptr, 0, nullptr, 0});
        return t;
    }();
    return tables;
}

// The row getopt_long's result names, or nullptr for its refusal.
const OptionRow* RowOf(int result)
{
    // Undoes the numbering made in Tables: 261 - 256 is row 5, "format". The upper bound keeps the
    // index inside the table.
    if (result >= kFirstLongOnly && result < kFirstLongOnly + static_cast<int>(std::size(kOptionRows)))
        return &kOptionRows[result - kFirstLongOnly];
    // getopt's own '?' and ':' are no row's letter, so both fall through to nullptr. A new option
    // must not take either of them.
    for (const OptionRow& row : kOptionRows)
        if (row.letter && row.letter == result)
            return &row;
    return nullptr;
}

// getopt_long's own words for what it refused (it is told to stay quiet, so
// that the caller decides where messages go).
std::string DescribeRefusal(int result, const char* arg)
{
    const std::string text = arg ? arg : "";
    // A short option of a bundle ("-xm"), or alone.
    if (text.rfind("--", 0) != 0) {
        // getopt leaves the letter it refused in optopt; the argument's text alone would not tell
        // which letter of a bundle it was.
        const char c = static_cast<char>(optopt);
        if (result == ':')
            return Fmt(Tr("option requires an argument -- '%c'"), c);
        return Fmt(Tr("invalid option -- %s"), QuotedArgument(std::string(1, c)).c_str());
    }
    // The name without its dashes and value: in "--size=3x" the '=' is at 6, so 4 characters are
    // taken, "size". Without an '=' the count is huge and substr stops at the end of the text.
    const std::string name = text.substr(2, text.find('=') - 2);
    if (result == ':')
        return Fmt(Tr("option '--%s' requires an argument"), name.c_str());
    // getopt returns the same '?' for an ambiguous name, an unwanted value and an unknown option,
    // so its prefix search is repeated here to tell them apart: "--p" fits both parents and
    // progmem.
    int matches = 0;
    const OptionRow* match = nullptr;
    for (const OptionRow& row : kOptionRows)
        if (std::string_view(row.name).substr(0, name.size()) == name)
            ++matches, match = &row;
    if (matches > 1)
        return Fmt(Tr("option '--%s' is ambiguous"), name.c_str());
    // For example "--qui=1": the one match is quiet, which takes no value. The message gives the
    // full name, not the shortened one that was typed.
    if (matches == 1 && match->hasArg == no_argument && text.find('=') != std::string::npos)
        return Fmt(Tr("option '--%s' doesn't allow an argument"), match->name);
    // Only the name is quoted; a value after '=' is left out.
    return Fmt(Tr("unrecognized option %s"), QuotedArgument("--" + name).c_str());
}

// The rules between options, once the whole command line is read: the
// first one broken is the usage error.
BatchCommand ValidateBatchOptions(BatchOptions* p, const FileFormat* formatGiven, const CToneOptions& tones,
                                  std::string* pError)
{
    // A list from --files-from counts as input, although its names are not among the files yet.
    if (p->files.empty() && p->strFilesFrom.IsEmpty()) {
        *pError = Tr("no input files");
        return BatchCommand::UsageError;
    }
    if (!p->strOutput.IsEmpty() && !p->strOutputDir.IsEmpty()) {
        *pError = Tr("--output and --output-dir cannot be used together");
        return BatchCommand::UsageError;
    }
    if (!p->strOutput.IsEmpty() && p->strOutput != "-") {
        // A name's ending must not promise one format and hold another.
        bool hasEnding = false;
        // Three outcomes: a format known by its ending, an ending no writable format has
        // (refused), or no ending at all, which leaves --format or the default in force.
        const FileFormat* named = WriteFormatOfName(p->strOutput, &hasEnding);
        if (hasEnding && !named) {
            *pError = Fmt(Tr("cannot write %s: its ending is not %s (or use a name without an ending "
                             "and --format)"),
                          QuotedArgument(p->strOutput.str()).c_str(),
                          FormatEndingsText(FormatRole::Written, Tr(", "), Tr(" or ")).c_str());
            return BatchCommand::UsageError;
        }
        // Compared as pointers, so WriteFormatOfName and WriteFormatNamed must hand out the same
        // entry for the same format.
        if (named && formatGiven && named != formatGiven) {
            *pError = Fmt(Tr("--format=%s cannot be written into %s"), formatGiven->word,
                          QuotedArgument(p->strOutput.str()).c_str());
            return BatchCommand::UsageError;
        }
        // Has to come before the checks below, which read settings.format: it lets "--output
        // logo.h --progmem" pass as a C array without --format.
        if (named)
            p->settings.format = named->kind;
    }
    // A C array or raw bytes hold several inputs as the frames of an animation.
    if (!p->strOutput.IsEmpty() && p->files.size() > 1 && !TakesFrames(p->settings.format)) {
        *pError = Tr("--output takes one input file only");
        return BatchCommand::UsageError;
    }
    // Runs after the whole command line has been read, so the answer does not depend on the order
    // of -t and --dither. Neither option's text is at hand any more, hence the nullptr.
    if (const ToneError e = tones.Result(&p->settings.tone); e != ToneError::None) {
        *pError = ToneErrorText(e, nullptr);
        return BatchCommand::UsageError;
    }
    // Every kind that settings.format can hold needs an entry in the format table, as the pointer
    // is used without a check for null here and below.
    if (const FileFormat* written = FormatOfKind(p->settings.format); p->bBytesGiven && !written->output.takesLayout) {
        *pError = Fmt(Tr("--bytes cannot be used with --format=%s: only the %s formats take a byte layout"),
                      written->word, FormatWordsText(FormatRole::Layout, Tr(", "), Tr(" and ")).c_str());
        return BatchCommand::UsageError;
    }
    if (p->settings.bProgmem && p->settings.format != ImageFileKind::CArray) {
        *pError = Fmt(Tr("--progmem cannot be used with --format=%s: only the c format is an array in flash"),
                      FormatOfKind(p->settings.format)->word);
        return BatchCommand::UsageError;
    }
    // A quarter turn swaps the sides, so a 128x64 area would come out as 64x128; with equal sides
    // the size stays the same.
    if (p->settings.bRotate && p->settings.area.width != p->settings.area.height) {
        *pError = Tr("--rotate needs a square --size");
        return BatchCommand::UsageError;
    }
    if (p->bParents && p->strOutputDir.IsEmpty()) {
        *pError = Tr("--parents needs --output-dir");
        return BatchCommand::UsageError;
    }
    // Looks at the names given on the command line; those of a --files-from list are not read in
    // this function.
    for (const InputFile& file : p->files)
        if (file.path == "-" && p->strOutput.IsEmpty()) {
            *pError =
                Tr("standard input has no name to form an output name from: give --output (- for standard output)");
            return BatchCommand::UsageError;
        }
    return BatchCommand::Convert;
}

}  // namespace

// Scans all options first, then collects the files, and checks the rules between options last.
// *pError is written only when UsageError is returned. *p should arrive freshly made: files are
// appended to it, and options that are not given keep the values they have.
BatchCommand ParseBatchOptions(int argc, const char* const* argv, BatchOptions* p, std::string* pError)
{
    // getopt_long reorders the pointers (options after files are options),
    // never the strings.
    std::vector<char*> args;
    // The cast only meets getopt_long's signature. The pointers are copied so that the caller's
    // argv keeps its order.
    for (int i = 0; i < argc; ++i)
        args.push_back(const_cast<char*>(argv[i]));
    // Ends the list with a null pointer, as main's argv ends.
    args.push_back(nullptr);
    // With 0 rather than 1, GNU getopt also resets its hidden state, such as its place in a bundle
    // that an earlier call left halfway on an error.
    optind = 0;  // a fresh scan, also for a second call
    // Keeps getopt from printing to standard error; DescribeRefusal words the message instead.
    opterr = 0;
    const GetoptTables& tables = Tables();
    Reading reading;
    reading.p = p;
    for (int c, before = optind;
         (c = getopt_long(argc, args.data(), tables.shorts.c_str(), tables.longs.data(), nullptr)) != -1;
         before = optind) {
        // The argument getopt was reading: it stays at optind while a
        // bundle of short options ("-xm") goes on, and has been passed once
        // it is done.
        const size_t current = static_cast<size_t>(optind == before && before > 0 ? optind : optind - 1);
        const OptionRow* row = RowOf(c);
        // An empty string means the option was taken. Anything else, from the row or from
        // DescribeRefusal, ends the scan, so only the first mistake is reported.
        if (std::string refusal = row ? row->read(reading, optarg) : DescribeRefusal(c, args[current]);
            !refusal.empty()) {
            *pError = refusal;
            return BatchCommand::UsageError;
        }
    }
    // getopt has by default moved the files behind the options: "a.png -m b.png" becomes "-m a.png
    // b.png" with optind at 2. Whatever follows "--" is also a file, even when it starts with a
    // dash.
    for (int i = optind; i < argc; ++i)
        p->files.emplace_back(args[static_cast<size_t>(i)]);
    // Returned before the rules are checked, so that --help works without any input file. The scan
    // has still run to its end: "--help --bogus" is a usage error.
    if (reading.command != BatchCommand::Convert)
        return reading.command;
    return ValidateBatchOptions(p, reading.formatGiven, reading.tones, pError);
}
