// A file's pages or frames read in their order from one open file, for a
// run that converts each of them: an animation is composed once, frame
// after frame, and a TIFF's directories are walked once.
#pragma once

#include "image/RowSink.h"
#include "imagefile/ReadLimits.h"
#include "platform/core/CString.h"

#include <memory>

class IPageReader {
public:
    virtual ~IPageReader() = default;
    // Hands the sink's page (WantedPage, after every page read before) to
    // pSink as the format's StreamFile would, the file opened at the first
    // call; the pages between are passed over, never handed over. After a
    // refusal nothing more is read.
    virtual ReadProblem ReadPage(IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport) = 0;
};
