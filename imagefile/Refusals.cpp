/*
 * Words the reasons and page notes that a user sees. DescribeRefusal chooses a sentence by the
 * report's problem and fills it from the fields that belong to that problem, while the helpers
 * word sizes, amounts and library messages. Each English text is also the key handed to Tr, so
 * changing one here means changing it in the catalogues as well. Nothing is kept between calls.
 */
#include "imagefile/Refusals.h"

#include "platform/core/CString.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace {

// printf into a string; translations may reorder the arguments (%1$s).
template <typename... Args>
std::string Fmt(const char* format, Args... args)
{
    // The arguments go on as printf arguments, so strings must be passed as c_str(), and each type
    // must match its place in the format and in its translations.
    CString text;
    text.Format(format, args...);
    return text.str();
}

// An amount and its limit in millions to one decimal, or exactly where
// that would not tell them apart (--max-pixels 1K: 33823 against 1000).
std::pair<std::string, std::string> MillionsApart(unsigned long long amount, unsigned long long limit, TranslateText Tr)
{
    const auto millions = [Tr](unsigned long long n) {
        char text[32];
        std::snprintf(text, sizeof text, Tr("%.1f million"), static_cast<double>(n) / 1e6);
        return std::string(text);
    };
    // Both must reach 100'000, or one could read "0.0 million". 320'000'000 against 300'000'000
    // gives "320.0 million" and "300.0 million"; 300'040'000 against 300'000'000 would give "300.0
    // million" twice, so the exact numbers are returned.
    if (amount >= 100'000 && limit >= 100'000 && millions(amount) != millions(limit))
        return {millions(amount), millions(limit)};
    return {std::to_string(amount), std::to_string(limit)};
}

// A reader's own words on what it does not read: fixed phrases, or a count
// before one ("12-bit samples").
std::string Detail(const std::string& detail, TranslateText Tr)
{
    int n = 0;
    char rest[64] = "";
    // "12-bit samples" splits into 12 and "-bit samples"; the text looked up is "%d-bit samples",
    // so one translation serves every count. A detail that does not start with a number, or has
    // nothing after it, is looked up whole.
    if (std::sscanf(detail.c_str(), "%d%63[^\n]", &n, rest) == 2)
        return Fmt(Tr((std::string("%d") + rest).c_str()), n);
    return Tr(detail.c_str());
}

// A damaged file's detail: the library's words, or the reader's own.
std::string Words(const std::string& detail, TranslateText Tr)
{
    // LibraryWords returns its text unchanged when it does not know it, so an equal result means
    // the detail has still to be tried as a reader's own phrase.
    const std::string words = LibraryWords(detail, Tr);
    return words != detail ? words : Detail(detail, Tr);
}

std::string Size(const ReadReport& r, TranslateText Tr)
{
    return Fmt(Tr("%d x %d pixels"), r.width, r.height);
}

// What is not a regular file, said as what it is.
std::string NotAFile(unsigned fileType, TranslateText Tr)
{
    // The S_IS macros look at the file type bits alone, so fileType needs no permission bits.
    if (S_ISDIR(fileType))
        return Tr("a folder, not a file");
    if (S_ISFIFO(fileType))
        return Tr("a FIFO, not a regular file (give it as standard input: - < NAME)");
    if (S_ISCHR(fileType) || S_ISBLK(fileType))
        return Tr("a device, not a regular file");
    return Tr("not a regular file");
}

std::string ReadNames(TranslateText Tr)
{
    return FormatNamesText(FormatRole::Read, Tr(", "), Tr(" or "));
}

}  // namespace

