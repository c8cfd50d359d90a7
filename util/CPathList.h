// A growing list of paths gathered by file and folder searches.
#pragma once

#include "platform/core/CString.h"

#include <vector>

class CPathList {
public:
    CPathList() = default;
    virtual ~CPathList() = default;

    // Appends every file that the pattern finds, entering the sub-folders
    // whose names match its last component when bRecurse; m_totalSize becomes
    // the sum of their sizes. Symbolic links to folders are not entered.
    int ListFiles(CString strPattern, BOOL bRecurse);
    // Appends every folder that the pattern finds, each after the folders
    // beneath it. Symbolic links to folders are listed but not entered.
    int ListFolders(CString strPattern);

    int GetCount() const { return static_cast<int>(m_paths.size()); }
    CString GetAt(int nIndex) const { return m_paths.at(static_cast<size_t>(nIndex)); }
    double GetTotalSize() const { return m_totalSize; }

private:
    std::vector<CString> m_paths;
    double m_totalSize = 0;
};
