// The framework's file: open with a result, reads that may come back short,
// seeks, and writes that raise CFileException on failure. The file is closed
// when the object is destroyed.
#pragma once

#include "platform/core/CException.h"

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // FALSE on failure, with the reason in *pError when given; never raises.
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // Up to nCount bytes; fewer only at the end of the file.
    UINT Read(void* lpBuf, UINT nCount);
    void Write(const void* lpBuf, UINT nCount);
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    ULONGLONG GetLength() const;
    CString GetFilePath() const { return m_strFileName; }
    virtual void Close();
    virtual void Abort();  // closes without raising

    static constexpr int hFileNull = -1;
    int m_hFile = hFileNull;

protected:
    [[noreturn]] void ThrowOsError(int nErrno, int causeIfNone = CFileException::genericException) const;

    CString m_strFileName;
};
