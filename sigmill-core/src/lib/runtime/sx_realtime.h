#pragma once
// Raises the calling thread to the real-time priority the core uses.

#include <realtime.h>

// Level 1 of the utility library's scale with round-robin scheduling (on
// Linux's range of 1 to 99, system priority 29). Returns the utility
// library's status unchanged; never raises.
sxutil::rt_status_t sx_enable_realtime_scheduling();
