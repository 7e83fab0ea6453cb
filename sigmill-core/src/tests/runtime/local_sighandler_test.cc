#include "child_process.h"

#include <sx_local_sighandler.h>

#include <sanitizers.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::string formatted(const char* format, int n)
{
    char buf[128];
    std::snprintf(buf, sizeof(buf), format, n);
    return buf;
}

bool blocked(int signum)
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signum) == 1;
}

void (*current_handler(int signum))(int)
{
    struct sigaction now;
    sigaction(signum, nullptr, &now);
    return now.sa_handler;
}

TEST(Signal, NamesFollowTheLinuxNumbering)
{
    struct {
        int signum;
        std::string name;
    } cases[] = {
        {1, "SIGHUP"},
        {7, "SIGBUS"},
        {11, "SIGSEGV"},
        {16, "SIGSTKFLT"},
        {26, "SIGVTALRM"},
        {31, "SIGSYS"},
        {SIGRTMIN, formatted("SIGRTMIN + %d", 0)},
        {SIGRTMIN + 3, formatted("SIGRTMIN + %d", 3)},
        {SIGRTMAX, formatted("SIGRTMIN + %d", SIGRTMAX - SIGRTMIN)},
        {0, formatted("SIGNAL %d", 0)},
        {-1, formatted("SIGNAL %d", -1)},
        {32, formatted("SIGNAL %d", 32)},
        {200, formatted("SIGNAL %d", 200)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sx_signal(c.signum).name(), c.name) << c.signum;
        EXPECT_EQ(sx_signal(c.signum).signum(), c.signum);
    }
}

TEST(LocalSighandler, RefusedInstallReportsAndRaises)
{
    for (int signum : {SIGKILL, SIGSTOP, 0, 1000}) {
        testing::internal::CaptureStderr();
        try {
            sx_local_sighandler h(signum, sx_local_sighandler::throw_signal);
            ADD_FAILURE() << "installed for " << signum;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "sigaction");
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "sigaction (install new): Invalid argument\n");
    }
}

int s_usr2_seen = 0;
void count_usr2(int)
{
    s_usr2_seen++;
}

TEST(LocalSighandler, ScopesNestAndPutThePreviousActionBack)
{
    void (*before)(int) = current_handler(SIGUSR2);
    {
        sx_local_sighandler outer(SIGUSR2, count_usr2);
        EXPECT_EQ(current_handler(SIGUSR2), count_usr2);
        {
            sx_local_sighandler inner(SIGUSR2, SIG_IGN);
            raise(SIGUSR2);
            EXPECT_EQ(s_usr2_seen, 0);
        }
        EXPECT_EQ(current_handler(SIGUSR2), count_usr2);
        raise(SIGUSR2);
        EXPECT_EQ(s_usr2_seen, 1);
    }
    EXPECT_EQ(current_handler(SIGUSR2), before);
}

// A read-only page: writing to it is a synchronous SIGSEGV.
struct read_only_page {
    read_only_page()
    {
        p = static_cast<char*>(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    ~read_only_page() { munmap(p, 4096); }
    char* p;
};

void poke(void* arg)
{
    *static_cast<volatile char*>(arg) = 1;
}

TEST(LocalSighandler, SynchronousFaultArrivesAsSxSignalWithTheSignalUnblocked)
{
    read_only_page page;
    ASSERT_NE(page.p, MAP_FAILED);
    void (*before)(int) = current_handler(SIGSEGV);
    {
        sx_local_sighandler h(SIGSEGV, sx_local_sighandler::throw_signal);
        // Twice: a signal left blocked by the first would kill the process
        // at the second.
        for (int round = 0; round < 2; round++) {
            try {
                sx_run_trapping_faults(poke, page.p);
                ADD_FAILURE() << "no fault";
            } catch (const sx_signal& s) {
                EXPECT_EQ(s.signum(), 11);
                EXPECT_EQ(s.name(), "SIGSEGV");
            }
            EXPECT_FALSE(blocked(SIGSEGV));
        }
        // Without a fault the function simply runs.
        char ok = 0;
        sx_run_trapping_faults(poke, &ok);
        EXPECT_EQ(ok, 1);
    }
    EXPECT_EQ(current_handler(SIGSEGV), before);
}

// The fault happens inside a called function, so the exception leaves the
// caller's frame at a call, which every compiler's exception table covers.
// The function is reached through a volatile pointer: a compiler that saw
// that it only stores would take the call for one that cannot throw.
void (*volatile s_poke)(void*) = poke;

TEST(LocalSighandler, ThrowSignalRaisesOutOfTheHandlerAndUnblocksTheSignal)
{
    SXTEST_SKIP_UNDER_TSAN();
    read_only_page page;
    ASSERT_NE(page.p, MAP_FAILED);
    sx_local_sighandler h(SIGSEGV, sx_local_sighandler::throw_signal);
    for (int round = 0; round < 2; round++) {
        try {
            s_poke(page.p);
            ADD_FAILURE() << "no fault";
        } catch (const sx_signal& s) {
            EXPECT_EQ(s.signum(), SIGSEGV);
        }
        EXPECT_FALSE(blocked(SIGSEGV));
    }
}

#ifdef SXTEST_NON_CALL_EXCEPTIONS
// Built with g++'s -fnon-call-exceptions, a faulting store may raise where
// it stands, inside the try block itself.
TEST(LocalSighandler, FaultingStoreInTheTryBlockRaisesUnderNonCallExceptions)
{
    SXTEST_SKIP_UNDER_TSAN();
    read_only_page page;
    ASSERT_NE(page.p, MAP_FAILED);
    sx_local_sighandler h(SIGSEGV, sx_local_sighandler::throw_signal);
    for (int round = 0; round < 2; round++) {
        try {
            *reinterpret_cast<volatile char*>(page.p) = 1;
            ADD_FAILURE() << "no fault";
        } catch (const sx_signal& s) {
            EXPECT_EQ(s.signum(), SIGSEGV);
        }
        EXPECT_FALSE(blocked(SIGSEGV));
    }
}
#endif

TEST(LocalSighandler, FailedRestoreIsReportedAndTheProgramGoesOn)
{
    SXTEST_SKIP_UNDER_TSAN();
    // The second sigaction of the scope (its restore) fails.
    sxtest::child_result r =
        sxtest::run_child({SX_FAULT_HELPER, "sighandler"},
                          {{"LD_PRELOAD", SX_FAULT_SHIM}, {"SX_FAULT", "sigaction:2:EINVAL"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "installed\nsurvived\n");
    EXPECT_NE(r.err.find("sigaction (restore old): Invalid argument\n"), std::string::npos)
        << r.err;
}

} // namespace
