// Why a file is not read, and what a file of several pages says, worded
// once for both programs: written in English, each program shows it in its own language through its own
// catalogue (the converter's Tr, the dialog's AfxTranslate).
#pragma once

#include "imagefile/Formats.h"
#include "imagefile/ReadLimits.h"

#include <string>
#include <utility>

// A program's translation of a text of this file.
using TranslateText = const char* (*)(const char* text);

// The reason a reader or the input rule gave, as a sentence for the user:
// pFormat is the format the refusal speaks of (InputFormat::Concerned, or
// the format read), nullptr when none.
std::string DescribeRefusal(const FileFormat* pFormat, const ReadReport& report, TranslateText Tr);

// libjpeg's and libpng's own texts are English; those that real files
// produce (an empty or cut file, a bad checksum, stray bytes) are said in
// the user's words and language, the rest passed on as they are.
std::string LibraryWords(const std::string& text, TranslateText Tr);

// An amount of bytes and its limit in the largest unit that holds the limit
// exactly (MiB, KiB or bytes), the amount rounded up in it: an amount over
// the limit is then always shown over it.
std::pair<std::string, std::string> BytesApart(unsigned long long amount, unsigned long long limit, TranslateText Tr);

// What a file of several pages says when only its first is converted.
std::string OtherPagesWarning(const PageCount& pages, TranslateText Tr);
// Page nPage (from 0) of a file of several pages, named after the file's
// name: "scan.tif (page 2 of 12)"; a file of one page is its name alone.
std::string PageName(const std::string& name, int nPage, const PageCount& pages, TranslateText Tr);
