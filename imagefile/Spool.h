// Streams that cannot seek (a pipe, standard input) made seekable.
#pragma once

#include "imagefile/ReadLimits.h"

#include <algorithm>
#include <climits>
#include <cstddef>

// Which bytes of a stream are worth keeping: three ranges [first, last)
// (the whole stream by default). The others are read and dropped (a hole
// in the copy, which reads as zeros); reading stops at the end of the
// furthest range.
struct SpoolPlan {
    struct Range {
        unsigned long long first = 0, last = 0;
    };
    Range head{0, ULLONG_MAX}, middle, tail;
    unsigned long long End() const { return std::max({head.last, middle.last, tail.last}); }
};

// Copies pPrefix and then what fdFrom still holds, as the plan says, into an
// unnamed temporary file (in $TMPDIR, else /tmp) and returns it open for
// reading at its start; -1 with errno set when it cannot be made or written.
// The file disappears when it is closed.
int SpoolToTemporaryFile(int fdFrom, const void* pPrefix = nullptr, size_t nPrefix = 0, SpoolPlan plan = {});

// SpoolToTemporaryFile for a reader: the file, or -1 with the refusal
// (ReadFailed and the system's error) in *pReport.
int SpoolStream(int fdFrom, const void* pPrefix, size_t nPrefix, SpoolPlan plan, ReadReport* pReport);

// The whole stream, for a format whose header does not say how long the
// file is (the table's spool of TIFF, whose directories lie anywhere, and
// of HEIF and AVIF), kept within what --max-memory leaves beside the
// conversion: the file, or -1 with the refusal in *pReport (TooMuchMemory,
// amount the bytes kept when reading stopped, beside the conversion's).
int SpoolWholeStream(int fdFrom, const void* pPrefix, size_t nPrefix, const ReadLimits& limits, ReadReport* pReport);
