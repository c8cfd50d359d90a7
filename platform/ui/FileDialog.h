// The open-file dialog. Every one goes through AfxGetOpenFileNames, where a
// test can put a responder that answers at once instead of showing it.
#pragma once

#include "platform/core/CString.h"

#include <functional>
#include <string>
#include <vector>

// One entry of the dialog's type choice: its name and the patterns it shows
// ("*.bmp"); a name's letter case does not matter.
struct FileFilter {
    CString name;
    std::vector<std::string> patterns;
};

struct FileDialogCall {
    HWND owner;
    CString title;
    std::vector<FileFilter> filters;
};

// The files chosen, as the file system names them; none when cancelled.
std::vector<std::string> AfxGetOpenFileNames(HWND hOwner, LPCSTR lpszTitle, const std::vector<FileFilter>& filters);
// The responder's answer is the dialog's; an empty function shows dialogs again.
void AfxSetFileDialogResponder(std::function<std::vector<std::string>(const FileDialogCall&)> responder);
