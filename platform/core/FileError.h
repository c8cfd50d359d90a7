// Private to the file classes: a failed open reported through CFileException*.
#pragma once

#include "platform/core/CException.h"

inline void FillFileError(CFileException* pError, int nErrno, LPCSTR lpszFileName)
{
    if (!pError)
        return;
    pError->m_lOsError = nErrno;
    pError->m_cause = CFileException::OsErrorToException(nErrno);
    pError->m_strFileName = lpszFileName;
}
