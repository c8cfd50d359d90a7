#include "batch/ConvertFile.h"

#include "batch/PageWalk.h"
#include "batch/QuotedName.h"
#include "batch/StandardStreams.h"
#include "batch/Texts.h"

#include "binarize/BinarizePipeline.h"
#include "binarize/ConversionMemory.h"
#include "binarize/StreamPlacer.h"
#include "binarize/Tones.h"
#include "imagefile/BmpFile.h"
#include "imagefile/InputRule.h"
#include "imagefile/JpegFile.h"
#include "imagefile/MemoryBudget.h"
#include "imagefile/MonoFile.h"
#include "imagefile/PngFile.h"
#include "imagefile/Refusals.h"
#include "platform/core/CFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

std::string DescribeRefusal(ImageFileKind kind, const ReadReport& report)
{
    return DescribeRefusal(FormatOfKind(kind), report, Tr);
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
    const auto [amount, total] = BytesApart(need, limit, Tr);
    return Fmt(Tr("a working picture of %d x %d pixels and its tone need %s, more than the limit of %s "
                  "(--max-memory)"),
               s.area.width, s.area.height, amount.c_str(), total.c_str());
}

// Reads the source while placing it: only the rows and columns that land in
// the working picture are decoded into it.
std::string PlaceSource(const CString& strInput, const FileFormat* pFormat, CPageWalk* pWalk, const ReadLimits& limits,
                        CStreamPlacer* pPlacer, RECT* pPlaced, std::string* pWarning, ReadReport* pReport)
{
    CStreamPlacer& placer = *pPlacer;
    ReadReport& report = *pReport;
    // The readers report every failure, the file layer's too: nothing is
    // raised across them.
    if (strInput == kStandardStream) {
        if (std::string reason = ReadStandardInput(&placer, limits, &report); !reason.empty())
            return reason;
    } else if (!pFormat) {
        return Tr("unexpected error: no format was chosen for the file");
    } else if ((pWalk ? pWalk->Read(&placer, limits, &report)
                      : pFormat->StreamFile(strInput, &placer, limits, &report)) != ReadProblem::None) {
        return DescribeRefusal(pFormat->kind, report);
    }
    if (report.warnings > 0)
        *pWarning = report.firstWarning == "Premature end of JPEG file"
                        ? Tr("data ends early; the rows past it are filled in")
                        : Fmt(Tr("damaged data decoded past (%s)"), LibraryWords(report.firstWarning, Tr).c_str());
    *pPlaced = placer.GetPlacedRect();
    return {};
}

}  // namespace

OutputSettings OutputSettingsFor(const ConvertSettings& settings, const CString& strInput, const CString& strOutput)
{
    const CString& named = strOutput == kStandardStream ? strInput : strOutput;
    const std::string stem = named == kStandardStream ? std::string() : OutputStem(named);
    return {.size = SIZE{settings.area.width, settings.area.height},
            .bytes = settings.bytes,
            .stem = stem,
            .bInverted = settings.bInvert,
            .bProgmem = settings.bProgmem};
}

