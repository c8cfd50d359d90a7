#include "platform/core/TemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// The name is short (14 bytes) so that any legal target name has a
// temporary beside it, and random so that other processes do not collide.
CString TemporaryName(const CString& strFolder)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    CString name = CString(".") + kTemporaryPrefix;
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

std::atomic<bool> g_allowUnnamed{true};

// An unnamed file leaves nothing behind whatever ends the process; it needs
// /proc to be given a name later. -1 with errno EOPNOTSUPP where the file
// system or the system has none.
int CreateUnnamed(const CString& strFolder, mode_t mode)
{
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    if (!procMounted || !g_allowUnnamed) {
        errno = EOPNOTSUPP;
        return -1;
    }
    int fd;
    do {
        fd = ::open(strFolder.IsEmpty() ? "." : static_cast<LPCSTR>(strFolder), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && (errno == EISDIR || errno == EINVAL))
        errno = EOPNOTSUPP;  // kernels and file systems without O_TMPFILE
    return fd;
}

}  // namespace

int OpenTemporaryFile(const CString& strFolder, mode_t mode, CString* pPath)
{
    pPath->Empty();
    const int fd = CreateUnnamed(strFolder, mode);
    if (fd >= 0 || errno != EOPNOTSUPP)
        return fd;
    return MakeLiveName(strFolder, pPath,
                        [mode](LPCSTR path) { return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode); });
}

bool NameTemporaryFile(int fd, const CString& strFolder, CString* pPath)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return MakeLiveName(strFolder, pPath, [&](LPCSTR path) {
               return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
           }) >= 0;
}

void ForgetTemporaryName(const CString& strPath, bool bRemove)
{
    LiveNames& live = Live();
    std::lock_guard lock(live.mutex);
    if (live.names.erase(strPath) && bRemove)
        ::unlink(strPath);
}

void RemoveLiveTemporaries()
{
    LiveNames& live = Live();
    std::lock_guard lock(live.mutex);
    live.ending = true;
    for (const CString& path : live.names)
        ::unlink(path);
    live.names.clear();
}

void AllowUnnamedTemporaryFiles(bool bAllow)
{
    g_allowUnnamed = bAllow;
}
