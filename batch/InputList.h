// The files a run converts: the command line's, the folders' under -R and
// the names read by --files-from.
#pragma once

#include "batch/BatchOptions.h"

#include <string>
#include <vector>

// Appends the names in strListFile ("-": standard input), one per line, or
// separated by NUL bytes when bNull. Empty names are passed over, and so is
// a carriage return before a newline; a "-" among them is refused when its
// turn comes (standard input is read only as a FILE argument). False with
// *pError when the list cannot be read, or holds a NUL byte without bNull.
bool ReadFileList(const CString& strListFile, bool bNull, std::vector<InputFile>* pFiles, std::string* pError);

// Replaces every folder among the options' files, under -R, by the regular
// files beneath it whose names the converter reads, in byte order of their
// paths, without entering links to folders. The converter's own outputs are
// passed over: names that end as an output's, and everything inside the
// output folder. Other names the converter does not read are passed over
// into the options' passedOver. Anything else with such a name (a FIFO, a
// device, a dangling link) is passed over with a line in *pNotes. A folder that cannot
// be read stays in the list, where the run reports it; so do all folders
// without -R (the run then refuses them).
// Each file found keeps the folders between the folder given and itself
// (keptFolder); under --parents every file keeps all the folders of its name.
void ExpandFolders(BatchOptions* pOptions, std::vector<std::string>* pNotes);

// Whether strPath names a folder (through links). A name given by the user
// is a name: "*" and "?" in it are characters of the name, not patterns.
bool NamesAFolder(const CString& strPath);

// Why the folder strFolder cannot be read, as a sentence for the user.
std::string FolderReadFailure(const CString& strFolder);
