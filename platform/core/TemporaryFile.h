// New files that nothing else reaches until their maker gives them a name.
#pragma once

#include "platform/core/CString.h"

#include <sys/types.h>

// Named temporary files are "." + kTemporaryPrefix + six random characters.
inline constexpr const char* kTemporaryPrefix = "nimaru-";

// Opens a new, empty file for reading and writing in strFolder (ending in
// "/"; "" is the current folder): an unnamed file where the file system (and
// /proc, which can name it later) allows, else a named temporary file,
// registered until ForgetTemporaryName so that RemoveLiveTemporaries can
// remove it whatever ends the process. *pPath is that name, empty for an
// unnamed file; mode is taken before the umask. -1 with errno set when
// neither can be made.
int OpenTemporaryFile(const CString& strFolder, mode_t mode, CString* pPath);

// Links the unnamed file fd under a new registered temporary name in
// strFolder (*pPath), for a rename over a name that exists; false with errno
// set when it cannot.
bool NameTemporaryFile(int fd, const CString& strFolder, CString* pPath);

// Ends the registration of a named temporary file, removing it when bRemove.
void ForgetTemporaryName(const CString& strPath, bool bRemove);

// Removes every registered temporary file, for a process that must end at
// once; the files stay open, and no new name is made from now on.
void RemoveLiveTemporaries();

// A seam for tests: false makes every temporary file a named one, as on a
// file system without unnamed files.
void AllowUnnamedTemporaryFiles(bool bAllow);
