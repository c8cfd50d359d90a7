// The framework's file search. The last component of the pattern may hold
// the wildcards * and ?; "*.*" matches every name, as on the original
// platform. Matches come in the order the file system lists them, the two
// dot entries included when the pattern matches them.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/CTime.h"

#include <memory>

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x0001;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x0010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x0080;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x0400;  // a symbolic link here

class CFileFind {
public:
    CFileFind();
    virtual ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // TRUE when anything matches; then FindNextFile moves to each match.
    BOOL FindFile(LPCSTR pstrName = nullptr);
    // Moves to the next match; FALSE when that match is the last one.
    BOOL FindNextFile();
    void Close();

    CString GetFilePath() const;
    CString GetFileName() const;
    BOOL IsDirectory() const;  // a link to a folder counts as a folder
    BOOL IsDots() const;
    BOOL MatchesMask(DWORD dwMask) const;
    ULONGLONG GetLength() const;
    // The birth time where the file system records one, else the change time.
    BOOL GetCreationTime(CTime& refTime) const;

    struct Entry;   // opaque: one match
    struct Search;  // opaque: the matches of one FindFile

private:
    const Entry* CurrentEntry() const;

    std::unique_ptr<Search> m_search;
};

// Whether a name matches a pattern of * and ? (case-sensitive; "*.*" matches every name).
bool MatchesWildcard(const char* pszName, const char* pszPattern);
