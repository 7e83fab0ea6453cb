/*
 * Checks that scheduling requests reach the kernel with the expected policy and priority, and that
 * a process without the privilege gets a status and no output. Each privileged case runs on its
 * own thread and reads its settings back through system calls, independently of the library. The
 * unprivileged case runs in a forked child, which reports through its exit code and a temporary
 * file.
 */
#include <realtime.h>

#include <boost/thread/thread.hpp>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sxutil;

namespace {

struct kernel_sched {
    int policy;
    int priority;
};

// The calling thread's policy and priority as the kernel holds them.
kernel_sched read_back()
{
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    sched_param sp = {};
    sched_getparam(tid, &sp);
    return {sched_getscheduler(tid), sp.sched_priority};
}

// Whether this process may set real-time priorities at all, asked of the
// kernel directly on a thread of its own.
bool may_set_realtime()
{
    // Stays nonzero unless the call succeeds. The trial runs on a separate thread so that the
    // caller's own scheduling is not changed.
    int r = -1;
    boost::thread t([&r] {
        sched_param sp = {};
        sp.sched_priority = 1;
        r = pthread_setschedparam(pthread_self(), SCHED_RR, &sp);
    });
    t.join();
    return r == 0;
}

struct level_case {
    int level;
    // A plain int, so that a row can hold a value outside the enumeration, such as the 7 in the
    // last case.
    int policy_value;
    int os_policy;
    int os_priority;
};

} // namespace

TEST(Realtime, LevelsMapOntoTheMiddleHalfOfTheKernelRange)
{
    if (!may_set_realtime())
        GTEST_SKIP() << "this process may not set real-time priorities (no CAP_SYS_NICE)";
    ASSERT_EQ(sched_get_priority_min(SCHED_RR), 1);
    ASSERT_EQ(sched_get_priority_max(SCHED_RR), 99);
    ASSERT_EQ(sched_get_priority_min(SCHED_FIFO), 1);
    ASSERT_EQ(sched_get_priority_max(SCHED_FIFO), 99);

    // The in-range priorities fit a line from 25.5 at level 0 to 74.5 at level 15, rounded to
    // nearest: level 5 gives 25.5 + 5 * 49 / 15 = 41.83, hence 42. Levels 100 and -20 are expected
    // to stop at the kernel limits, 99 and 1, and policy 7 to act as round robin.
    const level_case cases[] = {
        {0, RT_POLICY_ROUND_ROBIN, SCHED_RR, 26},  {1, RT_POLICY_ROUND_ROBIN, SCHED_RR, 29},
        {2, RT_POLICY_FIFO, SCHED_FIFO, 32},       {5, RT_POLICY_FIFO, SCHED_FIFO, 42},
        {6, RT_POLICY_ROUND_ROBIN, SCHED_RR, 45},  {14, RT_POLICY_FIFO, SCHED_FIFO, 71},
        {15, RT_POLICY_FIFO, SCHED_FIFO, 74},      {100, RT_POLICY_FIFO, SCHED_FIFO, 99},
        {-20, RT_POLICY_ROUND_ROBIN, SCHED_RR, 1}, {3, 7, SCHED_RR, 35},
    };
    for (const level_case& c : cases) {
        SCOPED_TRACE(c.level);
        boost::thread t([&c] {
            rt_sched_param p{c.level, static_cast<rt_sched_policy>(c.policy_value)};
            rt_status_t r = enable_realtime_scheduling(p);
            EXPECT_EQ(r, RT_STATUS_OK);
            kernel_sched k = read_back();
            EXPECT_EQ(k.policy, c.os_policy);
            EXPECT_EQ(k.priority, c.os_priority);
        });
        t.join();
    }
}

TEST(Realtime, PresetsHoldTheirLevels)
{
    struct preset {
        rt_sched_param p;
        int priority;
        rt_sched_policy policy;
    };
    const preset presets[] = {
        {sys_pri::python(), 0, RT_POLICY_ROUND_ROBIN},
        {sys_pri::normal(), 2, RT_POLICY_ROUND_ROBIN},
        {sys_pri::spuflow_event_handler(), 5, RT_POLICY_FIFO},
        {sys_pri::usrp2_backend(), 6, RT_POLICY_FIFO},
    };
    for (const preset& p : presets) {
        EXPECT_EQ(p.p.priority, p.priority);
        EXPECT_EQ(p.p.policy, p.policy);
    }
    EXPECT_EQ(RT_STATUS_OK, 0);
    EXPECT_EQ(RT_STATUS_NO_PRIVILEGE, 2);
    EXPECT_EQ(RT_STATUS_FAILED, 3);
}

TEST(Realtime, WithoutPrivilegeReturnsNoPrivilegeSilently)
{
    char path[] = "/tmp/sx_realtime_stderr_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);

    // Giving up privileges cannot be undone, so it happens in a child and the later tests keep
    // theirs.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Drop every way of raising priorities: no real-time limit, then the
        // unprivileged user "nobody".
        struct rlimit none = {0, 0};
        if (setrlimit(RLIMIT_RTPRIO, &none) != 0)
            _exit(100);
        // The user id goes last: once it has changed, the process may no longer change its groups.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        if (dup2(fd, 2) < 0)
            _exit(101);
        rt_status_t r = enable_realtime_scheduling(sys_pri::usrp2_backend());
        // Each failure has its own code: a status of RT_STATUS_FAILED (3) exits with 105. Using
        // _exit skips the exit handlers and stream buffers copied from the parent.
        if (r != RT_STATUS_NO_PRIVILEGE)
            _exit(102 + r);
        if (sched_getscheduler(0) != SCHED_OTHER)
            _exit(110);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The child's standard error shares this open file, so the end offset counts every byte it
    // wrote there.
    off_t size = lseek(fd, 0, SEEK_END);
    EXPECT_EQ(size, 0) << "something was printed on standard error";
    close(fd);
    unlink(path);
}
