// The formats a two-colour picture is written in. Each record holds what
// the rest of the program needs to know of one format: its name on the
// command line, its file ending and its writer.
#pragma once

#include "image/CImage.h"
#include "platform/core/CException.h"

#include <string>
#include <string_view>
#include <vector>

enum class OutputFormat { Bmp, Pbm, Png };

struct OutputFormatRecord {
    OutputFormat format;
    const char* name;    // "bmp": --format's word
    const char* ending;  // ".bmp": what an output's name ends in
    // The whole file for a working picture, white where its blue byte is
    // non-zero; empty for an empty picture.
    std::vector<BYTE> (*fileBytes)(const CImage* pImage);
};

// Every output format, the default (BMP, the dialog's) first.
const std::vector<OutputFormatRecord>& OutputFormats();
const OutputFormatRecord& OutputFormatRecordOf(OutputFormat format);
// The format --format names ("bmp", "pbm", "png"), or nullptr.
const OutputFormatRecord* OutputFormatNamed(std::string_view name);

// What an output's name says of its format: the record its ending names (in
// any case), nullptr with *pHasEnding set for another ending, or nullptr
// with *pHasEnding clear for a name without one (/dev/stdout, "out").
const OutputFormatRecord* OutputFormatOfName(const CString& strPath, bool* pHasEnding);

// The endings of every format, as ".bmp, .pbm or .png".
std::string OutputEndingsText();

// Writes the picture in the format, whole or not at all, as SaveMonoBmpFile does.
int SaveMonoFile(OutputFormat format, const CImage* pImage, CString strPath, CFileException* pError = nullptr);

// The writers of the two formats beside BMP (MonoBmpFileBytes). PBM is raw
// P4, 1 for black; PNG 1-bit gray, 1 for white, made by libpng with its
// default settings and no time stamp, so the same picture always gives the
// same bytes.
std::vector<BYTE> MonoPbmFileBytes(const CImage* pImage);
std::vector<BYTE> MonoPngFileBytes(const CImage* pImage);
