#include "batch/InputList.h"

#include "batch/ConvertFile.h"
#include "batch/Texts.h"
#include "batch/QuotedName.h"
#include "util/PathUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

bool ReadFileList(const CString& strListFile, bool bNull, std::vector<CString>* pFiles, std::string* pError)
{
    const bool standardInput = strListFile == "-";
    FILE* in = standardInput ? stdin : std::fopen(strListFile, "rb");
    if (!in) {
        *pError = Fmt(Tr("cannot open the list %s: %s"), static_cast<LPCSTR>(strListFile), std::strerror(errno));
        return false;
    }
    char* line = nullptr;
    size_t capacity = 0;
    for (ssize_t n; (n = getdelim(&line, &capacity, bNull ? '\0' : '\n', in)) > 0;) {
        if (line[n - 1] == (bNull ? '\0' : '\n'))
            --n;
        if (n > 0)
            pFiles->emplace_back(std::string(line, static_cast<size_t>(n)).c_str());
    }
    const bool failed = std::ferror(in);
    std::free(line);
    if (!standardInput)
        std::fclose(in);
    if (failed) {
        *pError = Fmt(Tr("cannot read the list %s"), static_cast<LPCSTR>(strListFile));
        return false;
    }
    return true;
}

namespace {

// Appends the files beneath strFolder (ending in "/") as ExpandFolders
// describes; false when the folder itself cannot be read.
bool WalkFolder(const CString& strFolder, std::vector<CString>* pFound, std::vector<CString>* pUnreadable,
                std::vector<std::string>* pNotes)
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
            folders.push_back(path + "/");
            continue;
        }
        if (ImageFileKindOf(path) == ImageFileKind::Unknown)
            continue;
        // A link is followed to what it names, but never into a folder.
        if (S_ISLNK(st.st_mode) && ::stat(path, &st) != 0)
            st.st_mode = 0;
        if (S_ISREG(st.st_mode))
            pFound->push_back(path);
        else if (!S_ISDIR(st.st_mode))
            pNotes->push_back(Fmt(Tr("%s: not a regular file; passed over"), QuotedName(path.str()).c_str()));
    }
    ::closedir(dir);
    for (const CString& folder : folders)
        if (!WalkFolder(folder, pFound, pUnreadable, pNotes))
            pUnreadable->push_back(folder.Left(folder.GetLength() - 1));
    return true;
}

}  // namespace

void ExpandFolders(std::vector<CString>* pFiles, bool bRecurse, std::vector<std::string>* pNotes)
{
    if (!bRecurse)
        return;
    std::vector<CString> expanded;
    for (const CString& file : *pFiles) {
        if (file == "-" || GetPathKind(file) != 2) {
            expanded.push_back(file);
            continue;
        }
        CString folder = file;
        if (folder.Right(1) != "/")
            folder += '/';
        std::vector<CString> found, unreadable;
        if (!WalkFolder(folder, &found, &unreadable, pNotes))
            unreadable.push_back(file);
        // An unreadable folder takes the place where its files would stand.
        found.insert(found.end(), unreadable.begin(), unreadable.end());
        std::sort(found.begin(), found.end());
        expanded.insert(expanded.end(), found.begin(), found.end());
    }
    pFiles->swap(expanded);
}

std::string FolderReadFailure(const CString& strFolder)
{
    DIR* dir = ::opendir(strFolder);
    const int err = dir ? 0 : errno;
    if (dir)
        ::closedir(dir);
    return err ? Fmt(Tr("cannot read the folder: %s"), std::strerror(err)) : Tr("cannot read the folder");
}
