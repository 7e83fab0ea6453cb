#pragma once
// Waiting on a descriptor in a way that a graph's stop() can end.

// Waits until fd is ready for events (POLLIN or POLLOUT) in slices of at
// most 100 ms, checking for thread interruption between them, so that
// stopping the graph ends a wait on a silent or full descriptor (through
// boost::thread_interrupted). Returns 1 when the descriptor is ready (also on
// hang-up or error, and at once for a descriptor that is not open or not
// open for that direction: the call that follows reports it), 0 when timeout_ms
// have passed (a negative timeout waits without end) and -1 when poll fails
// (errno set); interrupted polls are retried.
int sx_wait_fd(int fd, short events, int timeout_ms);
