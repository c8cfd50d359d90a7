// Files told apart by what they are, not by how their names are spelled:
// "d/a.bmp", "./d/a.bmp", a hard link and a symbolic link name one file.
#pragma once

#include "platform/core/CString.h"

#include <compare>
#include <optional>
#include <string>

struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string name;  // the final name in the folder; empty for an existing file
    auto operator<=>(const FileIdentity&) const = default;
};

// The existing file strPath names (symbolic links followed), or nothing.
std::optional<FileIdentity> ExistingFileIdentity(const CString& strPath);

// The regular file that standard input reads, or nothing (a pipe, a
// terminal, a device cannot be overwritten by an output).
std::optional<FileIdentity> StandardInputIdentity();

// The regular file that standard output writes, or nothing: "-o -" lands on
// it as a named output lands on its file.
std::optional<FileIdentity> StandardOutputIdentity();

// Whether strPath is a symbolic link to nothing: writing through it would
// create a file wherever it points, which may be far from where it stands.
bool IsDanglingLink(const CString& strPath);

// What a write to strPath would replace: the existing file itself, or the
// folder and the name a new file would get; in a missing folder, the spelling.
FileIdentity OutputIdentity(const CString& strPath);
