#pragma once
// Signals held back while a mirrored-memory region is being made.

#include <csignal>
#include <initializer_list>
#include <pthread.h>

// Holds back, in the calling thread and for its lifetime, the signals that
// end a process (all but those a fault raises in the thread itself), so
// that a SIGTERM or SIGINT arriving while a segment or file is made but not
// yet marked for removal or unlinked takes effect only once it is. Only
// SIGKILL can still end the process in between.
class held_signals {
  public:
    held_signals()
    {
        sigset_t all;
        sigfillset(&all);
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
            sigdelset(&all, sig);
        d_held = pthread_sigmask(SIG_BLOCK, &all, &d_old) == 0;
    }
    ~held_signals()
    {
        if (d_held)
            pthread_sigmask(SIG_SETMASK, &d_old, nullptr);
    }
    held_signals(const held_signals&) = delete;
    held_signals& operator=(const held_signals&) = delete;

  private:
    sigset_t d_old;
    bool d_held;
};
