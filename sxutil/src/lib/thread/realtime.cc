/*
 * Maps a small scale of levels onto the system's priority range for the chosen policy and applies
 * the result to the calling thread. The named levels only build parameter values, so nothing
 * changes until one is passed to the scheduling call.
 */
#include <realtime.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace sxutil {

rt_status_t enable_realtime_scheduling(rt_sched_param p)
{
    int policy = p.policy == RT_POLICY_FIFO ? SCHED_FIFO : SCHED_RR;
    int min = sched_get_priority_min(policy);
    int max = sched_get_priority_max(policy);

    // The levels 0..15 map linearly onto the middle half of [min, max]; the
    // arithmetic is single precision, rounded to nearest with ties to even.
    float lo = static_cast<float>(min + (max - min) * 0.25);
    float hi = static_cast<float>(min + (max - min) * 0.75);
    float level = static_cast<float>(p.priority);
    // With a range of 1 to 99, lo is 25.5 and hi is 74.5: level 0 gives the tie 25.5, rounded to
    // 26, and level 5 gives 41.83, rounded to 42.
    long pri = lrintf(lo + (hi - lo) / 15.0f * level);
    if (pri > max)
        pri = max;
    if (pri < min)
        pri = min;

    sched_param sp;
    std::memset(&sp, 0, sizeof sp);
    sp.sched_priority = static_cast<int>(pri);
    int r = pthread_setschedparam(pthread_self(), policy, &sp);
    // pthread_setschedparam returns the error number itself, so errno is not consulted.
    if (r == 0)
        return RT_STATUS_OK;
    if (r == EPERM)
        return RT_STATUS_NO_PRIVILEGE;
    fprintf(stderr, "pthread_setschedparam: failed to set real time priority: %s\n", strerror(r));
    return RT_STATUS_FAILED;
}

rt_sched_param sys_pri::python()
{
    return rt_sched_param{0, RT_POLICY_ROUND_ROBIN};
}
rt_sched_param sys_pri::normal()
{
    return rt_sched_param{2, RT_POLICY_ROUND_ROBIN};
}
rt_sched_param sys_pri::spuflow_event_handler()
{
    return rt_sched_param{5, RT_POLICY_FIFO};
}
rt_sched_param sys_pri::usrp2_backend()
{
    return rt_sched_param{6, RT_POLICY_FIFO};
}

} // namespace sxutil
