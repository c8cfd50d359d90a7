/*
 * Splits paths at the last slash and tests through wildcard searches whether folders exist.
 * MakeFolderPath hands ever longer prefixes to MakeFolder, which searches before it creates. Paths
 * come in by value, so trimming or extending them leaves the caller's string alone.
 */
#include "util/PathUtil.h"

#include "platform/core/CFileFind.h"
#include "platform/core/Direct.h"

namespace {

// Whether a search for the pattern finds anything at all.
bool FindsAnything(const CString& strPattern)
{
    CFileFind finder;
    const BOOL found = finder.FindFile(strPattern);
    finder.Close();
    return found != FALSE;
}

}  // namespace

CString ExtractFileName(CString strPath)
{
    const int pos = strPath.ReverseFind('/');
    if (pos < 0)
        return strPath;
    // For "a/b.txt" this keeps 7 - 1 - 1 = 5 characters; a path ending in a slash gives an empty
    // string.
    return strPath.Right(strPath.GetLength() - pos - 1);
}

CString ExtractFolderPath(CString strPath)
{
    const int pos = strPath.ReverseFind('/');
    if (pos < 0)
        return CString();
    CString folder = strPath.Left(pos);
    if (folder.Right(1) != "/")
        folder += '/';
    return folder;
}

int MakeFolder(CString strPath)
{
    while (strPath.Right(1) == "/" || strPath.Right(1) == " ")
        strPath = strPath.Left(strPath.GetLength() - 1);
    strPath += '/';
    if (FindsAnything(strPath + "*.*"))
        return 0;
    return _mkdir(strPath) == -1 ? -1 : 1;
}

int MakeFolderPath(CString strPath)
{
    if (strPath.Right(1) != "/")
        strPath += '/';
    CString prefix;
    int result = 0;
    // A prefix that cannot be made does not stop the walk.
    for (int pos; (pos = strPath.Find('/')) >= 0;) {
        // "a/b" has become "a/b/" by now, so MakeFolder gets "a/" and then "a/b/", the parent
        // before its child.
        prefix += strPath.Left(pos + 1);
        strPath = strPath.Mid(pos + 1);
        result = MakeFolder(prefix);
    }
    return result;
}

int GetPathKind(CString strPath)
{
    if (strPath.Right(1) == "/") {
        strPath += "*.*";
        if (FindsAnything(strPath))
            return 2;
    }
    CFileFind finder;
    if (finder.FindFile(strPath)) {
        // FindFile only starts the search; this call loads the attributes that IsDirectory reads.
        finder.FindNextFile();
        return finder.IsDirectory() ? 2 : 1;
    }
    return FindsAnything(strPath + "/*.*") ? 2 : 0;
}

int GetFolderCreationTime(CString strPath, CTime& time)
{
    if (strPath.Right(1) == "/")
        strPath = strPath.Left(strPath.GetLength() - 1);
    CFileFind finder;
    BOOL more = finder.FindFile(strPath);
    while (more) {
        // FALSE means no further match, but the current one is loaded and still gets checked
        // below.
        more = finder.FindNextFile();
        if (finder.IsDots() || !finder.IsDirectory())
            continue;
        finder.GetCreationTime(time);
        return 0;
    }
    return -1;
}
