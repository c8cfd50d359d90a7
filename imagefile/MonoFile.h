// Writing the two-colour working picture in each format the table knows.
#pragma once

#include "image/CImage.h"
#include "imagefile/DisplayFile.h"
#include "imagefile/Formats.h"
#include "imagefile/OutputSettings.h"
#include "platform/core/CException.h"

#include <vector>

// Writes the picture in the format, whole or not at all, with its record's
// writer and the run's settings: 0 when written; -1 for a format without a
// writer, an empty picture, or a file that cannot be created (the reason in
// *pError when given). A failed write raises CFileException*; the target
// keeps its content.
int SaveMonoFile(const FileFormat& format, const GrayView& image, const OutputSettings& settings, CString strPath,
                 CFileException* pError = nullptr);
// The same for an animation's frames, in a format that takes frames.
int SaveFramesFile(const FileFormat& format, const std::vector<InkPlane>& frames, const OutputSettings& settings,
                   CString strPath, CFileException* pError = nullptr);
// The same with the default settings, for the picture's own size.
int SaveMonoFile(ImageFileKind kind, const CImage* pImage, CString strPath, CFileException* pError = nullptr);

// The writers beside BMP's (MonoBmpFileBytes). PBM is raw P4, 1 for black;
// PNG 1-bit gray, 1 for white, made by libpng with its default settings and
// no time stamp, so the same picture always gives the same bytes.
std::vector<BYTE> MonoPbmFileBytes(const CImage* pImage);
std::vector<BYTE> MonoPbmFileBytes(const GrayView& image);
std::vector<BYTE> MonoPngFileBytes(const CImage* pImage);
std::vector<BYTE> MonoPngFileBytes(const GrayView& image);

// Their judges of a complete file of the settings' size: a PBM's "P4"
// header (white space and comments as the format allows) and exactly its
// rows after it; a PNG's signature, its IHDR first and of the size, and
// IEND as its last chunk.
bool IsWholeMonoPbm(const WrittenFile& file, const OutputSettings& settings);
bool IsWholeMonoPng(const WrittenFile& file, const OutputSettings& settings);
