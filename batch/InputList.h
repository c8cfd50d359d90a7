// The files a run converts: the command line's, the folders' under -R and
// the names read by --files-from.
#pragma once

#include "batch/BatchOptions.h"

#include <string>
#include <vector>

// Appends the names in strListFile ("-": standard input), one per line, or
// separated by NUL bytes when bNull; empty names are passed over. False with
// *pError when the list cannot be read.
bool ReadFileList(const CString& strListFile, bool bNull, std::vector<CString>* pFiles, std::string* pError);

// Replaces every folder among pFiles by the regular files beneath it whose
// names the converter reads, in byte order of their paths, without entering
// links to folders. Anything else found there with such a name (a FIFO, a
// device, a dangling link) is passed over with a line in *pNotes. A folder
// that cannot be read stays in the list, where the run reports it; so do
// all folders without bRecurse (the run then refuses them).
void ExpandFolders(std::vector<CString>* pFiles, bool bRecurse, std::vector<std::string>* pNotes);

// Why the folder strFolder cannot be read, as a sentence for the user.
std::string FolderReadFailure(const CString& strFolder);
