#pragma once
// Real-time scheduling of the calling thread on a small scale of levels, and
// the named levels (sys_pri) of kinds of threads.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

namespace sxutil {

enum rt_sched_policy : int {
    RT_POLICY_ROUND_ROBIN = 0,
    RT_POLICY_FIFO = 1,
};

// A real-time priority: the level, 0 (lowest) to 15 (highest), and the policy.
// A policy value other than RT_POLICY_FIFO is taken as round robin.
struct rt_sched_param {
    int priority = 0;
    rt_sched_policy policy = RT_POLICY_ROUND_ROBIN;
};

enum rt_status_t {
    RT_STATUS_OK = 0,
    RT_STATUS_NO_PRIVILEGE = 2,
    RT_STATUS_FAILED = 3,
};

// Sets the policy and priority of the calling thread. Levels 0 to 15 span the
// middle half of the system's priority range; levels beyond reach further
// until clamped to it. Returns RT_STATUS_NO_PRIVILEGE, printing nothing, when
// the thread may not raise its priority; any other failure is reported on
// standard error and returns RT_STATUS_FAILED. Never raises.
rt_status_t enable_realtime_scheduling(rt_sched_param p);

// Named levels of kinds of threads.
struct sys_pri {
    static rt_sched_param python();                // 0, round robin
    static rt_sched_param normal();                // 2, round robin
    static rt_sched_param spuflow_event_handler(); // 5, FIFO
    static rt_sched_param usrp2_backend();         // 6, FIFO
};

} // namespace sxutil
