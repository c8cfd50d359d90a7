#include "batch/ConvertFile.h"

#include "batch/QuotedName.h"
#include "batch/StandardStreams.h"
#include "batch/Texts.h"

#include "binarize/BinarizePipeline.h"
#include "binarize/ConversionMemory.h"
#include "binarize/StreamPlacer.h"
#include "binarize/Tones.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
#include "imagefile/LibraryTexts.h"
#include "imagefile/MemoryBudget.h"
#include "imagefile/MonoFile.h"
#include "imagefile/PngFile.h"
#include "platform/core/CFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <utility>

CString OutputPathFor(const CString& strInput, const CString& strOutput, const CString& strOutputDir,
                      const CString& strKeptFolder, ImageFileKind format, bool bKeepEnding)
{
    if (!strOutput.IsEmpty())
        return strOutput;
    const CString path = DefaultOutputPath(strInput, format, bKeepEnding);
    if (strOutputDir.IsEmpty())
        return path;
    CString dir = strOutputDir;
    if (dir.Right(1) != "/")
        dir += '/';
    return dir + strKeptFolder + path.Mid(path.ReverseFind('/') + 1);
}

namespace {

// An amount and its limit in millions to one decimal, or exactly where
// that would not tell them apart (--max-pixels 1K: 33823 against 1000).
std::pair<std::string, std::string> MillionsApart(unsigned long long amount, unsigned long long limit)
{
    const auto millions = [](unsigned long long n) {
        char text[32];
        std::snprintf(text, sizeof text, Tr("%.1f million"), static_cast<double>(n) / 1e6);
        return std::string(text);
    };
    if (amount >= 100'000 && limit >= 100'000 && millions(amount) != millions(limit))
        return {millions(amount), millions(limit)};
    return {std::to_string(amount), std::to_string(limit)};
}

// Bytes in the largest unit that holds the limit exactly (MiB, KiB or
// bytes), the amount rounded up in it: an amount over the limit is then
// always shown over it.
std::pair<std::string, std::string> BytesApart(unsigned long long amount, unsigned long long limit)
{
    const int shift = limit % (1ULL << 20) == 0 ? 20 : limit % 1024 == 0 ? 10 : 0;
    const char* unit = shift == 20 ? Tr("%llu MiB") : shift == 10 ? Tr("%llu KiB") : Tr("%llu bytes");
    return {Fmt(unit, (amount + (1ULL << shift) - 1) >> shift), Fmt(unit, limit >> shift)};
}

// A reader's own words on what it does not read: fixed phrases, or a count
// before one ("12-bit samples").
std::string Detail(const std::string& detail)
{
    int n = 0;
    char rest[64] = "";
    if (std::sscanf(detail.c_str(), "%d%63[^\n]", &n, rest) == 2)
        return Fmt(Tr((std::string("%d") + rest).c_str()), n);
    return Tr(detail.c_str());
}

// The library's texts that real files produce, in the user's words and
// language; the rest passed on as they are.
std::string LibraryWords(const std::string& text)
{
    const LibraryText known = RecogniseLibraryText(text);
    switch (known.kind) {
    case LibraryText::EmptyFile:
        return Tr("the file is empty");
    case LibraryText::EndsEarly:
        return Tr("the data ends early");
    case LibraryText::NoPicture:
        return Tr("no picture before the data ends (is the file cut short?)");
    case LibraryText::BadHuffman:
        return Tr("a bad Huffman code");
    case LibraryText::StrayBytes:
        return Fmt(Tr("%u stray bytes before a marker"), known.count);
    case LibraryText::BadChecksum:
        return Fmt(Tr("the checksum of its %s chunk is wrong"), known.chunk.c_str());
    case LibraryText::Other:
        break;
    }
    return text;
}

// A damaged file's detail: the library's words, or the reader's own.
std::string Words(const std::string& detail)
{
    const std::string words = LibraryWords(detail);
    return words != detail ? words : Detail(detail);
}

std::string Size(const ReadReport& r)
{
    return Fmt(Tr("%d x %d pixels"), r.width, r.height);
}

}  // namespace

