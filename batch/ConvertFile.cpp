#include "batch/ConvertFile.h"

#include "batch/StandardStreams.h"

#include "binarize/BinarizePipeline.h"
#include "binarize/StreamPlacer.h"
#include "binarize/Tones.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
#include "imagefile/PngFile.h"
#include "platform/core/CFile.h"

#include <cstdio>
#include <cstring>

CString OutputPathFor(const CString& strInput, const CString& strOutput, const CString& strOutputDir)
{
    if (!strOutput.IsEmpty())
        return strOutput;
    const CString path = DefaultOutputPath(strInput);
    if (strOutputDir.IsEmpty())
        return path;
    CString dir = strOutputDir;
    if (dir.Right(1) != "/")
        dir += '/';
    return dir + path.Mid(path.ReverseFind('/') + 1);
}

namespace {

std::string Millions(unsigned long long n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f million", static_cast<double>(n) / 1e6);
    return text;
}

std::string Mebibytes(unsigned long long n)
{
    return std::to_string((n + (1 << 20) - 1) >> 20) + " MiB";
}

std::string Size(const ReadReport& r)
{
    return std::to_string(r.width) + " x " + std::to_string(r.height) + " pixels";
}

}  // namespace

std::string DescribeRefusal(ImageFileKind kind, const ReadReport& r)
{
    const bool bmp = kind == ImageFileKind::Bmp;
    const std::string format = bmp ? "BMP" : kind == ImageFileKind::Png ? "PNG" : "JPEG";
    switch (r.problem) {
    case ReadProblem::None:
        return {};
    case ReadProblem::CannotOpen:
        return "cannot open: " + std::string(std::strerror(r.osError));
    case ReadProblem::ReadFailed:
        return "cannot read: " + std::string(std::strerror(r.osError));
    case ReadProblem::NotThisFormat:
        if (r.detail == "JPEG" || r.detail == "BMP" || r.detail == "PNG")
            return "not a " + format + " file; it holds " + r.detail + " data (rename it to ." +
                   (r.detail == "JPEG"  ? "jpg"
                    : r.detail == "BMP" ? "bmp"
                                        : "png") +
                   ")";
        return "not a " + format + " file";
    case ReadProblem::Unsupported:
        return bmp ? "a BMP file with " + r.detail + " is not read (only uncompressed 8- and 24-bit ones are)"
                   : "a JPEG file with " + r.detail +
                         " is not read (only grayscale and colour ones with 8-bit samples are)";
    case ReadProblem::Damaged:
        return "damaged " + format + " file: " + r.detail;
    case ReadProblem::PictureTooLarge:
        return "too large (" + Size(r) + ")";
    case ReadProblem::TooManyPixels:
        return Size(r) + " (" + Millions(r.amount) + ") is more than the limit of " + Millions(r.limit) +
               " pixels (--max-pixels)";
    case ReadProblem::TooMuchMemory:
        return "decoding " + Size(r) + " needs " + Mebibytes(r.amount) + ", more than the limit of " +
               Mebibytes(r.limit) + " (--max-memory)";
    case ReadProblem::TooMuchWork:
        return "its scans walk " + Millions(r.amount) +
               " blocks of 8 x 8 pixels by the one refused, more than the "
               "work limit of " +
               Millions(r.limit) + " that --max-pixels sets";
    case ReadProblem::TooManyScans:
        return "more than " + std::to_string(r.limit) + " scans";
    }
    return "unreadable";
}

namespace {

// Reads the source while placing it: only the rows and columns that land in
// the working picture are decoded into it.
std::string PlaceSource(const CString& strInput, const ReadLimits& limits, CImage* pWork, RECT* pPlaced,
                        std::string* pWarning)
{
    CStreamPlacer placer(pWork);
    ReadReport report;
    if (strInput == kStandardStream) {
        if (std::string reason = ReadStandardInput(&placer, limits, &report); !reason.empty())
            return reason;
    } else {
        const ImageFileKind kind = ImageFileKindOf(strInput);
        const int status = kind == ImageFileKind::Bmp   ? StreamBmpFile(strInput, &placer, limits, &report)
                           : kind == ImageFileKind::Png ? StreamPngFile(strInput, &placer, limits, &report)
                                                        : StreamJpegFile(strInput, &placer, limits, &report);
        if (status != 0)
            return DescribeRefusal(kind, report);
    }
    if (report.warnings > 0)
        *pWarning = report.firstWarning == "Premature end of JPEG file"
                        ? "data ends early; the rows past it are filled in"
                        : "damaged data decoded past (" + report.firstWarning + ")";
    *pPlaced = placer.GetPlacedRect();
    return {};
}

// The dialog's cut at the threshold, unless the converter's own tones were
// asked for: a threshold from the placed picture, or error diffusion. The
// margins stay white either way.
short MakeBlackAndWhite(CImage* pWork, const RECT& placed, const ConvertSettings& s, int* pLevel)
{
    *pLevel = s.nThreshold;
    if (!s.bAutoThreshold && s.dither == DitherMethod::None)
        return BinarizeWorkImage(pWork, s.nThreshold, s.bMedian, s.bRotate);
    if (GrayWorkImage(pWork, s.bMedian, s.bRotate) != 0)
        return -1;
    const RECT area = s.bRotate ? TurnedRect(placed, kWorkImageSize) : placed;
    if (s.bAutoThreshold)
        *pLevel = OtsuThreshold(*pWork, area);
    DitherWorkImage(pWork, area, *pLevel, s.dither);
    CutWorkImage(pWork, *pLevel);
    return 0;
}

}  // namespace

std::string ConvertFile(const CString& strInput, const CString& strOutput, const ConvertSettings& settings,
                        ConvertNotes* pNotes)
{
    if (strInput != kStandardStream && ImageFileKindOf(strInput) == ImageFileKind::Unknown)
        return "not a BMP, JPEG or PNG file name (expected .bmp, .jpg, .jpeg, .jpe or .png)";
    CImage work;
    try {
        std::string warning;
        RECT placed{};
        if (std::string reason = PlaceSource(strInput, settings.limits, &work, &placed, &warning); !reason.empty())
            return reason;
        if (settings.bStrict && !warning.empty())
            return warning + " (--strict)";
        int level = settings.nThreshold;
        if (!work.IsCreated() || MakeBlackAndWhite(&work, placed, settings, &level) != 0)
            return "out of memory";
        if (pNotes) {
            pNotes->warning = warning;
            pNotes->threshold = level;
        }
        if (strOutput == kStandardStream)
            return WriteStandardOutput(&work);
        CFileException error;
        if (SaveMonoBmpFile(&work, strOutput, &error) != 0)
            return "cannot write " + strOutput.str() + ": " + error.GetReason().str();
    } catch (CFileException* e) {
        std::string reason =
            (e->m_strFileName == strInput ? "cannot read: " : "cannot write " + strOutput.str() + ": ") +
            e->GetReason().str();
        e->Delete();
        return reason;
    }
    return {};
}
