/*
 * Checks how a command line becomes a BatchCommand, a filled BatchOptions and, when refused, a
 * message, and that the help and man pages agree with the table of file formats. The parsing tests
 * send tables of argument lists through Parse; Settings then flattens the options into named
 * strings, so that a parsed line can be compared with the defaults. The last test works on text:
 * SourceText reads a man page, Plain strips its markup and Entry cuts out one option's part, in
 * which phrases built from the format table are searched for. It reads the source tree at run
 * time, so NIMARU_SOURCE_DIR must still exist then.
 */
#include "batch/BatchOptions.h"
#include "imagefile/FileNames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace {

// Takes args by value: the program's name goes into a copy, and a caller's table row keeps its own
// first argument at index 0, where the failure messages look for it.
BatchCommand Parse(std::vector<const char*> args, BatchOptions* p, std::string* err)
{
    // An argv holds the program's name at index 0 and the user's arguments from index 1, so {"-t",
    // "100", "a.jpg"} goes on as four entries.
    args.insert(args.begin(), "nimaru-batch");
    // The pointer array belongs to this call's local vector and is gone once Parse returns, so the
    // options may not hold on to the array itself.
    return ParseBatchOptions(int(args.size()), args.data(), p, err);
}

// A text as it reads: roff's font changes dropped, its escaped hyphens
// made plain, every run of white space one space.
std::string Plain(std::string text)
{
    // Each mark is three characters, a backslash, an f and a letter, hence the 3 in erase. The
    // search starts again after every removal until none is left.
    for (const char* roff : {"\\fB", "\\fI", "\\fR", "\\fP"})
        for (size_t at; (at = text.find(roff)) != std::string::npos;)
            text.erase(at, 3);
    // Drops the backslash and keeps the hyphen: a source's \fB\-\-format\fR ends up as --format,
    // the way --help spells it.
    for (size_t at; (at = text.find("\\-")) != std::string::npos;)
        text.erase(at, 1);
    // Joining white space lets a phrase be found even where the source breaks the line inside it.
    std::string plain;
    // A white space character is skipped when plain already ends in a space, so "a \n b" becomes
    // "a b"; a run at the start or the end still leaves one space. The empty() test must come
    // before back(), which is undefined on an empty string, and the cast is needed because isspace
    // is undefined for negative char values.
    for (const char c : text)
        if (!(std::isspace(static_cast<unsigned char>(c)) && !plain.empty() && plain.back() == ' '))
            plain += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    return plain;
}

// Reads a file named relative to the source tree. If it cannot be opened the result is an empty
// text, in which the callers' searches find nothing and their checks fail.
std::string SourceText(const std::string& name)
{
    std::ifstream in(std::string(NIMARU_SOURCE_DIR) + "/" + name);
    std::ostringstream text;
    // Copies the whole file in one go, line ends included; Plain turns those into spaces
    // afterwards.
    text << in.rdbuf();
    return Plain(text.str());
}

// The part of text from the first from to the to after it.
std::string Entry(const std::string& text, const std::string& from, const std::string& to)
{
    // The result includes from and stops just before to: Entry("x --bytes a --size b", "--bytes",
    // "--size") gives "--bytes a ".
    const size_t start = text.find(from);
    // A missing from gives an empty string, which callers can test for. A missing to makes find
    // return npos, and npos - start is then at least as long as what remains, so substr runs to
    // the end of the text.
    return start == std::string::npos ? std::string() : text.substr(start, text.find(to, start) - start);
}

}  // namespace

