/*
 * Works on names as text and opens no file: EndingDot finds where a path's ending starts, the kind
 * lookups ask the format table, and output names are built around that dot. DefaultOutputPath adds
 * the mark, IsOutputName recognises it and PageOutputPath puts a page number before it, so the
 * three have to agree on the mark and the ending after it.
 */
#include "imagefile/FileNames.h"

#include <algorithm>
#include <string>

int EndingDot(const CString& strPath)
{
    const int dot = strPath.ReverseFind('.');
    // Without a slash ReverseFind gives -1 and the bound is 0. In "a.b/c" the dot at 1 is below 4,
    // so the folder's dot is not taken.
    return dot >= strPath.ReverseFind('/') + 1 ? dot : -1;
}

ImageFileKind ImageFileKindOf(const CString& strPath)
{
    const FileFormat* format = ReadFormatOfName(strPath);
    return format ? format->kind : ImageFileKind::Unknown;
}

ImageFileKind ImageFileKindOfContent(const unsigned char* pHead, size_t nLength)
{
    const FileFormat* format = FormatOfContent(pHead, nLength);
    return format ? format->kind : ImageFileKind::Unknown;
}

const char* ImageFileKindName(ImageFileKind kind)
{
    const FileFormat* format = FormatOfKind(kind);
    return format ? format->name : "";
}

CString DefaultOutputPath(const CString& strInput, ImageFileKind format, bool bKeepEnding)
{
    const int dot = EndingDot(strInput);
    const bool hasEnding = dot >= 0;
    CString stem = hasEnding ? strInput.Left(dot) : strInput;
    if (bKeepEnding && hasEnding)
        stem += "_" + strInput.Mid(dot + 1);
    // The kind needs a record in the table, so Unknown may not be passed.
    return stem + kOutputMark + "." + FormatOfKind(format)->endings.front().c_str();
}

bool IsOutputName(const CString& strPath)
{
    for (const FileFormat& f : FileFormats()) {
        if (!f.Writes())
            continue;
        // Just the first ending counts, in its own case: a_bw.h matches, a_bw.c does not.
        const CString suffix = CString(kOutputMark) + "." + f.endings.front().c_str();
        if (strPath.GetLength() >= suffix.GetLength() && strPath.Right(suffix.GetLength()) == suffix)
            return true;
    }
    return false;
}

CString PageOutputPath(const CString& strOutput, bool bDefaultName, int nPage, int nPages)
{
    const std::string number = std::to_string(nPage + 1), most = std::to_string(nPages);
    // Page 0 of 12 gives "1" beside "12", hence "_p01". The min keeps the unsigned subtraction
    // from wrapping.
    const CString mark = ("_p" + std::string(most.size() - std::min(most.size(), number.size()), '0') + number).c_str();
    const int dot = EndingDot(strOutput);
    int at = dot >= 0 ? dot : strOutput.GetLength();
    // A default name ends in the output mark and its ending: the page goes before the mark.
    const CString outputMark = kOutputMark;
    // In scan_bw.bmp the dot is at 7, so the mark starts at 4.
    const int markAt = dot - outputMark.GetLength();
    if (bDefaultName && markAt >= 0 && strOutput.Mid(markAt, outputMark.GetLength()) == outputMark)
        at = markAt;
    return strOutput.Left(at) + mark + strOutput.Mid(at);
}
