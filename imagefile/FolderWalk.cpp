#include "imagefile/FolderWalk.h"

#include "imagefile/FileNames.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>

namespace {

struct FolderIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderIdentity&) const = default;
};

std::optional<FolderIdentity> IdentityOf(const CString& strFolder)
{
    struct stat st {};
    if (strFolder.IsEmpty() || ::stat(strFolder, &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderIdentity{st.st_dev, st.st_ino};
}

struct Walk {
    std::optional<FolderIdentity> skipped;
    std::vector<WalkedFile>* found;
    std::vector<PassedOver>* passedOver;
};

// Appends the files beneath strFolder, strKept being the part of its path
// below the folder given, or the folder itself when it cannot be read.
void WalkBelow(const CString& strFolder, const CString& strKept, const Walk& walk)
{
    DIR* dir = ::opendir(strFolder);
    if (!dir) {
        walk.found->push_back({strFolder, {}, true, errno});
        return;
    }
    const CString within = strFolder.Right(1) == "/" ? strFolder : strFolder + "/";
    std::vector<CString> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const CString path = within + name.c_str();
        struct stat st {};
        if (::lstat(path, &st) != 0)
            continue;  // gone since it was listed
        if (S_ISDIR(st.st_mode)) {
            if (!walk.skipped || !(FolderIdentity{st.st_dev, st.st_ino} == *walk.skipped))
                folders.push_back(name.c_str());
            continue;
        }
        if (IsOutputName(path))
            continue;
        // The walk takes pictures by their names; what they hold decides
        // later how each is read.
        PassedOver passed{path, false, {}};
        if (!ReadFormatOfName(path)) {
            passed.notAPicture = true;
            walk.passedOver->push_back(passed);
            continue;
        }
        // A link is followed to what it names, but never into a folder.
        if (S_ISLNK(st.st_mode) && ::stat(path, &st) != 0) {
            passed.why.problem = ReadProblem::CannotOpen;
            passed.why.osError = errno;
            walk.passedOver->push_back(passed);
        } else if (S_ISREG(st.st_mode)) {
            walk.found->push_back({path, strKept});
        } else if (!S_ISDIR(st.st_mode)) {
            passed.why.problem = ReadProblem::NotAFile;
            passed.why.fileType = st.st_mode & S_IFMT;
            walk.passedOver->push_back(passed);
        }
    }
    ::closedir(dir);
    for (const CString& folder : folders)
        WalkBelow(within + folder, strKept + folder + "/", walk);
}

}  // namespace

void WalkFolder(const CString& strFolder, FolderWalk* pWalk, const CString& strSkippedFolder)
{
    std::vector<WalkedFile> found;
    const Walk walk{IdentityOf(strSkippedFolder), &found, &pWalk->passedOver};
    WalkBelow(strFolder, "", walk);
    std::sort(found.begin(), found.end(), [](const WalkedFile& a, const WalkedFile& b) { return a.path < b.path; });
    pWalk->files.insert(pWalk->files.end(), found.begin(), found.end());
}