TEST(BatchOptions, AcceptsShortLongBundledAndAttachedForms)
{
    // The rows without -t expect 127, the default level. In "-mrt9" m and r are flags and t takes
    // the rest, 9, as its value. After "--" even "-t" and "-m.jpg" are file names, which makes two
    // files, and in the last row the first "-" is the value of -o while the second is the one
    // input.
    struct Case {
        std::vector<const char*> args;
        int threshold;
        BOOL median, rotate;
        // Rows without -j expect 0, which stands for no number given: -j 0 itself is refused, as
        // the next test shows.
        int jobs;
        size_t files;
    } cases[] = {
        {{"a.jpg"}, 127, FALSE, FALSE, 0, 1},
        {{"-t", "100", "a.jpg"}, 100, FALSE, FALSE, 0, 1},
        {{"-t0", "a.jpg"}, 0, FALSE, FALSE, 0, 1},
        {{"--threshold=255", "a.jpg"}, 255, FALSE, FALSE, 0, 1},
        {{"--threshold", "3", "a.jpg", "b.bmp"}, 3, FALSE, FALSE, 0, 2},
        {{"-mr", "a.jpg"}, 127, TRUE, TRUE, 0, 1},
        {{"-mrt9", "a.jpg"}, 9, TRUE, TRUE, 0, 1},
        {{"--median", "--rotate", "-j", "3", "a.jpg"}, 127, TRUE, TRUE, 3, 1},
        {{"-j", "1024", "a.jpg"}, 127, FALSE, FALSE, 1024, 1},
        {{"--", "-t", "-m.jpg"}, 127, FALSE, FALSE, 0, 2},
        {{"-o", "-", "-"}, 127, FALSE, FALSE, 0, 1},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so that no setting carries over from the row before.
        BatchOptions o;
        std::string err;
        // Fatal on failure, since the fields compared below mean nothing after a refusal; err is
        // printed to tell why the row was refused.
        ASSERT_EQ(Parse(c.args, &o, &err), BatchCommand::Convert) << c.args[0] << ": " << err;
        EXPECT_EQ(FixedLevelOf(o.settings.tone), c.threshold) << c.args[0];
        EXPECT_EQ(o.settings.bMedian, c.median) << c.args[0];
        EXPECT_EQ(o.settings.bRotate, c.rotate) << c.args[0];
        EXPECT_EQ(o.nJobs, c.jobs) << c.args[0];
        EXPECT_EQ(o.files.size(), c.files) << c.args[0];
    }
}

TEST(BatchOptions, RefusesWhatIsNotUsable)
{
    // Numbers are tried just outside their ranges: 256 and -1 for a level of 0 to 255, 0 and 1025
    // for 1 to 1024 jobs. "-m" and the empty row lack an input file. A lone "-" is refused
    // although "-o - -" is accepted above: standard input needs its output named.
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"-t", "256", "a.jpg"},
        {"-t", "-1", "a.jpg"},
        {"-t", "12x", "a.jpg"},
        {"-t", "", "a.jpg"},
        {"-t"},
        {"--threshold"},
        {"-j", "0", "a.jpg"},
        {"-j", "1025", "a.jpg"},
        {"-x", "a.jpg"},
        {"--frobnicate", "a.jpg"},
        {"--median=1", "a.jpg"},
        {"-o", "out.bmp", "a.jpg", "b.jpg"},
        {"-o", "out.bmp", "-d", "dir", "a.jpg"},
        {"-m"},
        {"-"},
    };
    for (const auto& args : cases) {
        BatchOptions o;
        std::string err;
        // The first row has no arguments, and args[0] on an empty vector would be undefined, hence
        // the "(none)".
        EXPECT_EQ(Parse(args, &o, &err), BatchCommand::UsageError) << (args.empty() ? "(none)" : args[0]);
        // Here it is enough that some message is left; the exact words are compared in
        // UniquePrefixesLimitsAndGetoptMessages.
        EXPECT_FALSE(err.empty());
    }
}

TEST(BatchOptions, HelpAndVersionNeedNoFiles)
{
    // One pair serves all the calls below, since just the returned command is looked at.
    BatchOptions o;
    std::string err;
    EXPECT_EQ(Parse({"--help"}, &o, &err), BatchCommand::Help);
    // Asking for help wins over converting, even when a file is named.
    EXPECT_EQ(Parse({"-h", "a.jpg"}, &o, &err), BatchCommand::Help);
    EXPECT_EQ(Parse({"--version"}, &o, &err), BatchCommand::Version);
    // Asked for both, in either order, the help is shown.
    EXPECT_EQ(Parse({"--help", "--version"}, &o, &err), BatchCommand::Help);
    EXPECT_EQ(Parse({"--version", "-h"}, &o, &err), BatchCommand::Help);
}

// Long options may be shortened to any unique prefix, as with every GNU
// tool; refusals use getopt's words.
std::string BadPaper(const std::string& text)
{
    // The text goes between plain quotes unchanged, so this helper and the two below suit values
    // without control characters. Rows with such characters spell out the $'...' quoting
    // themselves.
    return "invalid local threshold '" + text + "' (expected paper:WINDOW: an odd WINDOW from 3 to 255)";
}

std::string BadSize(const std::string& text)
{
    return "invalid size '" + text + "' (expected WIDTHxHEIGHT, each from 1 to 4096)";
}

std::string BadSauvola(const std::string& text)
{
    return "invalid local threshold '" + text +
           "' (expected sauvola:WINDOW,K: an odd WINDOW from 3 to 255, K from 0 to 1)";
}

