// Which files are read, by their name's ending, and what their output is
// named. The dialog and the converter read different sets of endings; both
// rules stand here side by side.
#pragma once

#include "imagefile/OutputFormat.h"
#include "platform/core/CString.h"

#include <cstddef>

enum class ImageFileKind { Bmp, Jpeg, Png, Unknown };

// The dialog's rule: the last four characters, lower-cased, are ".bmp" or
// ".jpg" (a drop of anything else is passed over).
ImageFileKind DialogFileKindOf(const CString& strPath);

// The converter's rule: the ending after the name's last ".", in any case:
// "bmp", "jpg", "jpeg", "jpe", or "png".
ImageFileKind ImageFileKindOf(const CString& strPath);
// Whether the dialog has a reader for the kind (BMP and JPEG).
inline bool DialogReads(ImageFileKind kind)
{
    return kind == ImageFileKind::Bmp || kind == ImageFileKind::Jpeg;
}

// What a file's first two bytes say it holds, whatever its name: the
// signatures of BMP ("BM"), JPEG (FF D8) and PNG (89 "P"). Only standard
// input is read by this; elsewhere it names what a misnamed file holds.
ImageFileKind ImageFileKindOfContent(const unsigned char* pHead, size_t nLength);
// "BMP", "JPEG", "PNG", or "" for Unknown.
const char* ImageFileKindName(ImageFileKind kind);

// The output of both: the path up to its last "." followed by the mark and
// the format's ending ("_bw.bmp"; the dialog writes BMP only).
constexpr const char* kOutputMark = "_bw";
CString DefaultOutputPath(const CString& strInput, OutputFormat format = OutputFormat::Bmp);
// Whether the name ends as an output's does, in any format (a folder walk
// passes over them).
bool IsOutputName(const CString& strPath);
