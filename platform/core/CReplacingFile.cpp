#include "platform/core/CReplacingFile.h"

#include "platform/core/FileError.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CString FolderOf(const CString& strPath)
{
    return strPath.Left(strPath.ReverseFind('/') + 1);
}

// The name is short (14 bytes) so that any legal target name has a
// temporary beside it, and random so that other processes do not collide.
int CreateTemporary(const CString& strFolder, CString* pPath)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        CString name = CString(".") + CReplacingFile::kTempPrefix;
        for (int i = 0; i < 6; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        *pPath = strFolder + name;
        int fd;
        do {
            fd = ::open(*pPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes a rename in the folder durable. Some file systems cannot sync a
// folder; the file itself is already on disk then, so this is best effort.
void SyncFolderNow(const CString& strFolder)
{
    const int fd =
        ::open(strFolder.IsEmpty() ? "." : static_cast<LPCSTR>(strFolder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

std::mutex g_deferredMutex;
bool g_deferring = false;
std::set<CString> g_deferredFolders;

void SyncFolder(const CString& strFolder)
{
    {
        std::lock_guard lock(g_deferredMutex);
        if (g_deferring) {
            g_deferredFolders.insert(strFolder);
            return;
        }
    }
    SyncFolderNow(strFolder);
}

}  // namespace

void CReplacingFile::DeferFolderSyncs()
{
    std::lock_guard lock(g_deferredMutex);
    g_deferring = true;
}

void CReplacingFile::SyncDeferredFolders()
{
    std::set<CString> folders;
    {
        std::lock_guard lock(g_deferredMutex);
        folders.swap(g_deferredFolders);
    }
    for (const CString& folder : folders)
        SyncFolderNow(folder);
}

CString CReplacingFile::FinalTarget(const CString& strPath)
{
    CString path = strPath;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path, &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char link[4096];
        const ssize_t n = ::readlink(path, link, sizeof link - 1);
        if (n < 0)
            return path;
        link[n] = '\0';
        path = link[0] == '/' ? CString(link) : FolderOf(path) + link;
    }
    return path;
}

CReplacingFile::~CReplacingFile()
{
    Abort();
}

BOOL CReplacingFile::Open(LPCSTR lpszTarget, UINT, CFileException* pError)
{
    Abort();
    if (!lpszTarget || !*lpszTarget) {
        FillFileError(pError, ENOENT, lpszTarget ? lpszTarget : "");
        return FALSE;
    }

    struct stat st {};
    const bool exists = ::stat(lpszTarget, &st) == 0;
    if (!exists && errno != ENOENT) {
        FillFileError(pError, errno, lpszTarget);
        return FALSE;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        FillFileError(pError, EISDIR, lpszTarget);
        return FALSE;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A pipe or a device is the destination itself, as for cat or convert;
        // /dev/fd/N of a pipe names no file that a rename could replace.
        int fd;
        do {
            fd = ::open(lpszTarget, O_WRONLY | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            FillFileError(pError, errno, lpszTarget);
            return FALSE;
        }
        m_hFile = fd;
        m_strFileName = lpszTarget;
        m_strTempPath.Empty();
        m_bPending = true;
        return TRUE;
    }

    const CString target = FinalTarget(lpszTarget);
    if (exists && ::access(target, W_OK) != 0) {
        FillFileError(pError, errno, lpszTarget);
        return FALSE;
    }
    CString temp;
    const int fd = CreateTemporary(FolderOf(target), &temp);
    if (fd < 0) {
        FillFileError(pError, errno, lpszTarget);
        return FALSE;
    }
    // The replacement keeps the permissions of the file it replaces.
    if (exists)
        (void)::fchmod(fd, st.st_mode & 07777);
    m_hFile = fd;
    m_strFileName = target;
    m_strTempPath = temp;
    m_bPending = true;
    return TRUE;
}

void CReplacingFile::Commit()
{
    if (!m_bPending)
        return;
    if (m_strTempPath.IsEmpty()) {
        CFile::Close();
        m_bPending = false;
        return;
    }
    // The data reaches the disk before the name points at it: after a power
    // cut the target is the old file or the new one, never an empty one.
    while (::fsync(m_hFile) != 0) {
        if (errno != EINTR)
            ThrowOsError(errno);
    }
    CFile::Close();  // raises on a delayed write error; the destructor then removes the temporary
    if (::rename(m_strTempPath, m_strFileName) != 0) {
        const int err = errno;
        AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
    m_bPending = false;
    SyncFolder(FolderOf(m_strFileName));
}

void CReplacingFile::Abort()
{
    CFile::Abort();
    if (m_bPending && !m_strTempPath.IsEmpty())
        ::unlink(m_strTempPath);
    m_bPending = false;
}