std::pair<std::string, std::string> BytesApart(unsigned long long amount, unsigned long long limit, TranslateText Tr)
{
    // The unit comes from the limit alone, so the limit is never rounded: 1 GiB is shown in MiB,
    // 10240 in KiB, 1536 in bytes. One byte over 1 GiB then reads 1025 MiB against 1024 MiB. Both
    // numbers share the unit.
    const int shift = limit % (1ULL << 20) == 0 ? 20 : limit % 1024 == 0 ? 10 : 0;
    const char* unit = shift == 20 ? Tr("%llu MiB") : shift == 10 ? Tr("%llu KiB") : Tr("%llu bytes");
    return {Fmt(unit, (amount + (1ULL << shift) - 1) >> shift), Fmt(unit, limit >> shift)};
}

std::string LibraryWords(const std::string& text, TranslateText Tr)
{
    unsigned n = 0, marker = 0;
    char chunk[5] = "";
    if (text == "Empty input file")
        return Tr("the file is empty");
    if (text == "Premature end of input file" || text == "Premature end of JPEG file" || text == "Read Error" ||
        text == "Not enough image data" || text == "Corrupt JPEG data: premature end of data segment")
        return Tr("the data ends early");
    if (text == "JPEG datastream contains no image")
        return Tr("no picture before the data ends (is the file cut short?)");
    if (text == "Corrupt JPEG data: bad Huffman code")
        return Tr("a bad Huffman code");
    // The marker is read only to make sure the message has this form; the sentence uses the count
    // alone.
    if (std::sscanf(text.c_str(), "Corrupt JPEG data: %u extraneous bytes before marker 0x%x", &n, &marker) == 2)
        return Fmt(Tr("%u stray bytes before a marker"), n);
    // sscanf returns 1 as soon as the letters are read, whatever follows them, so the whole text
    // is rebuilt and compared. "IDAT: CRC error" passes with IDAT, while "Some other text" also
    // yields 1 but fails the comparison.
    if (std::sscanf(text.c_str(), "%4[A-Za-z]: CRC error", chunk) == 1 && text == std::string(chunk) + ": CRC error")
        return Fmt(Tr("the checksum of its %s chunk is wrong"), chunk);
    return text;
}

