#include <mask_signals.h>

#include <atomic>
#include <boost/thread/thread.hpp>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The signal mask named by key ("SigBlk", "SigPnd") of the calling thread,
// as the kernel reports it.
uint64_t thread_mask(const std::string& key)
{
    long tid = syscall(SYS_gettid);
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stoull(line.substr(key.size() + 1), nullptr, 16);
    ADD_FAILURE() << "no " << key << " line";
    return 0;
}

uint64_t bit(int signo)
{
    return uint64_t(1) << (signo - 1);
}

// The fifteen Linux signal numbers, written out independently of <csignal>.
const uint64_t fifteen = bit(1) | bit(2) | bit(13) | bit(14) | bit(15) | bit(10) | bit(17) |
                         bit(29) | bit(27) | bit(31) | bit(5) | bit(23) | bit(26) | bit(24) |
                         bit(25);

// Runs body on a fresh thread whose mask starts empty.
template <typename F> void on_clean_thread(F body)
{
    boost::thread t([&] {
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        body();
    });
    t.join();
}

std::atomic<int> delivered(0);
void count_signal(int)
{
    delivered++;
}

} // namespace

TEST(MaskSignals, BlocksExactlyTheFifteenSignals)
{
    on_clean_thread([] {
        ASSERT_EQ(thread_mask("SigBlk"), 0u);
        sxutil::mask_signals();
        EXPECT_EQ(thread_mask("SigBlk"), fifteen);
    });
}

TEST(MaskSignals, AddsToTheCurrentMaskAndLeavesOtherSignalsAlone)
{
    on_clean_thread([] {
        sigset_t usr2;
        sigemptyset(&usr2);
        sigaddset(&usr2, SIGUSR2);
        pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
        sxutil::mask_signals();
        EXPECT_EQ(thread_mask("SigBlk"), fifteen | bit(12));
    });
    // Another thread's mask is untouched by a call on this one.
    on_clean_thread([] { EXPECT_EQ(thread_mask("SigBlk"), 0u); });
}

TEST(MaskSignals, SigintToTheMaskedThreadStaysPending)
{
    struct sigaction sa = {}, old = {};
    sa.sa_handler = count_signal;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &sa, &old), 0);
    on_clean_thread([] {
        sxutil::mask_signals();
        ASSERT_EQ(raise(SIGINT), 0); // directed at this thread
        EXPECT_EQ(delivered.load(), 0);
        EXPECT_NE(thread_mask("SigPnd") & bit(2), 0u);
        // Discard the pending signal before the thread ends.
        sigset_t intr;
        sigemptyset(&intr);
        sigaddset(&intr, SIGINT);
        int sig = 0;
        EXPECT_EQ(sigwait(&intr, &sig), 0);
        EXPECT_EQ(sig, SIGINT);
    });
    EXPECT_EQ(delivered.load(), 0);
    sigaction(SIGINT, &old, nullptr);
}
