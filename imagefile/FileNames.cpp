#include "imagefile/FileNames.h"

ImageFileKind DialogFileKindOf(const CString& strPath)
{
    CString lower = strPath;
    lower.MakeLower();
    const CString ending = lower.GetLength() >= 4 ? lower.Right(4) : CString();
    if (ending == ".bmp")
        return ImageFileKind::Bmp;
    if (ending == ".jpg")
        return ImageFileKind::Jpeg;
    return ImageFileKind::Unknown;
}

ImageFileKind ImageFileKindOf(const CString& strPath)
{
    if (strPath.ReverseFind('.') < strPath.ReverseFind('/') + 1)
        return ImageFileKind::Unknown;  // no dot in the name itself
    CString ending = strPath.Mid(strPath.ReverseFind('.') + 1);
    ending.MakeLower();
    if (ending == "bmp")
        return ImageFileKind::Bmp;
    if (ending == "jpg" || ending == "jpeg" || ending == "jpe")
        return ImageFileKind::Jpeg;
    if (ending == "png")
        return ImageFileKind::Png;
    return ImageFileKind::Unknown;
}

ImageFileKind ImageFileKindOfContent(const unsigned char* pHead, size_t nLength)
{
    if (nLength < 2)
        return ImageFileKind::Unknown;
    if (pHead[0] == 'B' && pHead[1] == 'M')
        return ImageFileKind::Bmp;
    if (pHead[0] == 0xFF && pHead[1] == 0xD8)
        return ImageFileKind::Jpeg;
    if (pHead[0] == 0x89 && pHead[1] == 'P')
        return ImageFileKind::Png;
    return ImageFileKind::Unknown;
}

const char* ImageFileKindName(ImageFileKind kind)
{
    switch (kind) {
    case ImageFileKind::Bmp:
        return "BMP";
    case ImageFileKind::Jpeg:
        return "JPEG";
    case ImageFileKind::Png:
        return "PNG";
    default:
        return "";
    }
}

CString DefaultOutputPath(const CString& strInput, OutputFormat format)
{
    return strInput.Left(strInput.ReverseFind('.')) + kOutputMark + OutputFormatRecordOf(format).ending;
}

bool IsOutputName(const CString& strPath)
{
    for (const OutputFormatRecord& record : OutputFormats()) {
        const CString suffix = CString(kOutputMark) + record.ending;
        if (strPath.GetLength() >= suffix.GetLength() && strPath.Right(suffix.GetLength()) == suffix)
            return true;
    }
    return false;
}
