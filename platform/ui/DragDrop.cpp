// Dropped files, as the shell hands them to a window.
#include "platform/ui/DragDrop.h"

#include <cstring>

// The object behind the handle, living from AfxCreateDrop to DragFinish.
struct HDROP__ {
    std::vector<std::string> paths;
};

HDROP AfxCreateDrop(const std::vector<std::string>& paths)
{
    return new HDROP__{paths};
}

UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch)
{
    if (!hDrop)
        return 0;
    if (iFile == 0xFFFFFFFF)
        return static_cast<UINT>(hDrop->paths.size());
    if (iFile >= hDrop->paths.size())
        return 0;
    const std::string& path = hDrop->paths[iFile];
    if (!lpszFile || cch == 0)
        return static_cast<UINT>(path.size());
    // cch is at least 1 here, so cch - 1 cannot wrap. A longer path is cut to fit its terminator,
    // and the return value is the cut length.
    const size_t n = std::min<size_t>(path.size(), cch - 1);
    std::memcpy(lpszFile, path.data(), n);
    lpszFile[n] = '\0';
    return static_cast<UINT>(n);
}

void DragFinish(HDROP hDrop)
{
    // Frees the paths too, so the handle must not be queried afterwards; a null handle does
    // nothing.
    delete hDrop;
}