// Checks three things in turn: shortened long options with size suffixes, then the exact wording
// of refusals, with each row of the table going through a parse of its own.
TEST(BatchOptions, UniquePrefixesLimitsAndGetoptMessages)
{
    BatchOptions o;
    std::string err;
    // Each name is cut to a length that still fits one option: "--max-p" can be --max-pixels but
    // not --max-memory, while the bare "--m" in the table below fits both of them and --median,
    // and is refused as ambiguous.
    ASSERT_EQ(Parse({"--thresh=100", "--med", "--max-p", "5M", "--max-mem=2G", "--str", "a.jpg"}, &o, &err),
              BatchCommand::Convert)
        << err;
    EXPECT_EQ(FixedLevelOf(o.settings.tone), 100);
    EXPECT_TRUE(o.settings.bMedian);
    // Suffixes on pixel counts are decimal: 5M is 5 x 1000000, and the 7K of a later test is 7000.
    EXPECT_EQ(o.settings.limits.maxPixels, 5'000'000u);
    // Suffixes on memory are binary: 2G is 2 x 1024 x 1024 x 1024 = 2147483648 bytes, and 3K is
    // 3072. The ULL matters, as that value does not fit a 32-bit int.
    EXPECT_EQ(o.settings.limits.maxMemory, 2ULL << 30);
    EXPECT_TRUE(o.settings.bStrict);
    EXPECT_EQ(Parse({"--vers"}, &o, &err), BatchCommand::Version) << "--ver is --verbose or --version";

    // Most value rows sit next to a limit: sauvola:14 is even, 1 and 257 are odd but outside 3 to
    // 255, K of 1.001 is above 1, and 0.2345 has a fourth decimal where K is held in thousandths.
    // A format named in a message may come from an ending or the default: "--bytes=rows-lsb" alone
    // is refused for bmp. The quoted escapes are octal, so byte 0x1b shows as \033 and 0x9b as
    // \233.
    const struct {
        std::vector<const char*> args;
        // The whole of err, without the program's name in front.
        std::string message;
    } refusals[] = {
        {{"--m", "a.jpg"}, "option '--m' is ambiguous"},
        {{"--frobnicate", "a.jpg"}, "unrecognized option '--frobnicate'"},
        {{"--median=1", "a.jpg"}, "option '--median' doesn't allow an argument"},
        {{"--threshold"}, "option '--threshold' requires an argument"},
        {{"-x", "a.jpg"}, "invalid option -- 'x'"},
        {{"--median", "-xm", "a.jpg"}, "invalid option -- 'x'"},
        {{"-mx", "a.jpg"}, "invalid option -- 'x'"},
        {{"a.jpg", "--median", "--bogus=1"}, "unrecognized option '--bogus'"},
        {{"a.jpg", "-t"}, "option requires an argument -- 't'"},
        {{"-o", "", "a.jpg"}, "option '--output' needs a name, not ''"},
        {{"-d", "", "a.jpg", "b.jpg"}, "option '--output-dir' needs a name, not ''"},
        {{"--max-pixels", "0", "a.jpg"}, "invalid number of pixels '0' (expected e.g. 300M)"},
        {{"--format=gif", "a.jpg"}, "invalid format 'gif' (expected bmp, pbm, png, xbm, c or raw)"},
        {{"-t", "x", "a.jpg"}, "invalid threshold 'x' (expected 0 to 255, auto, paper or sauvola)"},
        {{"-t", "sauvola:", "a.jpg"}, BadSauvola("sauvola:")},
        {{"-t", "sauvola:14", "a.jpg"}, BadSauvola("sauvola:14")},
        {{"-t", "sauvola:1", "a.jpg"}, BadSauvola("sauvola:1")},
        {{"-t", "sauvola:257", "a.jpg"}, BadSauvola("sauvola:257")},
        {{"-t", "sauvola:15,", "a.jpg"}, BadSauvola("sauvola:15,")},
        {{"-t", "sauvola:15,1.001", "a.jpg"}, BadSauvola("sauvola:15,1.001")},
        {{"-t", "sauvola:15,0.2345", "a.jpg"}, BadSauvola("sauvola:15,0.2345")},
        {{"-t", "sauvola:15,-0.2", "a.jpg"}, BadSauvola("sauvola:15,-0.2")},
        {{"-t", "sauvola:15,0.2x", "a.jpg"}, BadSauvola("sauvola:15,0.2x")},
        {{"-t", "sauvola15", "a.jpg"}, BadSauvola("sauvola15")},
        {{"--dither", "-t", "sauvola", "a.jpg"},
         "--dither cannot be used with -t sauvola: each pixel already has a threshold of its own"},
        {{"-t", "paper", "--dither=atkinson", "a.jpg"},
         "--dither cannot be used with -t paper: each pixel already has a threshold of its own"},
        {{"-t", "paper:", "a.jpg"}, BadPaper("paper:")},
        {{"-t", "paper:1", "a.jpg"}, BadPaper("paper:1")},
        {{"-t", "paper:32", "a.jpg"}, BadPaper("paper:32")},
        {{"-t", "paper:257", "a.jpg"}, BadPaper("paper:257")},
        {{"-t", "paper:31,0.2", "a.jpg"}, BadPaper("paper:31,0.2")},
        {{"-t", "papers", "a.jpg"}, BadPaper("papers")},
        {{"--format=PNG", "a.jpg"}, "invalid format 'PNG' (expected bmp, pbm, png, xbm, c or raw)"},
        {{"-o", "out.jpg", "a.jpg"},
         "cannot write 'out.jpg': its ending is not .bmp, .pbm, .png, .xbm, .h, .c or .bin (or use a name without an "
         "ending and "
         "--format)"},
        {{"-o", "out.bmp.gz", "a.jpg"},
         "cannot write 'out.bmp.gz': its ending is not .bmp, .pbm, .png, .xbm, .h, .c or .bin (or use a name without "
         "an ending and "
         "--format)"},
        {{"--format=pbm", "-o", "out.png", "a.jpg"}, "--format=pbm cannot be written into 'out.png'"},
        {{"-o", "out.bmp", "--format=png", "a.jpg"}, "--format=png cannot be written into 'out.bmp'"},
        {{"--max-memory", "1T", "a.jpg"}, "invalid amount of memory '1T' (expected e.g. 1G)"},
        {{"--size=0x5", "a.jpg"}, BadSize("0x5")},
        {{"--size=4097x1", "a.jpg"}, BadSize("4097x1")},
        {{"--size=128x0", "a.jpg"}, BadSize("128x0")},
        {{"--size=1x4097", "a.jpg"}, BadSize("1x4097")},
        {{"--size=128", "a.jpg"}, BadSize("128")},
        {{"--size=128x", "a.jpg"}, BadSize("128x")},
        {{"--size=x64", "a.jpg"}, BadSize("x64")},
        {{"--size=128x64x2", "a.jpg"}, BadSize("128x64x2")},
        {{"--size=-128x64", "a.jpg"}, BadSize("-128x64")},
        {{"--fit=cover", "a.jpg"}, "invalid fit 'cover' (expected contain, fill or stretch)"},
        {{"--bytes=pages", "--format=png", "a.jpg"},
         "--bytes cannot be used with --format=png: only the c and raw formats take a byte layout"},
        {{"--bytes=rows-lsb", "-o", "o.xbm", "a.jpg"},
         "--bytes cannot be used with --format=xbm: only the c and raw formats take a byte layout"},
        {{"--bytes=rows-lsb", "a.jpg"},
         "--bytes cannot be used with --format=bmp: only the c and raw formats take a byte layout"},
        {{"--bytes=columns", "--format=c", "a.jpg"},
         "invalid byte layout 'columns' (expected rows-msb, rows-lsb or pages)"},
        {{"--progmem", "-o", "o.bin", "a.jpg"},
         "--progmem cannot be used with --format=raw: only the c format is an array in flash"},
        {{"--progmem", "--format=xbm", "a.jpg"},
         "--progmem cannot be used with --format=xbm: only the c format is an array in flash"},
        {{"--dither=ordered", "a.jpg"}, "invalid dithering 'ordered' (expected floyd-steinberg, atkinson or bayer)"},
        {{"-r", "--size=128x64", "a.jpg"}, "--rotate needs a square --size"},
        // What the user typed is quoted as names are: no escape sequence
        // reaches the terminal.
        {{"-j", "\x1b]0;x\a", "a.jpg"}, "invalid number of jobs $'\\033'']0;x'$'\\a' (expected 1 to 1024)"},
        {{"-t", "\x1b[2J", "a.jpg"}, "invalid threshold $'\\033''[2J' (expected 0 to 255, auto, paper or sauvola)"},
        {{"--format=\x9b", "a.jpg"}, "invalid format $'\\233' (expected bmp, pbm, png, xbm, c or raw)"},
        {{"--max-pixels=\n", "a.jpg"}, "invalid number of pixels $'\\n' (expected e.g. 300M)"},
        {{"-o", "out\x1b.jpg", "a.jpg"},
         "cannot write 'out'$'\\033''.jpg': its ending is not .bmp, .pbm, .png, .xbm, .h, .c or .bin (or use a name "
         "without an ending "
         "and --format)"},
        {{"--format=pbm", "-o", "\x1b.png", "a.jpg"}, "--format=pbm cannot be written into $'\\033''.png'"},
        {{"--\x1b[2J", "a.jpg"}, "unrecognized option '--'$'\\033''[2J'"},
        {{"-\x1b", "a.jpg"}, "invalid option -- $'\\033'"},
    };
    for (const auto& r : refusals) {
        BatchOptions p;
        EXPECT_EQ(Parse(r.args, &p, &err), BatchCommand::UsageError) << r.message;
        // err is shared by all rows, so an exact match also shows that a refusal replaces the
        // message left by the one before instead of adding to it.
        EXPECT_EQ(err, r.message);
    }
}