std::string DescribeRefusal(ImageFileKind kind, const ReadReport& r)
{
    const FileFormat& own = *FormatOfKind(kind);
    const std::string format = own.name;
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
        return Fmt(Tr("not a %s file"), format.c_str());
    case ReadProblem::Unsupported:
        if (own.readKinds)
            return Fmt(Tr("a %s file with %s is not read (only %s are)"), format.c_str(), Detail(r.detail).c_str(),
                       Tr(own.readKinds));
        return Fmt(Tr("a %s file with %s is not read"), format.c_str(), Detail(r.detail).c_str());
    case ReadProblem::Damaged:
        return Fmt(Tr("damaged %s file: %s"), format.c_str(), Words(r.detail).c_str());
    case ReadProblem::NoPixels:
        return Fmt(Tr("damaged %s file: it declares %s"), format.c_str(), Size(r).c_str());
    case ReadProblem::PictureTooLarge:
        return Fmt(Tr("%s is more than any picture can hold (rows of 3 bytes a pixel, 2 GiB in all: at most "
                      "715 million pixels)"),
                   Size(r).c_str());
    case ReadProblem::TooManyPixels: {
        const auto [amount, limit] = MillionsApart(r.amount, r.limit);
        return Fmt(Tr("%s (%s) is more than the limit of %s pixels (--max-pixels)"), Size(r).c_str(), amount.c_str(),
                   limit.c_str());
    }
    case ReadProblem::TooMuchMemory: {
        const auto [amount, limit] = BytesApart(r.amount, r.limit);
        if (r.beside > 0)
            return Fmt(Tr("decoding %s needs %s beside the %s its conversion holds, more than the limit of %s "
                          "(--max-memory)"),
                       Size(r).c_str(), amount.c_str(), BytesApart(r.beside, r.limit).first.c_str(), limit.c_str());
        return Fmt(Tr("decoding %s needs %s, more than the limit of %s (--max-memory)"), Size(r).c_str(),
                   amount.c_str(), limit.c_str());
    }
    case ReadProblem::TooMuchWork: {
        const auto [amount, limit] = MillionsApart(r.amount, r.limit);
        return Fmt(Tr("its scans walk %s blocks of 8 x 8 pixels by the one refused, more than the work limit of %s "
                      "that --max-pixels sets"),
                   amount.c_str(), limit.c_str());
    }
    case ReadProblem::TooManyScans:
        return Fmt(Tr("more than %llu scans"), r.limit);
    case ReadProblem::NotRead:
        return Fmt(Tr("a %s file is not read (only %s files are)"), format.c_str(),
                   FormatNamesText(FormatRole::Read, Tr(", "), Tr(" or ")).c_str());
    }
    return Tr("unreadable");
}

namespace {

// Takes from the run's memory budget what converting a file holds besides
// decoding, waiting while other files hold too much; a conversion that can
// never fit is refused at once, with the figures.
std::string AdmitConversion(const ConvertSettings& s, CMemoryReservation* pConversion)
{
    const unsigned long long need = ConversionMemory(s.area.width, s.area.height, s.tone, s.bMedian, s.bRotate);
    if (need <= s.limits.maxMemory && pConversion->Take(s.limits.pShared, need))
        return {};
    const unsigned long long limit =
        s.limits.pShared ? std::min(s.limits.maxMemory, s.limits.pShared->Total()) : s.limits.maxMemory;
    const auto [amount, total] = BytesApart(need, limit);
    return Fmt(Tr("a working picture of %d x %d pixels and its tone need %s, more than the limit of %s "
                  "(--max-memory)"),
               s.area.width, s.area.height, amount.c_str(), total.c_str());
}

// Reads the source while placing it: only the rows and columns that land in
// the working picture are decoded into it.
std::string PlaceSource(const CString& strInput, const FileFormat* pFormat, const ReadLimits& limits,
                        CStreamPlacer* pPlacer, RECT* pPlaced, std::string* pWarning, ReadReport* pReport)
{
    CStreamPlacer& placer = *pPlacer;
    ReadReport& report = *pReport;
    // What fails to be read here fails the read, whatever name the failure
    // carries (a spooled copy's, or the output's when both are spelled alike).
    try {
        if (strInput == kStandardStream) {
            if (std::string reason = ReadStandardInput(&placer, limits, &report); !reason.empty())
                return reason;
        } else if (!pFormat) {
            return Tr("unexpected error: no format was chosen for the file");
        } else if (pFormat->StreamFile(strInput, &placer, limits, &report) != ReadProblem::None) {
            return DescribeRefusal(pFormat->kind, report);
        }
    } catch (CFileException* e) {
        std::string reason = Fmt(Tr("cannot read: %s"), static_cast<LPCSTR>(e->GetReason()));
        e->Delete();
        return reason;
    }
    if (report.warnings > 0)
        *pWarning = report.firstWarning == "Premature end of JPEG file"
                        ? Tr("data ends early; the rows past it are filled in")
                        : Fmt(Tr("damaged data decoded past (%s)"), LibraryWords(report.firstWarning).c_str());
    *pPlaced = placer.GetPlacedRect();
    return {};
}

// Black and white swapped, margins too.
void Invert(const GrayView& picture)
{
    for (int y = 0; y < picture.size.cy; ++y) {
        BYTE* p = picture.Line(y);
        for (int x = 0; x < picture.size.cx * picture.pixelStep; ++x)
            p[x] = static_cast<BYTE>(255 - p[x]);
    }
}

}  // namespace

