#pragma once
// The portable implementation of every kernel, named tessel_<kernel>_generic:
// the reference that every other implementation must agree with. Reached
// through the machine table, not called directly by users.

#include <tessel_kernel_list.h>

#define TESSEL_DECLARE_GENERIC(name, params, args) void name##_generic params;

TESSEL_KERNEL_LIST(TESSEL_DECLARE_GENERIC)
