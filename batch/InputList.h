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

// Replaces every folder among pFiles by the files beneath it whose names the
// converter reads, in byte order of their paths, without entering links to
// folders. Folders are left as they are without bRecurse (the run then
// refuses them).
void ExpandFolders(std::vector<CString>* pFiles, bool bRecurse);
