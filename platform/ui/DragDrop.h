// Files dropped onto a window that accepts them.
#pragma once

#include "platform/core/WinTypes.h"

#include <string>
#include <vector>

// With iFile 0xFFFFFFFF: the number of files. Otherwise copies file iFile
// into lpszFile (at most cch - 1 bytes and a terminating zero) and returns
// its full length; with no buffer, only the length.
UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);
void DragFinish(HDROP hDrop);

// Not of the original API: a drop handle for these paths, as the desktop
// part makes for a drop; released by DragFinish.
HDROP AfxCreateDrop(const std::vector<std::string>& paths);
