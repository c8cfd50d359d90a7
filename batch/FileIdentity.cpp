/*
 * Builds comparable keys for files: device and inode for one that exists, and for an output still
 * to be created the device, inode and final name of its destination. A path or standard stream
 * without such a file gives nothing.
 */
#include "batch/FileIdentity.h"

#include "platform/core/CReplacingFile.h"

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
    return CReplacingFile::DestinationOf(strPath).dangling;
}

FileIdentity OutputIdentity(const CString& strPath)
{
    // Found as the write will find it, so that what is planned is what is written.
    const CReplacingFile::Destination destination = CReplacingFile::DestinationOf(strPath);
    // With no folder to identify, only the spelling is left to compare, so "x/a.bmp" and
    // "./x/a.bmp" count as two files while x is missing.
    if (!destination.reached)
        return FileIdentity{0, 0, strPath.str()};
    return FileIdentity{destination.device, destination.inode, destination.name.str()};
}
