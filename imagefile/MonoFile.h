// Writing the two-colour working picture in each format the table knows.
#pragma once

#include "image/CImage.h"
#include "imagefile/Formats.h"
#include "platform/core/CException.h"

#include <vector>

// Writes the picture in the format, whole or not at all, with the table's
// writer: 0 when written; -1 for a format without a writer, an empty
// picture, or a file that cannot be created (the reason in *pError when
// given). A failed write raises CFileException*; the target keeps its
// content.
int SaveMonoFile(ImageFileKind kind, const CImage* pImage, CString strPath, CFileException* pError = nullptr);
int SaveMonoFile(ImageFileKind kind, const GrayView& image, CString strPath, CFileException* pError = nullptr);
// The same for a whole file's bytes made elsewhere.
int SaveFileBytes(const std::vector<BYTE>& bytes, CString strPath, CFileException* pError = nullptr);

// The writers beside BMP's (MonoBmpFileBytes). PBM is raw P4, 1 for black;
// PNG 1-bit gray, 1 for white, made by libpng with its default settings and
// no time stamp, so the same picture always gives the same bytes.
std::vector<BYTE> MonoPbmFileBytes(const CImage* pImage);
std::vector<BYTE> MonoPbmFileBytes(const GrayView& image);
std::vector<BYTE> MonoPngFileBytes(const CImage* pImage);
std::vector<BYTE> MonoPngFileBytes(const GrayView& image);
