// The framework's exceptions: thrown as pointers, released by the catcher with Delete().
#pragma once

#include "platform/core/CString.h"

class CException {
public:
    virtual ~CException() = default;
    void Delete() { delete this; }
    // The reason in the system's words, for messages.
    virtual CString GetReason() const { return "unknown error"; }
};

class CFileException : public CException {
public:
    enum {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    CFileException() = default;
    CFileException(int cause, LONG lOsError, const CString& strFileName)
        : m_cause(cause),
          m_lOsError(lOsError),
          m_strFileName(strFileName)
    {
    }

    // The cause that the system's error number stands for.
    static int OsErrorToException(LONG lOsError);

    // The system's text for m_lOsError, or for the cause when there is none.
    CString GetReason() const override;
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;

    int m_cause = none;
    LONG m_lOsError = 0;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCSTR lpszFileName = nullptr);
