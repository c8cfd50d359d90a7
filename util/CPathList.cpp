/*
 * Gathers paths by walking folders with CFileFind, calling itself on sub-folders with the same
 * last pattern component.
 */
#include "util/CPathList.h"

#include "platform/core/CFileFind.h"
#include "util/PathUtil.h"

int CPathList::ListFiles(CString strPattern, BOOL bRecurse)
{
    m_totalSize = 0;
    CFileFind finder;
    BOOL more = finder.FindFile(strPattern);
    while (more) {
        // Moves to the entry examined below; the result only tells whether another follows, so the
        // last entry is still handled.
        more = finder.FindNextFile();
        if (finder.IsDots())
            continue;
        if (!finder.IsDirectory()) {
            m_paths.push_back(finder.GetFilePath());
            m_totalSize += static_cast<double>(finder.GetLength());
        } else if (bRecurse && !finder.MatchesMask(FILE_ATTRIBUTE_REPARSE_POINT)) {
            // A link could lead back up the tree; only real folders are entered.
            const double kept = m_totalSize;
            // The inner call resets m_totalSize, hence the saved sum: with 30 bytes so far and 110
            // in the sub-folder, 30 + 110 = 140.
            ListFiles(finder.GetFilePath() + "/" + ExtractFileName(strPattern), bRecurse);
            m_totalSize += kept;
        }
    }
    return 0;
}

int CPathList::ListFolders(CString strPattern)
{
    CFileFind finder;
    BOOL more = finder.FindFile(strPattern);
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDots() || !finder.IsDirectory())
            continue;
        // Descending before the push_back below puts deeper folders first.
        if (!finder.MatchesMask(FILE_ATTRIBUTE_REPARSE_POINT))
            ListFolders(finder.GetFilePath() + "/" + ExtractFileName(strPattern));
        m_paths.push_back(finder.GetFilePath());
    }
    return 0;
}
