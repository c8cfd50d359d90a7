// Private to the BMP reader (BmpStreamReader.cpp), through which both
// programs read BMP files.
#pragma once

#include "imagefile/BmpFile.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CFile.h"

#include <cerrno>
#include <string>
#include <unistd.h>

constexpr const char* kBmpCutShort = "shorter than its header says";

// Rows are read in pieces of at most this many pixels (a multiple of 8, so
// that a piece of packed pixels starts on a byte), so a row as wide as a
// header may declare costs no buffer of its width.
constexpr int kBmpPiecePixels = 16384;

inline ReadProblem RefuseBmp(ReadReport* pReport, ReadProblem problem, std::string detail = {})
{
    pReport->detail = std::move(detail);
    return pReport->problem = problem;
}

// Reads exactly nCount bytes. A file that ends first was cut short while it
// was read (another program truncating or rewriting it): false, and the
// reader refuses it as it refuses a file that is short from the start.
inline bool ReadFully(CFile& file, BYTE* pDest, size_t nCount)
{
    return file.Read(pDest, static_cast<UINT>(nCount)) == nCount;
}

// Opens the file for reading. The palette and the rows are read where the
// header says they lie, so a pipe is first copied where they can be sought.
inline ReadProblem OpenBmpForReading(CFile& file, const CString& strPath, const ReadLimits& limits, ReadReport* pReport)
{
    CFileException error;
    if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        pReport->osError = static_cast<int>(error.m_lOsError);
        return RefuseBmp(pReport, ReadProblem::CannotOpen);
    }
    if (::lseek(file.m_hFile, 0, SEEK_CUR) < 0 && errno == ESPIPE) {
        const int spooled = SpoolBmpStream(file.m_hFile, nullptr, 0, limits);
        if (spooled < 0) {
            pReport->osError = errno;
            return RefuseBmp(pReport, ReadProblem::ReadFailed);
        }
        file.Abort();
        file.m_hFile = spooled;
    }
    return ReadProblem::None;
}
