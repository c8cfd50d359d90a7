// Converting a list of files, several at a time, reporting in input order.
#pragma once

#include "batch/BatchOptions.h"

#include <cstdio>

// Converts every file of the options, prints one line on pErr for each
// failure (in the order of the files, whatever the number of jobs) and, when
// bProgress, a progress line updated in place. Returns the number of failures.
int RunBatch(const BatchOptions& options, std::FILE* pErr, bool bProgress);

// Asks a running RunBatch to start no new file; the files under way are
// finished. Safe from any thread.
void StopBatch();