namespace {

// Every setting of the options, named, so that a test sees all that an
// option changed.
std::vector<std::string> Settings(const BatchOptions& o)
{
    const auto s = [](const CString& v) { return std::string(v.str()); };
    // The tone is a variant holding one kind at a time, so at most one of these three pointers is
    // set; the others are null and print as "no" or 0 below.
    const auto* paper = std::get_if<PaperParams>(&o.settings.tone);
    const auto* sauvola = std::get_if<SauvolaParams>(&o.settings.tone);
    const auto* dither = std::get_if<DitherTone>(&o.settings.tone);
    // A dithered tone without a level of its own counts as automatic too, so that auto still shows
    // when it is combined with dithering.
    const bool automatic = std::holds_alternative<AutoThreshold>(o.settings.tone) || (dither && !dither->level);
    // FixedLevelOf is negative for a tone that has no fixed level. It is shown as the default 127,
    // so that "-t auto" differs from the defaults in "auto=1" alone and not in the threshold as
    // well. The entries keep one fixed order, because the test below compares two such lists index
    // by index.
    return {"threshold=" + std::to_string(FixedLevelOf(o.settings.tone) < 0 ? 127 : FixedLevelOf(o.settings.tone)),
            "auto=" + std::to_string(automatic),
            "paper=" + (paper ? std::to_string(paper->window) : std::string("no")),
            "sauvola=" + (sauvola ? std::to_string(sauvola->window) + "," + std::to_string(sauvola->kThousandths)
                                  : std::string("no")),
            "dither=" + std::to_string(dither ? int(dither->kernel) : 0),
            "median=" + std::to_string(o.settings.bMedian),
            "rotate=" + std::to_string(o.settings.bRotate),
            "output=" + s(o.strOutput),
            "output-dir=" + s(o.strOutputDir),
            "format=" + std::to_string(int(o.settings.format)),
            "parents=" + std::to_string(o.bParents),
            "auto-orient=" + std::to_string(o.settings.bAutoOrient),
            "jobs=" + std::to_string(o.nJobs),
            "quiet=" + std::to_string(o.bQuiet),
            "verbose=" + std::to_string(o.bVerbose),
            "strict=" + std::to_string(o.settings.bStrict),
            "recursive=" + std::to_string(o.bRecursive),
            "no-clobber=" + std::to_string(o.bNoClobber),
            "sync=" + std::to_string(o.bSync),
            "files-from=" + s(o.strFilesFrom),
            "null=" + std::to_string(o.bNullSeparated),
            "max-pixels=" + std::to_string(o.settings.limits.maxPixels),
            "max-memory=" + std::to_string(o.settings.limits.maxMemory),
            "size=" + std::to_string(o.settings.area.width) + "x" + std::to_string(o.settings.area.height),
            "fit=" + std::to_string(int(o.settings.area.fit)),
            "invert=" + std::to_string(o.settings.bInvert),
            "bytes=" + std::to_string(int(o.settings.bytes))};
}

}  // namespace

