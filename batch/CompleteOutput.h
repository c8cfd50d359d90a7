// Whether an output left by an earlier run is whole: outputs are not synced
// to disk by default, so after a power cut one may be empty or cut short
// under its name, and -n must not take it as done.
#pragma once

#include "imagefile/DisplayFile.h"
#include "imagefile/Formats.h"
#include "platform/core/CString.h"

#include <string>

// Empty when strPath is a complete two-colour file of the format and of the
// run's size (its header and length agree, or a display bitmap's text names
// the size and ends its array; the pixels are not read), or no regular file
// (a FIFO or a device is never replaced); otherwise why it is not, as a
// phrase ("it is empty"). The layout is that of raw bytes; frames, how many
// frames of an animation a C array or raw bytes hold.
std::string WhyIncomplete(const CString& strPath, ImageFileKind kind, SIZE size = SIZE{256, 256},
                          ByteLayout layout = ByteLayout::RowsMsb, int frames = 1);
