#include "batch/ConvertFile.h"

#include "batch/StandardStreams.h"

#include "binarize/BinarizePipeline.h"
#include "binarize/StreamPlacer.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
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
    switch (r.problem) {
    case ReadProblem::None:
        return {};
    case ReadProblem::CannotOpen:
        return "cannot open: " + std::string(std::strerror(r.osError));
    case ReadProblem::ReadFailed:
        return "cannot read: " + std::string(std::strerror(r.osError));
    case ReadProblem::NotThisFormat:
        if (r.detail == "JPEG")
            return "not a BMP file; it holds JPEG data (rename it to .jpg)";
        if (r.detail == "BMP")
            return "not a JPEG file; it holds BMP data (rename it to .bmp)";
        return bmp ? "not a BMP file" : "not a JPEG file";
    case ReadProblem::Unsupported:
        return bmp ? "a BMP file with " + r.detail + " is not read (only uncompressed 8- and 24-bit ones are)"
                   : "a JPEG file with " + r.detail +
                         " is not read (only grayscale and colour ones with 8-bit samples are)";
    case ReadProblem::Damaged:
        return (bmp ? "damaged BMP file: " : "damaged JPEG file: ") + r.detail;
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
std::string PlaceSource(const CString& strInput, const ReadLimits& limits, CImage* pWork, std::string* pWarning)
{
    CStreamPlacer placer(pWork);
    ReadReport report;
    if (strInput == kStandardStream) {
        if (std::string reason = ReadStandardInput(&placer, limits, &report); !reason.empty())
            return reason;
    } else {
        const ImageFileKind kind = ImageFileKindOf(strInput);
        const int status = kind == ImageFileKind::Bmp ? StreamBmpFile(strInput, &placer, limits, &report)
                                                      : StreamJpegFile(strInput, &placer, limits, &report);
        if (status != 0)
            return DescribeRefusal(kind, report);
    }
    if (report.warnings > 0)
        *pWarning = report.firstWarning == "Premature end of JPEG file"
                        ? "data ends early; the rows past it are filled in"
                        : "damaged data decoded past (" + report.firstWarning + ")";
    return {};
}

}  // namespace

std::string ConvertFile(const CString& strInput, const CString& strOutput, const ConvertSettings& settings,
                        std::string* pWarning)
{
    if (strInput != kStandardStream && ImageFileKindOf(strInput) == ImageFileKind::Unknown)
        return "not a BMP or JPEG file name (expected .bmp, .jpg, .jpeg or .jpe)";
    CImage work;
    try {
        std::string warning;
        if (std::string reason = PlaceSource(strInput, settings.limits, &work, &warning); !reason.empty())
            return reason;
        if (settings.bStrict && !warning.empty())
            return warning + " (--strict)";
        if (pWarning)
            *pWarning = warning;
        if (!work.IsCreated() || BinarizeWorkImage(&work, settings.nThreshold, settings.bMedian, settings.bRotate) != 0)
            return "out of memory";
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
