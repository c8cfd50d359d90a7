#include "batch/ConvertFile.h"

#include "binarize/BinarizePipeline.h"
#include "binarize/StreamPlacer.h"
#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
#include "platform/core/CFile.h"

ImageFileKind ImageFileKindOf(const CString& strPath)
{
    CString ending = strPath.Mid(strPath.ReverseFind('.') + 1);
    if (strPath.ReverseFind('.') < strPath.ReverseFind('/') + 1)
        return ImageFileKind::Unknown;  // no dot in the name itself
    ending.MakeLower();
    if (ending == "bmp")
        return ImageFileKind::Bmp;
    if (ending == "jpg" || ending == "jpeg" || ending == "jpe")
        return ImageFileKind::Jpeg;
    return ImageFileKind::Unknown;
}

CString DefaultOutputPath(const CString& strInput)
{
    return strInput.Left(strInput.ReverseFind('.')) + "_bw.bmp";
}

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

// Reads the source while placing it: only the rows and columns that land in
// the working picture are decoded into it.
std::string PlaceSource(const CString& strInput, CImage* pWork)
{
    // The readers only say that a file could not be opened; ask once more
    // for the system's reason.
    CFile probe;
    CFileException error;
    if (!probe.Open(strInput, CFile::modeRead, &error))
        return "cannot open: " + error.GetReason().str();
    probe.Close();

    CStreamPlacer placer(pWork);
    if (ImageFileKindOf(strInput) == ImageFileKind::Bmp)
        return StreamBmpFile(strInput, &placer) == 0 ? std::string() : "not an 8- or 24-bit BMP file, or damaged";
    switch (StreamJpegFile(strInput, &placer)) {
    case 0:
        return {};
    case -1:
        return "cannot open";
    case -3: {
        const SIZE size = placer.GetSourceSize();
        return "too large (" + std::to_string(size.cx) + " x " + std::to_string(size.cy) + " pixels)";
    }
    default:
        return "damaged or unsupported JPEG file";
    }
}

}  // namespace

std::string ConvertFile(const CString& strInput, const CString& strOutput, const ConvertSettings& settings)
{
    if (ImageFileKindOf(strInput) == ImageFileKind::Unknown)
        return "not a BMP or JPEG file name (expected .bmp, .jpg, .jpeg or .jpe)";
    CImage work;
    try {
        if (std::string reason = PlaceSource(strInput, &work); !reason.empty())
            return reason;
        if (!work.IsCreated() || BinarizeWorkImage(&work, settings.nThreshold, settings.bMedian, settings.bRotate) != 0)
            return "out of memory";
        CFileException error;
        if (SaveMonoBmpFile(&work, strOutput, &error) != 0)
            return "cannot write " + strOutput.str() + ": " + error.GetReason().str();
    } catch (CFileException* e) {
        std::string reason = (e->m_strFileName == strInput ? "cannot read: " : "cannot write " + strOutput.str() + ": ") +
                             e->GetReason().str();
        e->Delete();
        return reason;
    }
    return {};
}
