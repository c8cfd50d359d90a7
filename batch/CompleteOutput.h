// Whether an output left by an earlier run is done: outputs are not synced
// to disk by default, so after a power cut one may be empty or cut short
// under its name, and -n must not take it as done.
#pragma once

#include "imagefile/Formats.h"
#include "imagefile/OutputSettings.h"
#include "platform/core/CString.h"

#include <string>

// Whether -n may skip the output at strPath: it is a regular file that its
// format's judge takes as exactly what this run would write with the
// settings (the pixels aside). A FIFO, a device, a folder or a name of one
// of the process's open descriptors (/dev/stdout) is never skipped: the run
// writes it, or fails, as it would without -n. A regular file that is not
// complete gets why in *pWhy, as a phrase ("it is empty").
bool IsCompleteOutput(const CString& strPath, const FileFormat& format, const OutputSettings& settings,
                      std::string* pWhy);