const FileFormat* PlanInput(const CString& strInput, bool bStrict, std::string* pRefusal, std::string* pWarning)
{
    const InputFormat input = ResolveInputFormat(strInput, FormatRole::Read);
    if (!input.format) {
        *pRefusal = DescribeRefusal(input.Concerned(), input.refusal, Tr);
        return nullptr;
    }
    if (input.held && input.held != input.named) {
        if (bStrict) {
            *pRefusal = Fmt(Tr("holds %s data, not what its name says (--strict)"), input.held->name);
            return nullptr;
        }
        *pWarning = Fmt(Tr("holds %s data; read as %s"), input.held->name, input.held->name);
    }
    return input.format;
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

namespace {

// The source placed, toned and inverted as the settings ask, into *pGray:
// every tone needs only gray levels, so the source is placed into a gray
// plane, a third of the fresh pages of a 24-bit working picture. Empty when
// made; otherwise the reason.
std::string MakePicture(const CString& strInput, const FileFormat* pFormat, CPageWalk* pWalk, const ConvertSettings& s,
                        int nPage, CMemoryReservation* pConversion, CGrayPlane* pGray, ConvertNotes* pNotes)
{
    // What the conversion holds is admitted from the run's budget before
    // any of it is made, and the decoder's share is taken together with it.
    ReadLimits limits = s.limits;
    if (std::string refusal = AdmitConversion(s, pConversion); !refusal.empty())
        return refusal;
    limits.pConversion = pConversion;
    CGrayPlane& gray = *pGray;
    std::string warning;
    RECT placed{};
    CStreamPlacer placer(&gray, s.bAutoOrient);
    placer.SetArea(s.area);
    placer.SetPage(nPage);
    ReadReport report;
    if (std::string reason = PlaceSource(strInput, pFormat, pWalk, limits, &placer, &placed, &warning, &report);
        !reason.empty())
        return reason;
    if (s.bStrict && !warning.empty())
        return Fmt(Tr("%s (--strict)"), warning.c_str());
    // Pages left unread are no damage: --strict converts the first too.
    if (!s.bAllPages)
        warning = JoinWarnings(warning, OtherPagesWarning(report.pages, Tr));
    int level = -1;
    if (!gray.IsCreated() || ToneGrayPlane(&gray, placed, s.tone, s.bMedian, s.bRotate, &level) != 0)
        return Tr("out of memory");
    if (s.bInvert)
        InvertGray(gray.View());
    if (pNotes) {
        pNotes->warning = warning;
        pNotes->threshold = level;
    }
    return {};
}

// Why strOutput ("-": standard output) could not be written, in the one
// form every write failure takes; detail in brackets when there is one.
std::string CannotWrite(const CString& strOutput, const std::string& why, const std::string& detail = {})
{
    const std::string name = strOutput == kStandardStream ? Tr("standard output") : QuotedName(strOutput.str());
    return detail.empty() ? Fmt(Tr("cannot write %s: %s"), name.c_str(), why.c_str())
                          : Fmt(Tr("cannot write %s: %s (%s)"), name.c_str(), why.c_str(), detail.c_str());
}

// The output's record, with what it needs loaded (libpng for its first
// output; a missing library is named as reading names it); nullptr with
// the reason in *pReason.
const FileFormat* WrittenFormat(const ConvertSettings& settings, const CString& strOutput, std::string* pReason)
{
    const FileFormat* written = FormatOfKind(settings.format);
    if (!written || !written->Writes()) {
        *pReason = Tr("unexpected error: no format was chosen for the output");
        return nullptr;
    }
    if (std::string missing; !written->output.Ready(&missing)) {
        *pReason = CannotWrite(strOutput, std::strerror(ELIBACC), missing);
        return nullptr;
    }
    return written;
}

// Writes strOutput with save, its folder made first when the settings ask
// and it is missing, or standard output ("-") with toStandardOutput. A
// failed write raises CFileException*.
template <class Save, class ToStandardOutput>
std::string WriteOutput(const CString& strOutput, const ConvertSettings& settings, Save save,
                        ToStandardOutput toStandardOutput)
{
    if (strOutput == kStandardStream)
        return toStandardOutput();
    if (settings.bMakeOutputFolder) {
        const std::filesystem::path folder = std::filesystem::path(strOutput.str()).parent_path();
        std::error_code error;
        if (!folder.empty() && !std::filesystem::is_directory(folder, error) &&
            !std::filesystem::create_directories(folder, error) && error)
            return Fmt(Tr("cannot make the folder %s: %s"), QuotedName(folder.string()).c_str(),
                       std::strerror(error.value()));
    }
    CFileException error;
    if (save(&error) != 0)
        return CannotWrite(strOutput, static_cast<LPCSTR>(error.GetReason()));
    return {};
}

}  // namespace

std::string OutputNotReady(const ConvertSettings& settings, const CString& strOutput)
{
    std::string reason;
    return WrittenFormat(settings, strOutput, &reason) ? std::string() : reason;
}

std::string ConvertFile(const CString& strInput, const FileFormat* pFormat, const CString& strOutput,
                        const ConvertSettings& settings, ConvertNotes* pNotes, int nPage, CPageWalk* pWalk)
{
    CMemoryReservation conversion;
    CGrayPlane gray;
    try {
        if (std::string reason = MakePicture(strInput, pFormat, pWalk, settings, nPage, &conversion, &gray, pNotes);
            !reason.empty())
            return reason;
        const GrayView picture = gray.View();
        std::string reason;
        const FileFormat* written = WrittenFormat(settings, strOutput, &reason);
        if (!written)
            return reason;
        const OutputSettings output = OutputSettingsFor(settings, strInput, strOutput);
        return WriteOutput(
            strOutput, settings,
            [&](CFileException* pError) { return SaveMonoFile(*written, picture, output, strOutput, pError); },
            [&] { return WriteStandardOutput(*written, picture, output); });
    } catch (CFileException* e) {
        // The source was read whole before: only the output raises now.
        std::string reason = CannotWrite(strOutput, static_cast<LPCSTR>(e->GetReason()));
        e->Delete();
        return reason;
    }
    return {};
}

std::string ConvertFrame(const CString& strInput, const FileFormat* pFormat, const ConvertSettings& settings,
                         InkPlane* pFrame, ConvertNotes* pNotes, int nPage, CPageWalk* pWalk)
{
    CMemoryReservation conversion;
    CGrayPlane gray;
    if (std::string reason = MakePicture(strInput, pFormat, pWalk, settings, nPage, &conversion, &gray, pNotes);
        !reason.empty())
        return reason;
    *pFrame = InkOf(gray.View());
    return {};
}

std::string WriteFrames(const std::vector<InkPlane>& frames, const ConvertSettings& settings,
                        const CString& strFirstInput, const CString& strOutput)
{
    std::string reason;
    const FileFormat* written = WrittenFormat(settings, strOutput, &reason);
    if (!written)
        return reason;
    if (!written->output.TakesFrames())
        return Tr("unexpected error: the output's format holds one picture");
    OutputSettings output = OutputSettingsFor(settings, strFirstInput, strOutput);
    output.frames = static_cast<int>(frames.size());
    try {
        return WriteOutput(
            strOutput, settings,
            [&](CFileException* pError) { return SaveFramesFile(*written, frames, output, strOutput, pError); },
            [&] { return WriteStandardOutput(*written, frames, output); });
    } catch (CFileException* e) {
        const std::string why = static_cast<LPCSTR>(e->GetReason());
        e->Delete();
        return CannotWrite(strOutput, why);
    }
    return {};
}
