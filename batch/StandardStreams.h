// "-" as the input reads standard input; "-o -" writes standard output.
#pragma once

#include "batch/ConvertFile.h"
#include "image/CImage.h"
#include "image/GrayPlane.h"
#include "image/RowSink.h"

constexpr const char* kStandardStream = "-";

// Opens /dev/null as each of standard input, output and error that the
// program was started without ("2>&-"), before any other file is opened:
// otherwise the first file opened would take the closed number, and the
// run's messages would be written into it. False when that cannot be done.
bool OpenClosedStandardStreams();

// Reads standard input into pSink: its first bytes decide the reader, as
// they do for a named file (ResolveInputFormat, imagefile/InputRule.h); a
// JPEG or PNG stream is decoded as it arrives, a BMP stream is first copied
// where its rows can be sought. Empty when read; otherwise the reason.
std::string ReadStandardInput(IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport);

// Whether a write to strPath would land on a terminal: a picture is never
// written there (it would fill the screen with binary and could send it
// commands).
bool NamesATerminal(const CString& strPath);

// Writes the two-colour file of work to standard output, whole, with the
// format's writer and the settings. Empty when written; otherwise the
// reason.
std::string WriteStandardOutput(const FileFormat& format, const GrayView& work, const OutputSettings& settings);
// The same for an animation's frames, in a format that takes frames.
std::string WriteStandardOutput(const FileFormat& format, const std::vector<InkPlane>& frames,
                                const OutputSettings& settings);
