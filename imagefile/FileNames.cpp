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

CString DefaultOutputPath(const CString& strInput)
{
    return strInput.Left(strInput.ReverseFind('.')) + "_bw.bmp";
}
