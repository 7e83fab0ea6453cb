#pragma once
// Scoped signal handlers, and the exception that carries a signal.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <csignal>
#include <string>

// sx_local_sighandler installs a handler for one signal for the lifetime of
// a scope and puts the previous action back when the scope ends. The action
// is process-wide while the scope is open.
class sx_local_sighandler {
  public:
    // Installs `handler` for `signum`; raises std::runtime_error "sigaction"
    // when the system refuses (an invalid number, SIGKILL, SIGSTOP).
    sx_local_sighandler(int signum, void (*handler)(int));

    // Puts the saved action back; a failure is reported on stderr, never
    // raised.
    ~sx_local_sighandler();

    sx_local_sighandler(const sx_local_sighandler&) = delete;
    sx_local_sighandler& operator=(const sx_local_sighandler&) = delete;

    // A handler that turns the signal into an sx_signal exception. While
    // sx_run_trapping_faults runs on the receiving thread it ends that run
    // instead (see below); otherwise it unblocks the signal and throws out
    // of the handler. That exception reaches a catch only where the
    // exception tables of the interrupted code cover the faulting
    // instruction: under any compiler for a fault inside a called function
    // that owns nothing that needs a destructor (the call is covered), and
    // for a fault anywhere only in code built by g++ with
    // -fnon-call-exceptions (clang++ takes that option and ignores it).
    // Elsewhere the process ends in std::terminate.
    static void throw_signal(int signum);

  private:
    int d_signum;
    struct sigaction d_old_action;
};

// sx_signal is the exception raised for a caught signal.
class sx_signal {
  public:
    explicit sx_signal(int signum) : d_signum(signum) {}

    int signum() const { return d_signum; }

    // "SIGSEGV" and the other Linux names for 1 to 31, "SIGRTMIN + n" for the
    // real-time signals, "SIGNAL n" for any other number.
    std::string name() const;

  private:
    int d_signum;
};

// Runs fn(arg) on the calling thread. When a signal handled by
// sx_local_sighandler::throw_signal arrives on this thread while fn runs
// (a synchronous fault such as SIGSEGV or SIGBUS), fn is left through
// siglongjmp, the thread's signal mask is restored to what it was at entry,
// and sx_signal with that signal's number is raised here. fn and what it
// calls must therefore own nothing that needs a destructor.
void sx_run_trapping_faults(void (*fn)(void*), void* arg);
