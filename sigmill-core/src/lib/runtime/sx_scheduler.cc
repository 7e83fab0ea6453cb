#include "sx_scheduler.h"

// The base keeps neither argument: each scheduler uses them in its own constructor.
sx_scheduler::sx_scheduler(sx_flat_flowgraph_sptr, int) {}

sx_scheduler::~sx_scheduler() = default;
