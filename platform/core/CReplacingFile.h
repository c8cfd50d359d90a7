// A file that replaces its target whole or not at all, and survives a power
// cut once committed (unless syncs are switched off). A regular target (or a
// new one) is written into an unnamed file in the same folder (a named
// temporary where the file system has no unnamed files), flushed to disk and
// renamed over it; a FIFO, device
// or socket, and a name of one of the process's open descriptors
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N), are written in place and never
// replaced or removed.
#pragma once

#include "platform/core/CFile.h"
#include "platform/core/TemporaryFile.h"

class CReplacingFile : public CFile {
public:
    ~CReplacingFile() override;

    // Fails, creating nothing, when the target could not be written: a
    // missing folder, no right to write the folder or the existing target,
    // a target that is a folder, or a link that RefusedLink names.
    BOOL Open(LPCSTR lpszTarget, UINT nOpenFlags = modeCreate | modeWrite | shareExclusive,
              CFileException* pError = nullptr) override;
    // Makes the new content the target's; raises CFileException* when the
    // data could not be made durable, and the target then keeps its content.
    // A reader never sees a partial file under the target's name, synced or
    // not.
    void Commit();
    // Destroyed without Commit() (a write raised), the temporary file is
    // removed and the target keeps its old content.
    void Abort() override;

    // What a write to strPath would replace, found by Open's own walk of
    // its links: the file there, or the folder a new file would be made in
    // and its name in it.
    struct Destination {
        bool reached = false;                      // false when that folder cannot be reached
        unsigned long long device = 0, inode = 0;  // the existing file's, else the folder's
        CString name;                              // the new file's name; empty when a file is there
        bool dangling = false;                     // links were followed to a name of nothing
    };
    static Destination DestinationOf(const CString& strPath);

    // The symbolic link on the way from strPath to its file that a write
    // does not follow (the spelling that reached it), or empty: one in a
    // sticky folder that anyone may write to, owned neither by this user nor
    // by the folder's owner, as the kernel's protected_symlinks rule has it.
    // Open refuses such a target with EACCES.
    static CString RefusedLink(const CString& strPath);

    // The open descriptor that strPath names, directly or through symbolic
    // links (/dev/stdout, /dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N of this
    // process), or -1. Writing through its name would reopen or replace the
    // file behind it; writing through the descriptor appends and shares its
    // position as a shell redirection expects.
    static int DescriptorNamedBy(const CString& strPath);

    // For a run of many files: from now on the folders of committed files are
    // remembered instead of synced after each rename, and synced once each by
    // SyncDeferredFolders (the file data is still synced before each rename).
    static void DeferFolderSyncs();
    static void SyncDeferredFolders();

    // For a process whose outputs can all be made again from its inputs:
    // from now on (bSync false) nothing is synced, neither file data nor
    // folders, so after a power cut a committed file may be missing, empty
    // or cut short under its name. On by default.
    static void SetSyncing(bool bSync);

    // A seam for tests: the call that syncs a file's or a folder's
    // descriptor (fsync; nullptr restores it).
    static void SetSyncCall(int (*sync)(int fd));

    // Removes every named temporary file that a CReplacingFile of this
    // process holds now, for a process that must end at once; the files stay
    // open but can no longer be committed.
    static void RemoveLiveTemporaries();

    // Named temporary files are "." + kTempPrefix + six random characters.
    static constexpr const char* kTempPrefix = kTemporaryPrefix;

private:
    BOOL OpenInPlace(int fd, LPCSTR lpszTarget);
    void SetTemporaryName(const CString& strPath);
    void CloseFolder();

    CString m_strTempPath;  // the named temporary file; errors name the target, m_strFileName
    int m_folder = -1;      // the target's folder, as found when opened
    CString m_strName;      // the target's name in it
    bool m_bInPlace = false;
    bool m_bPending = false;
};
