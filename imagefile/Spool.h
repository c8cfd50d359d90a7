// Streams that cannot seek (a pipe, standard input) made seekable.
#pragma once

#include <cstddef>

// Copies pPrefix and then everything that fdFrom still holds into an unnamed
// temporary file (in $TMPDIR, else /tmp) and returns it open for reading at
// its start; -1 with errno set when it cannot be made or written. The file
// disappears when it is closed.
int SpoolToTemporaryFile(int fdFrom, const void* pPrefix = nullptr, size_t nPrefix = 0);
