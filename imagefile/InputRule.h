// The one rule for what is read as an input, for both programs: a regular
// file, read as its first bytes say, else as its name's ending says. It is
// decided before anything can block, and every open of an input refuses
// what is not a regular file instead of waiting on it.
#pragma once

#include "imagefile/Formats.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

// How a named file is read, decided once before it is read: as what its
// first bytes hold when they carry a format's signature (a download saved
// as .jpg that holds PNG data is read as PNG), else as what its name's
// ending says, among the formats that play role. A missing file, a folder,
// a FIFO, a device, an empty file and one that no format of role reads are
// refused, the reason in refusal; a FIFO is never opened.
struct InputFormat {
    const FileFormat* format = nullptr;  // read as; nullptr: refused
    const FileFormat* named = nullptr;   // what the ending names, read or not
    const FileFormat* held = nullptr;    // what the first bytes hold, read or not
    ReadReport refusal;                  // why not read; problem None when format is set

    // The format a refusal speaks of: the one read, else the one the bytes
    // hold, else the one the ending names (nullptr: none).
    const FileFormat* Concerned() const { return format ? format : held ? held : named; }
};
// Free of any user interface: the dialog may call it from any thread.
InputFormat ResolveInputFormat(const CString& strPath, FormatRole role);

// Opens an input for reading without waiting for a FIFO's writer: only a
// regular file is kept open (blocking again, as files are read); anything
// else, or a name that cannot be opened, gives -1 with the refusal in
// *pReport. Every reader opens a named file through here.
int OpenInputFile(const CString& strPath, ReadReport* pReport);
