// The one walk of folders for both programs: the converter's -R, and a
// folder dropped on the dialog or named on its command line.
#pragma once

#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

#include <vector>

struct WalkedFile {
    CString path;
    // The folders between the folder walked and the file ("a/b/", or empty).
    CString keptFolder;
    // A folder that could not be read (the one walked, or one below it),
    // and the system's reason.
    bool unreadableFolder = false;
    int osError = 0;
};

struct PassedOver {
    CString path;
    // A name that no format read ends as, said as NotRead's kin by the
    // programs; otherwise a picture's name that is no regular file: why, as
    // the input rule says it (NotAFile, or CannotOpen for a broken link).
    bool notAPicture = false;
    ReadReport why;
};

struct FolderWalk {
    // In byte order of their paths; a folder that could not be read stands
    // where its files would.
    std::vector<WalkedFile> files;
    // In the order they were met.
    std::vector<PassedOver> passedOver;
};

// The regular files beneath strFolder whose names a program reads, without
// entering links to folders, nor strSkippedFolder (the converter's output
// folder). The converter's own outputs (names that end as an output's) are
// passed over without a word.
void WalkFolder(const CString& strFolder, FolderWalk* pWalk, const CString& strSkippedFolder = {});
