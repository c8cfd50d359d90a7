#include "platform/core/CReplacingFile.h"

#include "platform/core/FileError.h"
#include "platform/core/TemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

CString FolderOf(const CString& strPath)
{
    return strPath.Left(strPath.ReverseFind('/') + 1);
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

// The kernel's protected_symlinks rule, applied whatever the system's
// setting: in a sticky folder that anyone may write to, a link is followed
// only when this user or the folder's owner made it, since anyone else could
// plant it there to redirect a write onto a file of this user.
bool MayFollow(const struct stat& link, const struct stat& folder)
{
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & kShared) != kShared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// A folder held open, spelled for the calls that take a path: through /proc
// the name reaches that very folder; without /proc, its own path.
CString FolderByDescriptor(int folder, const CString& strPath)
{
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    return procMounted ? CString(("/proc/self/fd/" + std::to_string(folder) + "/").c_str()) : FolderOf(strPath);
}

int OpenFolder(int at, const CString& strFolder)
{
    return ::openat(at, strFolder.IsEmpty() ? "." : static_cast<LPCSTR>(strFolder), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int DescriptorNumber(const CString& strName)
{
    const std::string name = strName.str();
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::atoi(name.c_str());
}

// An owned descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : m_fd(other.Release()) {}
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Where a write to a path lands: the final name in the folder that holds it,
// that folder held open, and the path as the links spell it; or the link
// that is not followed.
struct Resolved {
    Descriptor folder;
    CString name;
    CString path;
    CString refusedLink;
    int error = 0;  // errno when the folder cannot be reached or a link not followed
    int links = 0;  // how many were followed
    bool exists = false;
    struct stat node {};  // what is at the name, when it exists and is no link
    int missing = 0;      // errno when nothing could be found at the name
};

// Each link is read through a descriptor of the link itself and found in a
// descriptor of its folder, so what is checked is what is followed; the
// write then goes into that same folder, whatever its names become meanwhile.
Resolved Resolve(const CString& strPath)
{
    Resolved result;
    result.path = strPath;
    int folder = OpenFolder(AT_FDCWD, FolderOf(strPath));
    for (int depth = 0;; ++depth) {
        result.links = depth;
        if (folder < 0) {
            result.error = errno;
            return result;
        }
        result.folder.Reset(folder);
        const int slash = result.path.ReverseFind('/');
        result.name = result.path.Mid(slash + 1);
        const int fd = ::openat(folder, result.name.IsEmpty() ? "." : static_cast<LPCSTR>(result.name),
                                O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            result.missing = errno;
            return result;  // nothing there yet, or the write finds why
        }
        const Descriptor node(fd);
        struct stat st {
        }, folderSt{};
        if (::fstat(fd, &st) != 0) {
            result.missing = errno;
            return result;
        }
        if (!S_ISLNK(st.st_mode)) {
            result.exists = true;
            result.node = st;
            return result;
        }
        if (::fstat(folder, &folderSt) != 0 || !MayFollow(st, folderSt)) {
            result.refusedLink = result.path;
            result.error = EACCES;
            return result;
        }
        if (depth == 40) {
            result.error = ELOOP;
            return result;
        }
        char link[4096];
        const ssize_t n = ::readlinkat(fd, "", link, sizeof link - 1);
        if (n < 0) {
            result.error = errno;
            return result;
        }
        link[n] = '\0';
        result.path = link[0] == '/' ? CString(link) : FolderOf(result.path) + link;
        folder = OpenFolder(folder, FolderOf(CString(link)));
    }
}

}  // namespace

CString CReplacingFile::RefusedLink(const CString& strPath)
{
    // Only a link at the name starts a chain; the folders on the way are
    // the kernel's to follow.
    return IsLink(strPath) ? Resolve(strPath).refusedLink : CString();
}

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
    ::RemoveLiveTemporaries();
}

CReplacingFile::Destination CReplacingFile::DestinationOf(const CString& strPath)
{
    Destination destination;
    struct stat st {};
    // In Open's order: a descriptor's name is written through the descriptor.
    if (const int named = DescriptorNamedBy(strPath); named >= 0) {
        if (::fstat(named, &st) == 0)
            destination = {true, st.st_dev, st.st_ino, {}, false};
        return destination;
    }
    const Resolved resolved = Resolve(strPath);
    if (resolved.folder.Get() < 0) {
        destination.dangling = resolved.links > 0 && resolved.error == ENOENT;
        return destination;
    }
    if (resolved.exists)
        return {true, resolved.node.st_dev, resolved.node.st_ino, {}, false};
    // A new file, or a link not followed that the write will refuse.
    if (::fstat(resolved.folder.Get(), &st) != 0)
        return destination;
    return {true, st.st_dev, st.st_ino, resolved.name, resolved.links > 0 && resolved.missing == ENOENT};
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

    Resolved resolved = Resolve(lpszTarget);
    if (!resolved.refusedLink.IsEmpty()) {
        FillFileError(pError, resolved.error, lpszTarget);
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

    // Asked of the folder the links were checked into, never of the path
    // again: a link planted at the name since then is not followed.
    const int folder = resolved.folder.Get();
    struct stat st {};
    const bool exists =
        folder >= 0 ? ::fstatat(folder, resolved.name, &st, AT_SYMLINK_NOFOLLOW) == 0 : ::stat(lpszTarget, &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        // Too long a chain was stopped there; otherwise a link came since.
        FillFileError(pError, resolved.error ? resolved.error : EACCES, lpszTarget);
        return FALSE;
    }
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
            fd = folder >= 0 ? ::openat(folder, resolved.name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW)
                             : ::open(lpszTarget, O_WRONLY | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            FillFileError(pError, errno, lpszTarget);
            return FALSE;
        }
        return OpenInPlace(fd, lpszTarget);
    }

    if (resolved.error != 0 || resolved.folder.Get() < 0) {
        FillFileError(pError, resolved.error ? resolved.error : ENOENT, lpszTarget);
        return FALSE;
    }
    const CString target = resolved.path;
    if (exists && ::faccessat(resolved.folder.Get(), resolved.name, W_OK, 0) != 0) {
        FillFileError(pError, errno, lpszTarget);
        return FALSE;
    }
    CString temp;
    const int fd = OpenTemporaryFile(FolderByDescriptor(resolved.folder.Get(), target), 0666, &temp);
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
    m_folder = resolved.folder.Release();
    m_strName = resolved.name;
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
        linked = ::linkat(AT_FDCWD, self.c_str(), m_folder, m_strName, AT_SYMLINK_FOLLOW) == 0;
        if (!linked && errno != EEXIST)
            ThrowOsError(errno);
        CString temp;
        if (!linked && !NameTemporaryFile(m_hFile, FolderByDescriptor(m_folder, m_strFileName), &temp))
            ThrowOsError(errno);
        m_strTempPath = temp;
    }
    try {
        CFile::Close();  // raises on a delayed write error; the destructor then removes the temporary
    } catch (CFileException*) {
        if (linked)
            ::unlinkat(m_folder, m_strName, 0);
        throw;
    }
    if (!linked && ::renameat(AT_FDCWD, m_strTempPath, m_folder, m_strName) != 0) {
        const int err = errno;
        AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
    if (!linked)
        ForgetTemporaryName(m_strTempPath, false);
    m_bPending = false;
    SyncFolder(FolderOf(m_strFileName));
    CloseFolder();
}

void CReplacingFile::Abort()
{
    CFile::Abort();
    if (m_bPending && !m_strTempPath.IsEmpty())
        ForgetTemporaryName(m_strTempPath, true);
    m_bPending = false;
    CloseFolder();
}

void CReplacingFile::CloseFolder()
{
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
}