OutputSettings OutputSettingsFor(const ConvertSettings& settings, const CString& strInput, const CString& strOutput)
{
    const CString& named = strOutput == kStandardStream ? strInput : strOutput;
    std::string stem = named == kStandardStream ? std::string() : named.Mid(named.ReverseFind('/') + 1).str();
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos)
        stem.erase(dot);
    return {.size = SIZE{settings.area.width, settings.area.height}, .bytes = settings.bytes, .stem = stem};
}

const FileFormat* PlanInput(const CString& strInput, bool bStrict, std::string* pRefusal, std::string* pWarning)
{
    const InputFormat input = ResolveInputFormat(strInput, FormatRole::Read);
    if (input.empty) {
        *pRefusal = Tr("the file is empty");
        return nullptr;
    }
    if (input.format) {
        if (input.held && input.held != input.named) {
            if (bStrict) {
                *pRefusal = Fmt(Tr("holds %s data, not what its name says (--strict)"), input.held->name);
                return nullptr;
            }
            *pWarning = Fmt(Tr("holds %s data; read as %s"), input.held->name, input.held->name);
        }
        return input.format;
    }
    // A name that names nothing is missing, whatever its ending.
    const std::string read = FormatNamesText(FormatRole::Read, Tr(", "), Tr(" or "));
    struct stat st {};
    if (::stat(strInput, &st) != 0)
        *pRefusal = Fmt(Tr("cannot open: %s"), std::strerror(errno));
    else if (input.held)
        *pRefusal = Fmt(Tr("holds %s data; only %s files are read"), input.held->name, read.c_str());
    else if (input.named)
        *pRefusal = Fmt(Tr("a %s file is not read (only %s files are)"), input.named->name, read.c_str());
    else
        *pRefusal = Fmt(Tr("not a %s file name (expected %s)"), read.c_str(),
                        FormatEndingsText(FormatRole::Read, Tr(", "), Tr(" or ")).c_str());
    return nullptr;
}

std::string JoinWarnings(const std::string& planned, const std::string& read)
{
    return planned.empty() ? read : read.empty() ? planned : planned + Tr("; ") + read;
}

std::string ConvertFile(const CString& strInput, const CString& strOutput, const ConvertSettings& settings,
                        ConvertNotes* pNotes)
{
    std::string refusal, warning;
    const FileFormat* format =
        strInput == kStandardStream ? nullptr : PlanInput(strInput, settings.bStrict, &refusal, &warning);
    if (!refusal.empty())
        return refusal;
    const std::string failure = ConvertFile(strInput, format, strOutput, settings, pNotes);
    if (failure.empty() && pNotes)
        pNotes->warning = JoinWarnings(warning, pNotes->warning);
    return failure;
}

CString PageOutputPath(const CString& strOutput, bool bDefaultName, int nPage, int nPages)
{
    const std::string number = std::to_string(nPage + 1), most = std::to_string(nPages);
    const CString mark = ("_p" + std::string(most.size() - std::min(most.size(), number.size()), '0') + number).c_str();
    const int slash = strOutput.ReverseFind('/');
    int at = strOutput.ReverseFind('.');
    if (bDefaultName)
        at = strOutput.Find(CString(kOutputMark) + ".", slash + 1) >= 0 ? strOutput.ReverseFind('_') : at;
    if (at <= slash)
        at = strOutput.GetLength();
    return strOutput.Left(at) + mark + strOutput.Mid(at);
}

