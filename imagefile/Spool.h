// Streams that cannot seek (a pipe, standard input) made seekable.
#pragma once

#include <climits>
#include <cstddef>

// Which bytes of a stream are worth keeping: those before keepHead and those
// from skipTo on, up to end. The bytes between are read and dropped (a hole
// in the copy, which reads as zeros); reading stops at end.
struct SpoolPlan {
    unsigned long long keepHead = ULLONG_MAX;
    unsigned long long skipTo = 0;
    unsigned long long end = ULLONG_MAX;
};

// Copies pPrefix and then what fdFrom still holds, as the plan says, into an
// unnamed temporary file (in $TMPDIR, else /tmp) and returns it open for
// reading at its start; -1 with errno set when it cannot be made or written.
// The file disappears when it is closed.
int SpoolToTemporaryFile(int fdFrom, const void* pPrefix = nullptr, size_t nPrefix = 0, SpoolPlan plan = {});
