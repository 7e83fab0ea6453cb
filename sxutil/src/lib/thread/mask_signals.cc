/*
 * Blocks a fixed list of signals for the calling thread; threads it creates afterwards inherit the
 * mask.
 */
#include <mask_signals.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace sxutil {

void mask_signals()
{
    static const int signals[] = {SIGHUP,  SIGINT,  SIGPIPE,   SIGALRM, SIGTERM,
                                  SIGUSR1, SIGCHLD, SIGIO,     SIGPROF, SIGSYS,
                                  SIGTRAP, SIGURG,  SIGVTALRM, SIGXCPU, SIGXFSZ};
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals)
        sigaddset(&set, s);
    // SIG_BLOCK merges the set into the current mask, so signals blocked earlier stay blocked.
    int r = pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (r != 0) {
        errno = r; // pthread_sigmask returns its error instead of setting errno
        perror("pthread_sigmask");
    }
}

} // namespace sxutil
