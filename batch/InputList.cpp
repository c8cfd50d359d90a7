#include "batch/InputList.h"

#include "batch/ListReader.h"
#include "batch/QuotedName.h"
#include "batch/Texts.h"
#include "imagefile/FileNames.h"
#include "util/PathUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

bool ReadFileList(const CString& strListFile, bool bNull, std::vector<InputFile>* pFiles, std::string* pError)
{
    const bool standardInput = strListFile == "-";
    FILE* in = standardInput ? stdin : std::fopen(strListFile, "rb");
    if (!in) {
        *pError = Fmt(Tr("cannot open the list %s: %s"), QuotedName(strListFile.str()).c_str(), std::strerror(errno));
        return false;
    }
    const ListFault fault = ReadNames(in, bNull, [pFiles](std::string&& name) {
        InputFile file(CString(name.c_str()));
        if (file.path == "-")
            file.refusal = Tr("a list names files; standard input is read only as a FILE argument");
        pFiles->push_back(std::move(file));
    });
    if (!standardInput)
        std::fclose(in);
    const std::string list = QuotedName(strListFile.str());
    switch (fault.kind) {
    case ListFault::None:
        return true;
    case ListFault::NulInLine:
        *pError = Fmt(Tr("the list %s holds NUL bytes: give -0 (--null) for names that end with NUL"), list.c_str());
        break;
    case ListFault::TooLong:
        *pError = Fmt(bNull ? Tr("the list %s: name %zu is longer than the system's limit of %zu bytes for a path")
                            : Tr("the list %s: line %zu is longer than the system's limit of %zu bytes for a path"),
                      list.c_str(), fault.line, kLongestListedName);
        break;
    case ListFault::ReadFailed:
        *pError = Fmt(Tr("cannot read the list %s"), list.c_str());
        break;
    case ListFault::OutOfMemory:
        *pError = Fmt(Tr("out of memory while reading the list %s"), list.c_str());
        break;
    }
    return false;
}

namespace {

struct FolderIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderIdentity&) const = default;
};

std::optional<FolderIdentity> IdentityOf(const CString& strFolder)
{
    struct stat st {};
    if (::stat(strFolder, &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderIdentity{st.st_dev, st.st_ino};
}

struct Walk {
    std::optional<FolderIdentity> outputFolder;
    std::vector<InputFile>* found;
    std::vector<CString>* unreadable;
    std::vector<std::string>* notes;
    std::vector<CString>* passedOver;
};

// Why a file the walk found is not taken: a link whose target is missing
// (linkError ENOENT) is said to be one, with where it points.
std::string NotARegularFile(const CString& strPath, int linkError)
{
    std::vector<char> target(4096);
    const ssize_t n = linkError == ENOENT ? ::readlink(strPath, target.data(), target.size()) : -1;
    if (n >= 0)
        return Fmt(Tr("%s: broken symbolic link (points to %s); passed over"), QuotedName(strPath.str()).c_str(),
                   QuotedName(std::string(target.data(), static_cast<size_t>(n))).c_str());
    return Fmt(Tr("%s: not a regular file; passed over"), QuotedName(strPath.str()).c_str());
}

// Appends the files beneath strFolder (ending in "/"), strKept being the
// part of its path below the folder given; false when it cannot be read.
bool WalkFolder(const CString& strFolder, const CString& strKept, const Walk& walk)
{
    DIR* dir = ::opendir(strFolder);
    if (!dir)
        return false;
    std::vector<CString> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const CString path = strFolder + name.c_str();
        struct stat st {};
        if (::lstat(path, &st) != 0)
            continue;  // gone since it was listed
        if (S_ISDIR(st.st_mode)) {
            if (!walk.outputFolder || !(FolderIdentity{st.st_dev, st.st_ino} == *walk.outputFolder))
                folders.push_back(name.c_str());
            continue;
        }
        if (IsOutputName(path))
            continue;
        // The walk takes pictures by their names; what they hold decides
        // later how each is read.
        if (!ReadFormatOfName(path)) {
            walk.passedOver->push_back(path);
            continue;
        }
        // A link is followed to what it names, but never into a folder.
        int linkError = 0;
        if (S_ISLNK(st.st_mode) && ::stat(path, &st) != 0) {
            linkError = errno;
            st.st_mode = 0;
        }
        if (S_ISREG(st.st_mode))
            walk.found->emplace_back(path, strKept);
        else if (!S_ISDIR(st.st_mode))
            walk.notes->push_back(NotARegularFile(path, linkError));
    }
    ::closedir(dir);
    for (const CString& folder : folders)
        if (!WalkFolder(strFolder + folder + "/", strKept + folder + "/", walk))
            walk.unreadable->push_back(strFolder + folder);
    return true;
}

// The folders of a name kept under --output-dir: its folder part, without a
// leading "/" or "./" parts. A ".." would climb out of the output folder.
bool KeptFoldersOf(const CString& strPath, CString* pKept)
{
    std::string kept;
    const std::string folder = ExtractFolderPath(strPath).str();
    for (size_t at = 0; at < folder.size();) {
        const size_t slash = folder.find('/', at);
        const std::string part = folder.substr(at, slash - at);
        at = slash + 1;
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            kept += part + "/";
    }
    *pKept = kept.c_str();
    return true;
}

}  // namespace

void ExpandFolders(BatchOptions* pOptions, std::vector<std::string>* pNotes)
{
    std::vector<InputFile> expanded;
    Walk walk;
    walk.outputFolder = pOptions->strOutputDir.IsEmpty() ? std::nullopt : IdentityOf(pOptions->strOutputDir);
    walk.notes = pNotes;
    walk.passedOver = &pOptions->passedOver;
    for (const InputFile& file : pOptions->files) {
        if (!pOptions->bRecursive || file.path == "-" || !NamesAFolder(file.path)) {
            expanded.push_back(file);
            continue;
        }
        pOptions->bWalkedFolders = true;
        CString folder = file.path;
        if (folder.Right(1) != "/")
            folder += '/';
        std::vector<InputFile> found;
        std::vector<CString> unreadable;
        walk.found = &found;
        walk.unreadable = &unreadable;
        if (!WalkFolder(folder, "", walk))
            unreadable.push_back(file.path);
        // An unreadable folder takes the place where its files would stand.
        for (const CString& u : unreadable)
            found.emplace_back(u);
        std::sort(found.begin(), found.end(), [](const InputFile& a, const InputFile& b) { return a.path < b.path; });
        expanded.insert(expanded.end(), found.begin(), found.end());
    }
    if (pOptions->bParents)
        for (InputFile& file : expanded)
            if (file.path != "-" && file.refusal.empty() && !KeptFoldersOf(file.path, &file.keptFolder))
                file.refusal = Tr("its name climbs out of the output folder with \"..\" (--parents)");
    pOptions->files.swap(expanded);
}

bool NamesAFolder(const CString& strPath)
{
    return IdentityOf(strPath).has_value();
}

std::string FolderReadFailure(const CString& strFolder)
{
    DIR* dir = ::opendir(strFolder);
    const int err = dir ? 0 : errno;
    if (dir)
        ::closedir(dir);
    return err ? Fmt(Tr("cannot read the folder: %s"), std::strerror(err)) : Tr("cannot read the folder");
}