// The whole option table: each long option, and its short twin, changes its
// own setting and nothing else.
TEST(BatchOptions, EveryOptionAndItsShortTwinReachTheSameSetting)
{
    struct Case {
        std::vector<const char*> forms;  // each alone, then "a.jpg"
        // The entries of Settings that differ from the defaults, in the order Settings lists them.
        // The list is empty where an option names the default, as --format=bmp, --size=256x256 and
        // --fit=contain do.
        std::vector<std::string> changed;
    } cases[] = {
        {{"--threshold=99", "-t99", "--threshold", "99"}, {"threshold=99"}},
        {{"--threshold=auto", "-tauto"}, {"auto=1"}},
        {{"--threshold=sauvola", "-tsauvola"}, {"sauvola=15,200"}},
        {{"-tsauvola:3", "--threshold=sauvola:3"}, {"sauvola=3,200"}},
        {{"--threshold=paper", "-tpaper"}, {"paper=25"}},
        {{"-tpaper:3", "-tpaper:003"}, {"paper=3"}},
        {{"-tpaper:255"}, {"paper=255"}},
        {{"-tsauvola:255,1", "-tsauvola:255,1.000"}, {"sauvola=255,1000"}},
        {{"-tsauvola:31,0.35", "-tsauvola:31,.35"}, {"sauvola=31,350"}},
        {{"-tsauvola:5,0", "-tsauvola:5,0.000"}, {"sauvola=5,0"}},
        {{"-tsauvola:5,0.001"}, {"sauvola=5,1"}},
        {{"--dither"}, {"dither=1"}},
        {{"--dither=atkinson"}, {"dither=2"}},
        {{"--median", "-m"}, {"median=1"}},
        {{"--rotate", "-r"}, {"rotate=1"}},
        {{"--output=o.bmp", "-oo.bmp"}, {"output=o.bmp"}},
        {{"--output-dir=d", "-dd"}, {"output-dir=d"}},
        {{"--format=pbm"}, {"format=3"}},
        {{"--no-auto-orient"}, {"auto-orient=0"}},
        {{"--format=png"}, {"format=2"}},
        {{"--format=bmp"}, {}},
        {{"--jobs=3", "-j3"}, {"jobs=3"}},
        {{"--quiet", "-q"}, {"quiet=1"}},
        {{"--verbose", "-v"}, {"verbose=1"}},
        {{"--strict"}, {"strict=1"}},
        {{"--recursive", "-R"}, {"recursive=1"}},
        {{"--no-clobber", "-n"}, {"no-clobber=1"}},
        {{"--sync"}, {"sync=1"}},
        {{"--files-from=l"}, {"files-from=l"}},
        {{"--null", "-0"}, {"null=1"}},
        {{"--max-pixels=7K"}, {"max-pixels=7000"}},
        {{"--max-memory=3K"}, {"max-memory=3072"}},
        {{"--dither=bayer"}, {"dither=3"}},
        {{"--size=1x4096", "--size", "1X4096"}, {"size=1x4096"}},
        {{"--size=4096x1"}, {"size=4096x1"}},
        {{"--size=256x256", "--fit=contain"}, {}},
        {{"--fit=fill"}, {"fit=1"}},
        {{"--fit=stretch"}, {"fit=2"}},
        {{"--invert"}, {"invert=1"}},
        {{"--format=xbm"}, {"format=4"}},
        {{"--format=c"}, {"format=5"}},
        {{"--format=raw"}, {"format=6"}},
    };
    // Taken from an unparsed BatchOptions, so a default that parsing itself altered would show up
    // as a change in every row.
    const std::vector<std::string> defaults = Settings(BatchOptions{});
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.forms.size(); ++i) {
            // "--threshold" "99" is one form of two arguments.
            std::vector<const char*> args = {c.forms[i]};
            // A form that does not begin with '-' is the value of the one before it, and ++i steps
            // over it so that it is not tried alone. In the first row i = 2 gives {"--threshold",
            // "99", "a.jpg"} and moves i to 3, which ends the loop. A value beginning with '-'
            // therefore has to be attached to its option in this table.
            if (i + 1 < c.forms.size() && c.forms[i + 1][0] != '-')
                args.push_back(c.forms[++i]);
            args.push_back("a.jpg");
            BatchOptions o;
            std::string err;
            ASSERT_EQ(Parse(args, &o, &err), BatchCommand::Convert) << args[0] << ": " << err;
            std::vector<std::string> changed;
            const auto now = Settings(o);
            // Settings returns the same number of entries for any options, so k is valid in both
            // lists.
            for (size_t k = 0; k < now.size(); ++k)
                if (now[k] != defaults[k])
                    changed.push_back(now[k]);
            // Comparing the whole list catches an option that fails to act as well as one that
            // disturbs another setting.
            EXPECT_EQ(changed, c.changed) << args[0];
        }
    }
    BatchOptions o;
    std::string err;
    // Tried outside the table because it comes with -d, which changes the output folder as well,
    // so more than one setting differs.
    ASSERT_EQ(Parse({"--parents", "-d", "d", "a.jpg"}, &o, &err), BatchCommand::Convert) << err;
    EXPECT_TRUE(o.bParents);
    // An output's ending chooses its format; a name without one takes --format.
    const struct {
        std::vector<const char*> args;
        // The format expected after parsing. Letter case in an ending does not count (o.PNG, o.C),
        // and the dot in the folder d.x is not mistaken for one. "/dev/stdout" and "-" have no
        // ending, so they take --format, or BMP without it.
        ImageFileKind format;
    } outputs[] = {
        {{"-o", "o.PNG", "a.jpg"}, ImageFileKind::Png},
        {{"-o", "d.x/o.pbm", "a.jpg"}, ImageFileKind::Pbm},
        {{"--format=png", "-o", "o.png", "a.jpg"}, ImageFileKind::Png},
        {{"-o", "/dev/stdout", "a.jpg"}, ImageFileKind::Bmp},
        {{"--format=pbm", "-o", "/dev/stdout", "a.jpg"}, ImageFileKind::Pbm},
        {{"--format=png", "-o", "-", "a.jpg"}, ImageFileKind::Png},
        {{"-o", "-", "a.jpg"}, ImageFileKind::Bmp},
        {{"-o", "o.xbm", "a.jpg"}, ImageFileKind::Xbm},
        {{"-o", "o.h", "a.jpg"}, ImageFileKind::CArray},
        {{"-o", "o.C", "a.jpg"}, ImageFileKind::CArray},
        {{"-o", "o.bin", "a.jpg"}, ImageFileKind::Raw},
        {{"--format=raw", "--bytes=pages", "-o", "-", "a.jpg"}, ImageFileKind::Raw},
        {{"--bytes=rows-lsb", "-o", "o.c", "a.jpg"}, ImageFileKind::CArray},
    };
    for (const auto& c : outputs) {
        BatchOptions f;
        // Names the row by its second argument, since the first is "-o" in most of them.
        ASSERT_EQ(Parse(c.args, &f, &err), BatchCommand::Convert) << c.args[1] << ": " << err;
        EXPECT_EQ(f.settings.format, c.format) << c.args[1];
    }
    // Several inputs with one output are the frames of a C array or of raw bytes.
    for (const std::vector<const char*>& frames : {std::vector<const char*>{"-o", "anim.h", "a.png", "b.png"},
                                                   {"-o", "anim.bin", "a.png", "b.png", "c.png"},
                                                   {"--format=c", "-o", "-", "a.png", "b.png"}}) {
        BatchOptions f;
        EXPECT_EQ(Parse(frames, &f, &err), BatchCommand::Convert) << frames[1] << ": " << err;
    }
    // The single-picture formats refuse a second input, whether the format comes from the ending
    // or from --format. The first row spells out its type so that the element type of the list can
    // be deduced; the bare braces after it convert to that type.
    for (const std::vector<const char*>& one : {std::vector<const char*>{"-o", "anim.xbm", "a.png", "b.png"},
                                                {"--format=png", "-o", "-", "a.png", "b.png"}}) {
        BatchOptions f;
        EXPECT_EQ(Parse(one, &f, &err), BatchCommand::UsageError) << one[1];
        EXPECT_EQ(err, "--output takes one input file only");
    }
    BatchOptions flash;
    // The ending .h selects the c format, which --progmem requires; with raw or xbm it is refused,
    // as the table of refusals shows.
    ASSERT_EQ(Parse({"-o", "o.h", "--progmem", "a.jpg"}, &flash, &err), BatchCommand::Convert) << err;
    EXPECT_TRUE(flash.settings.bProgmem);
    // A later -t replaces the whole tone, even one of another kind, so nothing of the Sauvola tone
    // may remain beside the level of 100.
    ASSERT_EQ(Parse({"-t", "sauvola", "-t", "100", "a.jpg"}, &o, &err), BatchCommand::Convert);
    EXPECT_EQ(FixedLevelOf(o.settings.tone), 100) << "the last -t holds";
    ASSERT_EQ(Parse({"-t", "paper", "-t", "sauvola", "a.jpg"}, &o, &err), BatchCommand::Convert);
    EXPECT_TRUE(std::holds_alternative<SauvolaParams>(o.settings.tone)) << "the last -t holds";
    for (const char* help : {"--help", "-h"})
        EXPECT_EQ(Parse({help}, &o, &err), BatchCommand::Help) << help;
    EXPECT_EQ(Parse({"--version"}, &o, &err), BatchCommand::Version);
}

