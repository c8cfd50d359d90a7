// Which files are read, by their name's ending, and what their output is
// named. The dialog and the converter read the same endings, the table's.
#pragma once

#include "imagefile/Formats.h"
#include "platform/core/CString.h"

#include <cstddef>

// A name's ending is what follows the last "." of its last component
// ("a.b/c.JPG": "JPG"; "a.b/c" and "a.b/" have none): the index of that
// ".", or -1 when there is none. Every rule that speaks of an ending reads
// it here.
int EndingDot(const CString& strPath);

// The format whose endings hold the name's ending, in any case ("bmp", "jpg", "jpeg", "jpe", "png").
ImageFileKind ImageFileKindOf(const CString& strPath);

// What a file's first bytes say it holds, whatever its name: the
// signatures of the table (ResolveInputFormat reads a named file by them).
ImageFileKind ImageFileKindOfContent(const unsigned char* pHead, size_t nLength);
// "BMP", "JPEG", "PNG", or "" for Unknown.
const char* ImageFileKindName(ImageFileKind kind);

// The output of both: the path up to its last "." followed by the mark and
// the format's ending ("_bw.bmp"; the dialog writes BMP only). A name
// without an ending keeps all of itself. bKeepEnding puts the input's
// ending, as written, before the mark (IMG_0001.JPG: IMG_0001_JPG_bw.bmp),
// so that IMG_0001.JPG and IMG_0001.png beside it get outputs of their own.
constexpr const char* kOutputMark = "_bw";
CString DefaultOutputPath(const CString& strInput, ImageFileKind format = ImageFileKind::Bmp, bool bKeepEnding = false);
// Whether the name ends as an output's does, in any written format (a
// folder walk passes over them).
bool IsOutputName(const CString& strPath);
// The output of page nPage (from 0) of nPages: "_p" and its number, padded
// to the width of nPages, before the output mark of a default name
// (scan_p01_bw.bmp), else before the name's ending (out_p01.bmp). Both
// programs name a page's output so.
CString PageOutputPath(const CString& strOutput, bool bDefaultName, int nPage, int nPages);