std::string DescribeRefusal(const FileFormat* pFormat, const ReadReport& r, TranslateText Tr)
{
    // Empty without a format, so the cases that print it rely on the caller to pass one.
    const std::string format = pFormat ? pFormat->name : "";
    switch (r.problem) {
    case ReadProblem::None:
        return {};
    case ReadProblem::CannotOpen:
        // A library that could not be loaded is named in the loader's words.
        if (!r.detail.empty())
            return Fmt(Tr("cannot open: %s (%s)"), std::strerror(r.osError), r.detail.c_str());
        return Fmt(Tr("cannot open: %s"), std::strerror(r.osError));
    case ReadProblem::ReadFailed:
        return Fmt(Tr("cannot read: %s"), std::strerror(r.osError));
    case ReadProblem::NotThisFormat:
        // A file cut short inside its own signature holds no other format.
        for (const FileFormat& other : FileFormats())
            if (other.streamFile && r.detail == other.name && r.detail != format)
                return Fmt(Tr("not a %s file; it holds %s data (rename it to .%s)"), format.c_str(), other.name,
                           other.endings.front().c_str());
        // Also the answer when the detail is empty, names this same format, or names none that is
        // a stream file.
        return Fmt(Tr("not a %s file"), format.c_str());
    case ReadProblem::Unsupported:
        // readKinds may be null; the sentence then leaves out which kinds are read.
        if (pFormat && pFormat->readKinds)
            return Fmt(Tr("a %s file with %s is not read (only %s are)"), format.c_str(), Detail(r.detail, Tr).c_str(),
                       Tr(pFormat->readKinds));
        return Fmt(Tr("a %s file with %s is not read"), format.c_str(), Detail(r.detail, Tr).c_str());
    case ReadProblem::Damaged:
        return Fmt(Tr("damaged %s file: %s"), format.c_str(), Words(r.detail, Tr).c_str());
    case ReadProblem::NoPixels:
        return Fmt(Tr("damaged %s file: it declares %s"), format.c_str(), Size(r, Tr).c_str());
    case ReadProblem::PictureTooLarge:
        return Fmt(Tr("%s is more than any picture can hold (rows of 3 bytes a pixel, 2 GiB in all: at most "
                      "715 million pixels)"),
                   Size(r, Tr).c_str());
    case ReadProblem::TooManyPixels: {
        const auto [amount, limit] = MillionsApart(r.amount, r.limit, Tr);
        return Fmt(Tr("%s (%s) is more than the limit of %s pixels (--max-pixels)"), Size(r, Tr).c_str(),
                   amount.c_str(), limit.c_str());
    }
    case ReadProblem::TooMuchMemory: {
        const auto [amount, limit] = BytesApart(r.amount, r.limit, Tr);
        // AdmitMemory leaves beside at zero when the decoder's amount alone is over the limit, and
        // the shorter sentence below is used. The held bytes go through BytesApart with the same
        // limit, so all three numbers come out in one unit.
        if (r.beside > 0)
            return Fmt(Tr("decoding %s needs %s beside the %s its conversion holds, more than the limit of %s "
                          "(--max-memory)"),
                       Size(r, Tr).c_str(), amount.c_str(), BytesApart(r.beside, r.limit, Tr).first.c_str(),
                       limit.c_str());
        return Fmt(Tr("decoding %s needs %s, more than the limit of %s (--max-memory)"), Size(r, Tr).c_str(),
                   amount.c_str(), limit.c_str());
    }
    case ReadProblem::TooMuchWork: {
        const auto [amount, limit] = MillionsApart(r.amount, r.limit, Tr);
        return Fmt(Tr("its scans walk %s blocks of 8 x 8 pixels by the one refused, more than the work limit of %s "
                      "that --max-pixels sets"),
                   amount.c_str(), limit.c_str());
    }
    case ReadProblem::TooManyScans:
        return Fmt(Tr("more than %llu scans"), r.limit);
    case ReadProblem::NotRead:
        return Fmt(Tr("a %s file is not read (only %s files are)"), format.c_str(), ReadNames(Tr).c_str());
    case ReadProblem::HoldsNotRead:
        return Fmt(Tr("holds %s data; only %s files are read"), format.c_str(), ReadNames(Tr).c_str());
    case ReadProblem::UnknownFormat:
        return Fmt(Tr("not a %s file name (expected %s)"), ReadNames(Tr).c_str(),
                   FormatEndingsText(FormatRole::Read, Tr(", "), Tr(" or ")).c_str());
    case ReadProblem::Empty:
        return Tr("the file is empty");
    case ReadProblem::NotAFile:
        return NotAFile(r.fileType, Tr);
    }
    // Reached only by a value outside the enumeration, since every case above returns.
    return Tr("unreadable");
}

std::string OtherPagesWarning(const PageCount& pages, TranslateText Tr)
{
    // An empty string means there is nothing to warn about.
    if (pages.pages <= 1)
        return {};
    if (pages.frames)
        return Fmt(pages.atLeast ? Tr("holds at least %d frames; the first is converted (--all-pages converts each)")
                                 : Tr("holds %d frames; the first is converted (--all-pages converts each)"),
                   pages.pages);
    // With atLeast set the count stopped early, so the number is worded as a lower bound.
    return Fmt(pages.atLeast ? Tr("holds at least %d pages; the first is converted (--all-pages converts each)")
                             : Tr("holds %d pages; the first is converted (--all-pages converts each)"),
               pages.pages);
}

std::string PageName(const std::string& name, int nPage, const PageCount& pages, TranslateText Tr)
{
    if (pages.pages <= 1)
        return name;
    // Pages count from 0 in the code and from 1 for the user: nPage 0 of 3 frames gives "(frame 1
    // of 3)".
    return Fmt(pages.frames ? Tr("%s (frame %d of %d)") : Tr("%s (page %d of %d)"), name.c_str(), nPage + 1,
               pages.pages);
}
