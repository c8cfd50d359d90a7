// A file that replaces its target whole or not at all, and survives a power
// cut once committed. A regular target (or a new one) is written under a
// temporary name in the same folder, flushed to disk and renamed over it; a
// FIFO, device or socket is written in place and never replaced or removed.
#pragma once

#include "platform/core/CFile.h"

class CReplacingFile : public CFile {
public:
    ~CReplacingFile() override;

    // Fails, creating nothing, when the target could not be written: a
    // missing folder, no right to write the folder or the existing target,
    // or a target that is a folder.
    BOOL Open(LPCSTR lpszTarget, UINT nOpenFlags = modeCreate | modeWrite | shareExclusive,
              CFileException* pError = nullptr) override;
    // Makes the new content the target's; raises CFileException* when the
    // data could not be made durable, and the target then keeps its content.
    void Commit();
    // Destroyed without Commit() (a write raised), the temporary file is
    // removed and the target keeps its old content.
    void Abort() override;

    // The path a write to strPath lands on: symbolic links followed to the
    // file they name, also when that file does not exist yet.
    static CString FinalTarget(const CString& strPath);

    // For a run of many files: from now on the folders of committed files are
    // remembered instead of synced after each rename, and synced once each by
    // SyncDeferredFolders (the file data is still synced before each rename).
    static void DeferFolderSyncs();
    static void SyncDeferredFolders();

    // Temporary files are named "." + kTempPrefix + six random characters.
    static constexpr const char* kTempPrefix = "nimaru-";

private:
    CString m_strTempPath;  // empty when writing in place; errors name the target, m_strFileName
    bool m_bPending = false;
};
