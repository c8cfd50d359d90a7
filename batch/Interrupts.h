// A run stopped by SIGINT, SIGTERM or SIGHUP ends cleanly: no new file is
// started, the files being written are finished or abandoned, and no
// temporary file stays behind.
#pragma once

// Blocks the three signals in this thread and in every thread started after
// it, and receives them on a thread of its own. The first asks RunBatch to
// stop; a second one ends the process at once. Call before starting threads.
void WatchInterrupts();

// The signal that asked the run to stop, or 0.
int InterruptSignal();
