#include "batch/InputList.h"

#include "batch/ConvertFile.h"
#include "batch/Texts.h"
#include "util/CPathList.h"
#include "util/PathUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

void ExpandFolders(std::vector<CString>* pFiles, bool bRecurse)
{
    if (!bRecurse)
        return;
    std::vector<CString> expanded;
    for (const CString& file : *pFiles) {
        if (file == "-" || GetPathKind(file) != 2) {
            expanded.push_back(file);
            continue;
        }
        CPathList list;
        CString folder = file;
        if (folder.Right(1) != "/")
            folder += '/';
        list.ListFiles(folder + "*", TRUE);
        std::vector<CString> found;
        for (int i = 0; i < list.GetCount(); ++i)
            if (ImageFileKindOf(list.GetAt(i)) != ImageFileKind::Unknown)
                found.push_back(list.GetAt(i));
        std::sort(found.begin(), found.end());
        expanded.insert(expanded.end(), found.begin(), found.end());
    }
    pFiles->swap(expanded);
}
