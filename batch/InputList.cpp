/*
 * Builds the list of inputs in two steps: names from a list file are appended as they stand, then
 * folders are replaced by the files a walk finds in them. A name that cannot be used stays in the
 * list with its refusal text, so the other files keep their places and the run can report it in
 * turn. The kept folders come from the walk, or under --parents from the name itself.
 */
#include "batch/InputList.h"

#include "batch/ListReader.h"
#include "batch/QuotedName.h"
#include "batch/Texts.h"
#include "imagefile/FolderWalk.h"
#include "util/PathUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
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
    // Names are appended while the list is being read, so those before a fault are already in
    // *pFiles when false is returned.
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

// Why a file the walk found is not taken: a link whose target is missing
// is said to be one, with where it points.
std::string NotARegularFile(const PassedOver& passed)
{
    std::vector<char> target(4096);
    // Only a target that was not found makes a link worth reading; -1 leads to the general
    // sentence. readlink adds no NUL, so n is the target's length, and a target longer than the
    // buffer is cut.
    const ssize_t n = passed.why.problem == ReadProblem::CannotOpen && passed.why.osError == ENOENT
                          ? ::readlink(passed.path, target.data(), target.size())
                          : -1;
    if (n >= 0)
        return Fmt(Tr("%s: broken symbolic link (points to %s); passed over"), QuotedName(passed.path.str()).c_str(),
                   QuotedName(std::string(target.data(), static_cast<size_t>(n))).c_str());
    return Fmt(Tr("%s: not a regular file; passed over"), QuotedName(passed.path.str()).c_str());
}

// The folders of a name kept under --output-dir: its folder part, without a
// leading "/" or "./" parts. A ".." would climb out of the output folder.
bool KeptFoldersOf(const CString& strPath, CString* pKept)
{
    std::string kept;
    const std::string folder = ExtractFolderPath(strPath).str();
    // The folder part "/a/./b/" gives the parts "", "a", "." and "b", of which "a/b/" is kept. A
    // folder part that is not empty has to end in "/": without a slash to find, slash + 1 would
    // wrap to 0 and the loop would start over.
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
    for (const InputFile& file : pOptions->files) {
        // "-" is never looked up on disk, and a path that does not exist is no folder, so both
        // stay in the list as given.
        if (!pOptions->bRecursive || file.path == "-" || !NamesAFolder(file.path)) {
            expanded.push_back(file);
            continue;
        }
        pOptions->bWalkedFolders = true;
        // An unreadable folder takes the place where its files would stand,
        // and the run reports it there.
        FolderWalk walk;
        WalkFolder(file.path, &walk, pOptions->strOutputDir);
        for (const WalkedFile& found : walk.files)
            expanded.emplace_back(found.path, found.keptFolder);
        for (const PassedOver& passed : walk.passedOver) {
            if (passed.notAPicture)
                pOptions->passedOver.push_back(passed.path);
            else
                pNotes->push_back(NotARegularFile(passed));
        }
    }
    // This comes after the expansion so that walked files are covered too: a.bmp found in d/x
    // under the folder d has x from the walk, and gets d/x/ here.
    if (pOptions->bParents)
        for (InputFile& file : expanded)
            if (file.path != "-" && file.refusal.empty() && !KeptFoldersOf(file.path, &file.keptFolder))
                file.refusal = Tr("its name climbs out of the output folder with \"..\" (--parents)");
    pOptions->files.swap(expanded);
}

bool NamesAFolder(const CString& strPath)
{
    struct stat st {};
    return ::stat(strPath, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderReadFailure(const CString& strFolder)
{
    // The folder is opened once more only to learn the error. errno is taken before closedir can
    // change it, and if the folder opens this time the sentence goes without a reason.
    DIR* dir = ::opendir(strFolder);
    const int err = dir ? 0 : errno;
    if (dir)
        ::closedir(dir);
    return err ? Fmt(Tr("cannot read the folder: %s"), std::strerror(err)) : Tr("cannot read the folder");
}
