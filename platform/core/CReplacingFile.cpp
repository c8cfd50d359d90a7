#include "platform/core/CReplacingFile.h"

#include "platform/core/FileError.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CString FolderOf(const CString& strPath)
{
    return strPath.Left(strPath.ReverseFind('/') + 1);
}

// The name is short (14 bytes) so that any legal target name has a
// temporary beside it, and random so that other processes do not collide.
CString TemporaryName(const CString& strFolder)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    CString name = CString(".") + CReplacingFile::kTempPrefix;
    for (int i = 0; i < 6; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return strFolder + name;
}

// Named temporary files alive now, so that a process ending at once can
// remove them; once it has, no new one is made. Never destroyed, since a
// thread may end the process while another returns from main.
struct LiveNames {
    std::mutex mutex;
    std::set<CString> names;
    bool ending = false;
};
LiveNames& Live()
{
    static auto* live = new LiveNames;
    return *live;
}

// Makes a name for the data with make(name) under the lock that the
// cleaning takes, so that every name made is either registered before the
// cleaning or never made. -1 with errno set when no name could be made.
template <typename Make>
int MakeLiveName(const CString& strFolder, CString* pPath, Make make)
{
    LiveNames& live = Live();
    std::lock_guard lock(live.mutex);
    if (live.ending) {
        errno = EINTR;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        *pPath = TemporaryName(strFolder);
        int result;
        do {
            result = make(static_cast<LPCSTR>(*pPath));
        } while (result < 0 && errno == EINTR);
        if (result >= 0) {
            live.names.insert(*pPath);
            return result;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

void ForgetLiveName(const CString& strPath, bool bRemove)
{
    LiveNames& live = Live();
    std::lock_guard lock(live.mutex);
    if (live.names.erase(strPath) && bRemove)
        ::unlink(strPath);
}

// An unnamed file in the folder leaves nothing behind whatever ends the
// process before the commit; it needs /proc to be given a name then. -1
// with errno EOPNOTSUPP where the file system or the system has none.
int CreateUnnamed(const CString& strFolder)
{
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    if (!procMounted) {
        errno = EOPNOTSUPP;
        return -1;
    }
    int fd;
    do {
        fd = ::open(strFolder.IsEmpty() ? "." : static_cast<LPCSTR>(strFolder), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && (errno == EISDIR || errno == EINVAL))
        errno = EOPNOTSUPP;  // kernels and file systems without O_TMPFILE
    return fd;
}

std::atomic<int (*)(int)> g_syncCall{nullptr};
std::atomic<bool> g_syncing{true};

int Sync(int fd)
{
    const auto call = g_syncCall.load();
    return call ? call(fd) : ::fsync(fd);
}

// Makes a rename in the folder durable. Some file systems cannot sync a
// folder; the file itself is already on disk then, so this is best effort.
void SyncFolderNow(const CString& strFolder)
{
    const int fd =
        ::open(strFolder.IsEmpty() ? "." : static_cast<LPCSTR>(strFolder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)Sync(fd);
    ::close(fd);
}

std::mutex g_deferredMutex;
bool g_deferring = false;
std::set<CString> g_deferredFolders;

void SyncFolder(const CString& strFolder)
{
    if (!g_syncing)
        return;
    {
        std::lock_guard lock(g_deferredMutex);
        if (g_deferring) {
            g_deferredFolders.insert(strFolder);
            return;
        }
    }
    SyncFolderNow(strFolder);
}

// "/proc/PID/fd" or "/proc/PID/task/TID/fd" of this process, as realpath
// gives /proc/self/fd, /proc/thread-self/fd and /dev/fd.
bool IsOwnDescriptorFolder(const std::string& real)
{
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
    if (real.rfind(own, 0) != 0)
        return false;
    const std::string rest = real.substr(own.size());
    if (rest == "fd")
        return true;
    if (rest.rfind("task/", 0) != 0 || rest.size() < 9 || rest.compare(rest.size() - 3, 3, "/fd") != 0)
        return false;
    const std::string tid = rest.substr(5, rest.size() - 8);
    return !tid.empty() && tid.find_first_not_of("0123456789") == std::string::npos;
}

bool IsLink(const CString& strPath)
{
    struct stat st {};
    return ::lstat(strPath, &st) == 0 && S_ISLNK(st.st_mode);
}

// One step along a chain of symbolic links: *pPath becomes what the link
// names (relative to the link's folder); false, unchanged, when it is no
// link.
bool FollowLink(CString* pPath)
{
    if (!IsLink(*pPath))
        return false;
    char link[4096];
    const ssize_t n = ::readlink(*pPath, link, sizeof link - 1);
    if (n < 0)
        return false;
    link[n] = '\0';
    *pPath = link[0] == '/' ? CString(link) : FolderOf(*pPath) + link;
    return true;
}

int DescriptorNumber(const CString& strName)
{
    const std::string name = strName.str();
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::atoi(name.c_str());
}

}  // namespace

void CReplacingFile::SetSyncing(bool bSync)
{
    g_syncing = bSync;
}

void CReplacingFile::SetSyncCall(int (*sync)(int fd))
{
    g_syncCall = sync;
}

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

void CReplacingFile::RemoveLiveTemporaries()
{
    LiveNames& live = Live();
    std::lock_guard lock(live.mutex);
    live.ending = true;
    for (const CString& path : live.names)
        ::unlink(path);
    live.names.clear();
}

CString CReplacingFile::FinalTarget(const CString& strPath)
{
    CString path = strPath;
    for (int depth = 0; depth < 40; ++depth)
        if (!FollowLink(&path))
            break;
    return path;
}

int CReplacingFile::DescriptorNamedBy(const CString& strPath)
{
    CString path = strPath;
    for (int depth = 0; depth < 40; ++depth) {
        // A descriptor's entry is always a symbolic link.
        if (!IsLink(path))
            return -1;
        const int slash = path.ReverseFind('/');
        const CString folder = slash < 0 ? CString(".") : slash == 0 ? CString("/") : path.Left(slash);
        if (char* real = ::realpath(folder, nullptr)) {
            const bool own = IsOwnDescriptorFolder(real);
            std::free(real);
            const int fd = own ? DescriptorNumber(path.Mid(slash + 1)) : -1;
            if (own)
                return fd >= 0 && ::fcntl(fd, F_GETFD) != -1 ? fd : -1;
        }
        if (!FollowLink(&path))
            return -1;
    }
    return -1;
}

CReplacingFile::~CReplacingFile()
{
    Abort();
}

BOOL CReplacingFile::OpenInPlace(int fd, LPCSTR lpszTarget)
{
    m_hFile = fd;
    m_strFileName = lpszTarget;
    m_strTempPath.Empty();
    m_bInPlace = true;
    m_bPending = true;
    return TRUE;
}

BOOL CReplacingFile::Open(LPCSTR lpszTarget, UINT, CFileException* pError)
{
    Abort();
    if (!lpszTarget || !*lpszTarget) {
        FillFileError(pError, ENOENT, lpszTarget ? lpszTarget : "");
        return FALSE;
    }

    if (const int named = DescriptorNamedBy(lpszTarget); named >= 0) {
        const int fd = ::fcntl(named, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) {
            FillFileError(pError, errno, lpszTarget);
            return FALSE;
        }
        return OpenInPlace(fd, lpszTarget);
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
        // A pipe or a device is the destination itself, as for cat or convert.
        int fd;
        do {
            fd = ::open(lpszTarget, O_WRONLY | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            FillFileError(pError, errno, lpszTarget);
            return FALSE;
        }
        return OpenInPlace(fd, lpszTarget);
    }

    const CString target = FinalTarget(lpszTarget);
    if (exists && ::access(target, W_OK) != 0) {
        FillFileError(pError, errno, lpszTarget);
        return FALSE;
    }
    CString temp;
    int fd = CreateUnnamed(FolderOf(target));
    if (fd < 0 && errno == EOPNOTSUPP)
        fd = MakeLiveName(FolderOf(target), &temp,
                          [](LPCSTR path) { return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd < 0) {
        FillFileError(pError, errno, lpszTarget);
        return FALSE;
    }
    // The replacement keeps the owner, group and permissions of the file it
    // replaces, as far as this user may set them (root may, for one), but
    // not set-user-ID or set-group-ID: the owner vouched for the old
    // content, not for this one (cp drops them likewise).
    if (exists) {
        (void)::fchown(fd, st.st_uid, static_cast<gid_t>(-1));
        (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        (void)::fchmod(fd, st.st_mode & 07777 & ~(S_ISUID | S_ISGID));
    }
    m_hFile = fd;
    m_strFileName = target;
    m_strTempPath = temp;
    m_bInPlace = false;
    m_bPending = true;
    return TRUE;
}

void CReplacingFile::Commit()
{
    if (!m_bPending)
        return;
    if (m_bInPlace) {
        CFile::Close();
        m_bPending = false;
        return;
    }
    // The data reaches the disk before the name points at it: after a power
    // cut the target is the old file or the new one, never an empty one.
    while (g_syncing && Sync(m_hFile) != 0) {
        if (errno != EINTR)
            ThrowOsError(errno);
    }
    bool linked = false;  // the unnamed file took the target's name itself
    if (m_strTempPath.IsEmpty()) {
        // An unnamed file gets a name only now: the target's own when there
        // is none yet, else a temporary one for the rename, since a link
        // cannot replace an existing name.
        const std::string self = "/proc/self/fd/" + std::to_string(m_hFile);
        linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_strFileName, AT_SYMLINK_FOLLOW) == 0;
        if (!linked && errno != EEXIST)
            ThrowOsError(errno);
        CString temp;
        if (!linked && MakeLiveName(FolderOf(m_strFileName), &temp, [&](LPCSTR path) {
                           return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
                       }) < 0)
            ThrowOsError(errno);
        m_strTempPath = temp;
    }
    try {
        CFile::Close();  // raises on a delayed write error; the destructor then removes the temporary
    } catch (CFileException*) {
        if (linked)
            ::unlink(m_strFileName);
        throw;
    }
    if (!linked && ::rename(m_strTempPath, m_strFileName) != 0) {
        const int err = errno;
        AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
    if (!linked)
        ForgetLiveName(m_strTempPath, false);
    m_bPending = false;
    SyncFolder(FolderOf(m_strFileName));
}

void CReplacingFile::Abort()
{
    CFile::Abort();
    if (m_bPending && !m_strTempPath.IsEmpty())
        ForgetLiveName(m_strTempPath, true);
    m_bPending = false;
}