std::string OtherPagesWarning(const PageCount& pages)
{
    if (pages.pages <= 1)
        return {};
    if (pages.frames)
        return Fmt(pages.atLeast ? Tr("holds at least %d frames; the first is converted (--all-pages converts each)")
                                 : Tr("holds %d frames; the first is converted (--all-pages converts each)"),
                   pages.pages);
    return Fmt(pages.atLeast ? Tr("holds at least %d pages; the first is converted (--all-pages converts each)")
                             : Tr("holds %d pages; the first is converted (--all-pages converts each)"),
               pages.pages);
}

std::string ConvertFile(const CString& strInput, const FileFormat* pFormat, const CString& strOutput,
                        const ConvertSettings& settings, ConvertNotes* pNotes, int nPage)
{
    // Every tone needs only gray levels: the source is placed into a gray
    // plane, a third of the fresh pages of a 24-bit working picture.
    const ConvertSettings& s = settings;
    // What the conversion holds is admitted from the run's budget before
    // any of it is made, and the decoder's share is taken together with it.
    CMemoryReservation conversion;
    ReadLimits limits = settings.limits;
    if (std::string refusal = AdmitConversion(s, &conversion); !refusal.empty())
        return refusal;
    limits.pConversion = &conversion;
    CGrayPlane gray;
    try {
        std::string warning;
        RECT placed{};
        CStreamPlacer placer(&gray, s.bAutoOrient);
        placer.SetArea(s.area);
        placer.SetPage(nPage);
        ReadReport report;
        if (std::string reason = PlaceSource(strInput, pFormat, limits, &placer, &placed, &warning, &report);
            !reason.empty())
            return reason;
        if (settings.bStrict && !warning.empty())
            return Fmt(Tr("%s (--strict)"), warning.c_str());
        // Pages left unread are no damage: --strict converts the first too.
        if (!settings.bAllPages)
            warning = JoinWarnings(warning, OtherPagesWarning(report.pages));
        int level = -1;
        if (!gray.IsCreated() || ToneGrayPlane(&gray, placed, s.tone, s.bMedian, s.bRotate, &level) != 0)
            return Tr("out of memory");
        const GrayView picture = gray.View();
        if (settings.bInvert)
            Invert(picture);
        if (pNotes) {
            pNotes->warning = warning;
            pNotes->threshold = level;
        }
        const FileFormat* written = FormatOfKind(settings.format);
        if (!written || !written->Writes())
            return Tr("unexpected error: no format was chosen for the output");
        // What the format needs is loaded for its first output (libpng); a
        // missing library is named as reading names it.
        if (std::string missing; !written->output.Ready(&missing))
            return Fmt(Tr("cannot write %s: %s (%s)"),
                       strOutput == kStandardStream ? Tr("standard output") : QuotedName(strOutput.str()).c_str(),
                       std::strerror(ELIBACC), missing.c_str());
        const OutputSettings output = OutputSettingsFor(settings, strInput, strOutput);
        if (strOutput == kStandardStream)
            return WriteStandardOutput(*written, picture, output);
        if (settings.bMakeOutputFolder) {
            const std::filesystem::path folder = std::filesystem::path(strOutput.str()).parent_path();
            std::error_code error;
            if (!folder.empty() && !std::filesystem::is_directory(folder, error) &&
                !std::filesystem::create_directories(folder, error) && error)
                return Fmt(Tr("cannot make the folder %s: %s"), QuotedName(folder.string()).c_str(),
                           std::strerror(error.value()));
        }
        CFileException error;
        if (SaveMonoFile(*written, picture, output, strOutput, &error) != 0)
            return Fmt(Tr("cannot write %s: %s"), QuotedName(strOutput.str()).c_str(),
                       static_cast<LPCSTR>(error.GetReason()));
    } catch (CFileException* e) {
        // The source was read whole before: only the output raises now.
        std::string reason =
            Fmt(Tr("cannot write %s: %s"), QuotedName(strOutput.str()).c_str(), static_cast<LPCSTR>(e->GetReason()));
        e->Delete();
        return reason;
    }
    return {};
}
