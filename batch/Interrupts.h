// A run stopped by SIGINT, SIGTERM, SIGHUP or SIGQUIT ends cleanly: no new
// file is started, the files being written are finished or abandoned, and
// no temporary file stays behind.
#pragma once

// Blocks the four signals in this thread and in every thread started after
// it, and receives them on a thread of its own; a signal that was ignored
// when the program started (nohup, a script's trap) stays ignored. The
// first asks RunBatch to stop; when the run has not ended a second later (a
// worker waits on a FIFO, say), or at a second signal, the temporary files
// are removed, farewell(sig) is called and the process ends at once with
// 128 + the signal. Call before starting threads.
void WatchInterrupts(void (*farewell)(int sig));

// The signal that asked the run to stop, or 0.
int InterruptSignal();

// Whoever says that the run was stopped calls this first; only the first
// caller gets true, so the farewell is said once.
bool ClaimFarewell();
