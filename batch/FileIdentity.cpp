/*
 * Identifies paths and the standard streams by device and inode, so that two spellings of one file
 * compare equal. An output that does not exist yet has no inode of its own, so it gets its
 * folder's pair plus its final name.
 */
#include "batch/FileIdentity.h"

#include "platform/core/CReplacingFile.h"

#include <cerrno>
#include <sys/stat.h>

std::optional<FileIdentity> ExistingFileIdentity(const CString& strPath)
{
    struct stat st {};
    if (::stat(strPath, &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, {}};
}

namespace {

std::optional<FileIdentity> RegularFileOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, {}};
}

}  // namespace

std::optional<FileIdentity> StandardInputIdentity()
{
    return RegularFileOf(0);
}

std::optional<FileIdentity> StandardOutputIdentity()
{
    return RegularFileOf(1);
}

bool IsDanglingLink(const CString& strPath)
{
    struct stat st {};
    return ::lstat(strPath, &st) == 0 && S_ISLNK(st.st_mode) && ::stat(strPath, &st) != 0 && errno == ENOENT;
}

FileIdentity OutputIdentity(const CString& strPath)
{
    if (auto existing = ExistingFileIdentity(strPath))
        return *existing;
    const CString target = CReplacingFile::FinalTarget(strPath);
    const int slash = target.ReverseFind('/');
    // Without a slash the folder is "."; otherwise the cut keeps the slash, so "/a.bmp" gives "/"
    // and not an empty path.
    auto folder = ExistingFileIdentity(slash < 0 ? CString(".") : target.Left(slash + 1));
    if (!folder)
        return FileIdentity{0, 0, strPath.str()};
    folder->name = target.Mid(slash + 1).str();
    return *folder;
}
