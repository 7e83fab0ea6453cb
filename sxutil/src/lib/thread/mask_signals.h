#pragma once
// Signal masking for worker threads: blocks, in the calling thread only, the
// signals that the application's main thread is meant to receive (SIGHUP,
// SIGINT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGCHLD, SIGIO, SIGPROF,
// SIGSYS, SIGTRAP, SIGURG, SIGVTALRM, SIGXCPU, SIGXFSZ), adding them to the
// thread's current mask. A failure is reported with perror("pthread_sigmask")
// and leaves the mask as it was.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

namespace sxutil {

void mask_signals();

} // namespace sxutil
