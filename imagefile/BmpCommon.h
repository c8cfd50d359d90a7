// Private to the BMP reader (BmpStreamReader.cpp), through which both
// programs read BMP files.
#pragma once

#include "imagefile/BmpFile.h"
#include "imagefile/InputRule.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CFile.h"

#include <cerrno>
#include <string>
#include <sys/file.h>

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

// Opens the file for reading through the input rule: a regular file only,
// never waiting on a FIFO (a stream is spooled before it gets here). Others
// may still read it but not write it, as CFile::shareDenyWrite has it: a
// writer holding the file's exclusive lock keeps it from being read.
inline ReadProblem OpenBmpForReading(CFile& file, const CString& strPath, ReadReport* pReport)
{
    const int fd = OpenInputFile(strPath, pReport);
    if (fd < 0)
        return pReport->problem;
    file.m_hFile = fd;
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EINTR) {
            pReport->osError = errno;
            return RefuseBmp(pReport, ReadProblem::CannotOpen);
        }
    }
    return ReadProblem::None;
}
