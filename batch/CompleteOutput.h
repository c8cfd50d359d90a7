// Whether an output left by an earlier run is whole: outputs are not synced
// to disk by default, so after a power cut one may be empty or cut short
// under its name, and -n must not take it as done.
#pragma once

#include "imagefile/Formats.h"
#include "platform/core/CString.h"

#include <string>

// Empty when strPath is a complete 256 x 256 two-colour file of the format
// (its header and length agree; the pixels are not read), or no regular file
// (a FIFO or a device is never replaced); otherwise why it is not, as a
// phrase ("it is empty").
std::string WhyIncomplete(const CString& strPath, ImageFileKind kind);
