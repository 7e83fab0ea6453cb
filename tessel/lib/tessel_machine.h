#pragma once
// A machine record: for one class of processor, every kernel's
// implementations with the CPU features each needs. Constant data, internal
// to the library; the dispatcher binds kernels from it.

#include <tessel.h>
#include <tessel_cpu.h>

// Fields per kernel <k>, in kernel-list order: <k>_name, the implementation
// names, their requirement masks (bit k = feature slot k), the
// implementations themselves and the number of entries in use (the rest are
// null or 0).
struct tessel_machine {
    unsigned int feature_mask; // feature slots the machine needs
    const char* machine_name;
    unsigned int alignment; // buffer alignment of the machine's kernels, bytes

#define TESSEL_MACHINE_GROUP(name, params, args)                                                   \
    const char* name##_name;                                                                       \
    const char* name##_impl_names[TESSEL_FEATURE_SLOTS];                                           \
    int name##_impl_masks[TESSEL_FEATURE_SLOTS];                                                   \
    name##_fn name##_impl_functions[TESSEL_FEATURE_SLOTS];                                         \
    unsigned int name##_impl_count;

    TESSEL_KERNEL_LIST(TESSEL_MACHINE_GROUP)

#undef TESSEL_MACHINE_GROUP
};

// The portable machine: one implementation, "generic", per kernel.
extern const tessel_machine tessel_machine_generic;
