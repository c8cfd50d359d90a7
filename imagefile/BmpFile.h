// Reading and writing Windows bitmap (BMP) files.
#pragma once

#include "image/CImage.h"
#include "image/GrayPlane.h"
#include "image/RowSink.h"
#include "imagefile/OutputSettings.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CException.h"

#include <vector>

// Reads a BMP file whole into pImage, through StreamBmpFile with the
// default limits: ReadProblem::None when read, else why that reader refused
// the file (a read error too: nothing is raised).
ReadProblem LoadBmpFile(CImage* pImage, CString strPath);

// The same file handed to pSink row by row, reading only the rows it wants,
// each in pieces of bounded size. *pReport tells the rest of a refusal.
ReadProblem StreamBmpFile(CString strPath, IRowSink* pSink, const ReadLimits& limits = {},
                          ReadReport* pReport = nullptr);

// Copies a BMP stream (a pipe, standard input) into an unnamed temporary
// file that the readers can seek, pPrefix first (bytes already taken from
// the stream): only as many bytes as the header declares for its rows, and
// only the headers of a file that the budgets or the reader will refuse.
// The file, open at its start, or -1 with the refusal (ReadFailed and the
// system's error) in *pReport.
int SpoolBmpStream(int fdFrom, const void* pPrefix, size_t nPrefix, const ReadLimits& limits, ReadReport* pReport);

// Write pImage as a 1-bit black-and-white BMP (a pixel is white when its blue
// byte is non-zero) or as a 24-bit BMP. The file appears whole or not at all.
// 0 when written; -1 when the file cannot be created (the reason in *pError
// when given) or the picture is empty. A failed write raises CFileException*
// after the temporary file is removed; an existing file keeps its content.
// The bytes SaveMonoBmpFile writes; empty for an empty picture.
std::vector<BYTE> MonoBmpFileBytes(const CImage* pImage);
std::vector<BYTE> MonoBmpFileBytes(const GrayView& image);
// Whether the file is a complete 1-bit BMP file of the settings' size: its
// headers agree with its length (rows bottom-up or top-down).
bool IsWholeMonoBmp(const WrittenFile& file, const OutputSettings& settings);
// SaveMonoFile (MonoFile.h) with the BMP format: one save path for both
// programs.
int SaveMonoBmpFile(const CImage* pImage, CString strPath, CFileException* pError = nullptr);
int SaveBmpFile(const CImage* pImage, CString strPath, CFileException* pError = nullptr);