// --help and the man pages list the formats as the table has them: every
// written format's word under --format and its endings under -o, the
// formats that take a byte layout under --bytes, the formats read, and the
// outputs a walk passes over.
TEST(BatchOptions, HelpAndManPagesListTheFormatsOfTheTable)
{
    // Both texts go through Plain, so the same kind of search works on them. Plain leaves macros
    // such as .BI and .BR in the page, and these serve as the markers where an option's entry
    // begins.
    const std::string help = Plain(kBatchHelp), page = SourceText("batch/nimaru-batch.1");
    // Searches are kept to one option's entry, so that a word found elsewhere in the text does not
    // count as listed there.
    const std::string helpFormats = Entry(help, "--format FORMAT", "--bytes LAYOUT");
    const std::string pageFormats = Entry(page, ".BI --format= FORMAT", ".BI --bytes=");
    const std::string pageOutput = Entry(page, ".BR -o ", ".BI --format=");
    // A marker that is not found gives an empty entry. Without this check the tests below for
    // formats that must be absent would pass on it.
    ASSERT_FALSE(helpFormats.empty() || pageFormats.empty() || pageOutput.empty());
    std::vector<std::string> outputs;
    for (const FileFormat& f : FileFormats()) {
        SCOPED_TRACE(f.word);
        // The space before and the " (" after make it match as a whole word: a bare "c" would be
        // found in almost any text.
        const std::string word = std::string(" ") + f.word + " (";
        // Compares two truth values, so it fails both when a written format is missing and when
        // one that cannot be written is listed.
        EXPECT_EQ(helpFormats.find(word) != std::string::npos, f.Writes());
        EXPECT_EQ(pageFormats.find(word) != std::string::npos, f.Writes());
        if (!f.Writes())
            continue;
        for (const std::string& ending : f.endings) {
            EXPECT_NE(pageOutput.find("." + ending), std::string::npos) << ending;
            // An ending that equals the format's word is not asked for a second time in the help;
            // one that differs, such as .h for the c format, must be spelled out there.
            if (ending != f.word) {
                EXPECT_NE(helpFormats.find("." + ending), std::string::npos) << ending;
            }
        }
        // Just the first ending of a format goes into the list, which follows the order of the
        // table; the sentence checked at the end needs that same order.
        outputs.push_back(std::string(kOutputMark) + "." + f.endings.front());
    }
    // The two separators go between words and before the last one, giving text such as "c and
    // raw".
    const std::string laid = FormatWordsText(FormatRole::Layout, ", ", " and ");
    EXPECT_NE(Entry(help, "--bytes LAYOUT", "--size").find("the bytes of " + laid + ":"), std::string::npos) << laid;
    EXPECT_NE(Entry(page, ".BI --bytes=", ".BI --size=").find("how " + laid + " pack"), std::string::npos) << laid;

    const std::string read = FormatNamesText(FormatRole::Read);
    // rfind with position 0 can match nowhere but at the start, so a result of 0 means that the
    // help begins with this sentence. Its words may be spread over several lines in the help
    // itself, as Plain has joined them.
    EXPECT_EQ(help.rfind("Usage: nimaru-batch [OPTIONS] FILE... Convert " +
                             FormatNamesText(FormatRole::Read, ", ", " and ") + " pictures into two-colour files: " +
                             FormatNamesText(FormatRole::Written) + " (BMP by default), 256 x 256 pixels unless --size",
                         0),
              0u)
        << help;
    EXPECT_NE(help.find("-R takes the names ending in " + FormatEndingsText(FormatRole::Read) + "."),
              std::string::npos);
    EXPECT_NE(help.find("reads standard input (" + read + " data)"), std::string::npos);
    EXPECT_NE(page.find("first bytes tell " + FormatNamesText(FormatRole::Read, ", ", " and ") + " data apart"),
              std::string::npos);
    std::string passedOver;
    // Joins with commas and a final "or": A, B and C become "A, B or C". The test for i == 0 comes
    // first, so a single output gets no separator.
    for (size_t i = 0; i < outputs.size(); ++i)
        passedOver += (i == 0 ? "" : i + 1 == outputs.size() ? " or " : ", ") + outputs[i];
    // The space after the list keeps its last ending from matching the beginning of a longer one.
    EXPECT_NE(Entry(page, ".BR -R ", ".BI --files-from").find("names that end in " + passedOver + " "),
              std::string::npos)
        << passedOver;
    // This is another man page, and the endings asked for are those of the Dialog role, which need
    // not equal the ones -R takes.
    EXPECT_NE(SourceText("app/install/nimaru.1")
                  .find("files whose names end in " + FormatEndingsText(FormatRole::Dialog) + " (in any letter case)"),
              std::string::npos);
}
