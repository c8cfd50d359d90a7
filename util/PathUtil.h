// Splitting paths, making folders and telling files from folders.
// "/" is the separator; nothing here looks at dots or extensions.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/CTime.h"

// The part after the last separator (the whole path when there is none).
CString ExtractFileName(CString strPath);
// The part up to the last separator, ending in one; empty when there is none.
CString ExtractFolderPath(CString strPath);
// 1 made, 0 already there, -1 missing and could not be made.
int MakeFolder(CString strPath);
// Makes every folder along the path; the outcome of the last one.
int MakeFolderPath(CString strPath);
// 0 nothing by that name, 1 a file, 2 a folder.
int GetPathKind(CString strPath);
// 0 with the folder's creation time stored; -1 (time untouched) when no folder matches.
int GetFolderCreationTime(CString strPath, CTime& time);
