#include <sx_local_sighandler.h>

#include <csetjmp>
#include <cstdio>
#include <pthread.h>
#include <stdexcept>

namespace {
// Landing point of the innermost sx_run_trapping_faults on this thread.
thread_local sigjmp_buf* t_landing = nullptr;
} // namespace

sx_local_sighandler::sx_local_sighandler(int signum, void (*handler)(int)) : d_signum(signum)
{
    struct sigaction new_action;
    new_action.sa_handler = handler;
    sigemptyset(&new_action.sa_mask);
    new_action.sa_flags = 0;

    if (sigaction(d_signum, &new_action, &d_old_action) < 0) {
        std::perror("sigaction (install new)");
        throw std::runtime_error("sigaction");
    }
}

sx_local_sighandler::~sx_local_sighandler()
{
    // Raising here would end the process (destructors are noexcept), so a
    // failed restore is only reported.
    if (sigaction(d_signum, &d_old_action, nullptr) < 0)
        std::perror("sigaction (restore old)");
}

void sx_local_sighandler::throw_signal(int signum)
{
    if (sigjmp_buf* landing = t_landing) {
        t_landing = nullptr;
        siglongjmp(*landing, signum);
    }
    // The kernel blocked the signal while its handler runs; leaving the
    // handler by an exception skips the return that would unblock it.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signum);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    throw sx_signal(signum);
}

void sx_run_trapping_faults(void (*fn)(void*), void* arg)
{
    sigjmp_buf landing;
    sigjmp_buf* outer = t_landing;
    // The saved mask (second argument non-zero) is put back by siglongjmp.
    int signum = sigsetjmp(landing, 1);
    if (signum == 0) {
        t_landing = &landing;
        fn(arg);
        t_landing = outer;
        return;
    }
    t_landing = outer;
    throw sx_signal(signum);
}

std::string sx_signal::name() const
{
    static const char* const names[] = {
        nullptr,     "SIGHUP",  "SIGINT",    "SIGQUIT", "SIGILL",   "SIGTRAP", "SIGABRT", "SIGBUS",
        "SIGFPE",    "SIGKILL", "SIGUSR1",   "SIGSEGV", "SIGUSR2",  "SIGPIPE", "SIGALRM", "SIGTERM",
        "SIGSTKFLT", "SIGCHLD", "SIGCONT",   "SIGSTOP", "SIGTSTP",  "SIGTTIN", "SIGTTOU", "SIGURG",
        "SIGXCPU",   "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGWINCH", "SIGIO",   "SIGPWR",  "SIGSYS"};

    if (d_signum >= 1 && d_signum <= 31)
        return names[d_signum];

    char buf[128];
    if (d_signum >= SIGRTMIN && d_signum <= SIGRTMAX)
        std::snprintf(buf, sizeof(buf), "SIGRTMIN + %d", d_signum - SIGRTMIN);
    else
        std::snprintf(buf, sizeof(buf), "SIGNAL %d", d_signum);
    return buf;
}
