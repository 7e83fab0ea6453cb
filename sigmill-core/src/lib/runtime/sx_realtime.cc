/*
 * Fills in the scheduling parameters and leaves the request to the utility library.
 */
#include "sx_realtime.h"

sxutil::rt_status_t sx_enable_realtime_scheduling()
{
    sxutil::rt_sched_param p;
    p.priority = 1;
    p.policy = sxutil::RT_POLICY_ROUND_ROBIN;
    return sxutil::enable_realtime_scheduling(p);
}
