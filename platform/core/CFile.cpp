/*
 * Wraps a POSIX file descriptor and turns errno values into CFileException causes. Open works on a
 * local descriptor and stores it in m_hFile only when each check has passed; the other methods
 * work on m_hFile, where hFileNull means closed. Open hands failures back through pError, while
 * the transfers, Seek, GetLength and Close raise through ThrowOsError. Abort and the destructor
 * close without reporting.
 */
#include "platform/core/CFile.h"

#include "platform/core/FileError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int CFileException::OsErrorToException(LONG lOsError)
{
    switch (lOsError) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    case ESPIPE:
        return badSeek;
    case EIO:
        return hardIO;
    case EWOULDBLOCK:
        return sharingViolation;
    default:
        return genericException;
    }
}

// A system error code takes precedence over the cause; the fixed texts serve exceptions raised
// without one, where m_lOsError is not positive.
CString CFileException::GetReason() const
{
    if (m_lOsError > 0)
        return std::strerror(m_lOsError);
    switch (m_cause) {
    case endOfFile:
        return "unexpected end of file";
    case badSeek:
        return "invalid seek";
    case diskFull:
        return "disk full";
    default:
        return "file error";
    }
}

BOOL CFileException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    CString text = m_strFileName.IsEmpty() ? GetReason() : m_strFileName + ": " + GetReason();
    // strncpy adds no terminator when the text fills the space, so the last byte is set by hand:
    // with nMaxError 8, at most 7 characters and the terminator are stored.
    std::strncpy(lpszError, text, nMaxError - 1);
    lpszError[nMaxError - 1] = '\0';
    return TRUE;
}

// Throws a pointer to a heap object, so handlers must catch CFileException*, and whoever ends the
// handling has to dispose of it.
void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName)
{
    throw new CFileException(cause, lOsError, lpszFileName);
}

namespace {

// Applies the sharing flags as advisory locks, so that two of our own
// processes keep out of each other's way as the original sharing modes do.
bool LockForSharing(int fd, UINT nOpenFlags)
{
    int op = 0;
    switch (nOpenFlags & 0x70) {
    case CFile::shareExclusive:
        op = LOCK_EX;
        break;
    case CFile::shareDenyWrite:
    case CFile::shareDenyRead:
        op = LOCK_SH;
        break;
    default:
        return true;
    }
    // LOCK_NB makes a conflicting lock fail at once instead of waiting for its holder. Only an
    // interrupted call is repeated. The lock belongs to the open file, so closing the descriptor
    // gives it up.
    while (flock(fd, op | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

}  // namespace

CFile::~CFile()
{
    if (m_hFile != hFileNull)
        ::close(m_hFile);
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    // Reusing an open object drops its file through Abort, not Close, because Close could raise
    // and Open must not.
    if (m_hFile != hFileNull)
        Abort();
    if (!lpszFileName || !*lpszFileName) {
        FillFileError(pError, ENOENT, lpszFileName ? lpszFileName : "");
        return FALSE;
    }

    int flags = O_CLOEXEC;
    switch (nOpenFlags & 3) {
    case modeRead:
        flags |= O_RDONLY;
        break;
    case modeWrite:
        flags |= O_WRONLY;
        break;
    default:
        flags |= O_RDWR;
        break;
    }
    // O_TRUNC is left out on purpose: it would empty the file before the lock has been tried.
    if (nOpenFlags & modeCreate)
        flags |= O_CREAT;

    int fd;
    do {
        fd = ::open(lpszFileName, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FillFileError(pError, errno, lpszFileName);
        return FALSE;
    }
    struct stat st {};
    // Opening a folder for reading succeeds on POSIX systems, so folders have to be refused here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        FillFileError(pError, EISDIR, lpszFileName);
        return FALSE;
    }
    if (!LockForSharing(fd, nOpenFlags)) {
        ::close(fd);
        FillFileError(pError, EWOULDBLOCK, lpszFileName);
        return FALSE;
    }
    // Cut to length only once the lock is held, so a file in use keeps its content.
    if ((nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate) && ::ftruncate(fd, 0) != 0) {
        // The close below may overwrite errno, so the reason is saved first.
        const int err = errno;
        ::close(fd);
        FillFileError(pError, err, lpszFileName);
        return FALSE;
    }
    m_hFile = fd;
    m_strFileName = lpszFileName;
    return TRUE;
}

// causeIfNone takes effect only for nErrno 0, the one code that maps to none; a code missing from
// the table becomes genericException.
void CFile::ThrowOsError(int nErrno, int causeIfNone) const
{
    int cause = CFileException::OsErrorToException(nErrno);
    if (cause == CFileException::none)
        cause = causeIfNone;
    AfxThrowFileException(cause, nErrno, m_strFileName);
}

UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (m_hFile == hFileNull)
        ThrowOsError(EBADF);
    auto* p = static_cast<char*>(lpBuf);
    UINT done = 0;
    while (done < nCount) {
        // One read may deliver less than asked, as from a pipe, so the loop goes on until nCount
        // bytes or the end of the file. Asked for 10 and given 4, it next requests 6 at p + 4.
        const ssize_t n = ::read(m_hFile, p + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

// Returns only when all nCount bytes have been accepted. If a later pass fails, the bytes of the
// earlier passes stay written.
void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (m_hFile == hFileNull)
        ThrowOsError(EBADF);
    const auto* p = static_cast<const char*>(lpBuf);
    UINT done = 0;
    while (done < nCount) {
        const ssize_t n = ::write(m_hFile, p + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        // No progress and no error would repeat forever, so it is raised as a full disk.
        if (n == 0)
            ThrowOsError(ENOSPC, CFileException::diskFull);
        done += static_cast<UINT>(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    if (m_hFile == hFileNull)
        ThrowOsError(EBADF);
    // Values other than begin and current count from the end: Seek(-4, end) in a 10-byte file
    // returns 6.
    const int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(m_hFile, static_cast<off_t>(lOff), whence);
    if (pos < 0)
        ThrowOsError(errno, CFileException::badSeek);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const
{
    struct stat st {};
    if (m_hFile == hFileNull || ::fstat(m_hFile, &st) != 0)
        ThrowOsError(m_hFile == hFileNull ? EBADF : errno);
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::Close()
{
    if (m_hFile == hFileNull)
        return;
    const int fd = m_hFile;
    // Cleared before the close, so that if this raises, the destructor or a second Close does not
    // close the same number again, which might by then belong to another file.
    m_hFile = hFileNull;
    // A failing close can be the first report of a delayed write error.
    if (::close(fd) != 0 && errno != EINTR)
        ThrowOsError(errno);
}

void CFile::Abort()
{
    if (m_hFile != hFileNull)
        ::close(m_hFile);
    m_hFile = hFileNull;
}
