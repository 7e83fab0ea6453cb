#include <sx_realtime.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <string>
#include <thread>

// Runs on a thread of its own, so that a granted priority does not outlive
// the test; the outcome depends on the process's privilege.
TEST(Realtime, CoreLevelIsRoundRobinPriority29OrRefusedSilently)
{
    sxutil::rt_status_t status = sxutil::RT_STATUS_FAILED;
    int policy_before = -1, policy_after = -1;
    sched_param param_before = {}, param_after = {};
    std::string err;

    testing::internal::CaptureStderr();
    std::thread t([&] {
        pthread_getschedparam(pthread_self(), &policy_before, &param_before);
        status = sx_enable_realtime_scheduling();
        pthread_getschedparam(pthread_self(), &policy_after, &param_after);
    });
    t.join();
    err = testing::internal::GetCapturedStderr();

    EXPECT_EQ("", err);
    if (status == sxutil::RT_STATUS_OK) {
        EXPECT_EQ(SCHED_RR, policy_after);
        EXPECT_EQ(29, param_after.sched_priority);
    } else {
        EXPECT_EQ(sxutil::RT_STATUS_NO_PRIVILEGE, status);
        EXPECT_EQ(policy_before, policy_after);
        EXPECT_EQ(param_before.sched_priority, param_after.sched_priority);
    }
}
