#pragma once
// The kernel dispatcher: the public face of the vector kernel library.
//
// For every kernel of TESSEL_KERNEL_LIST (for example tessel_32f_x2_multiply_32f_a):
//   tessel_<kernel>                a process-wide function pointer, callable from
//                                  library load on; the first call through any of
//                                  them binds every kernel to its chosen
//                                  implementation (preference file, else ranking);
//   tessel_<kernel>_manual         the same arguments followed by an
//                                  implementation name: runs that implementation
//                                  (an unknown name warns and runs "generic");
//   tessel_<kernel>_get_func_desc  the names and requirement masks of the
//                                  kernel's implementations on this processor.
//   tessel_<kernel>_fn             the kernel's function-pointer type.
//
// "_a" kernels need every buffer aligned to tessel_get_alignment() bytes,
// "_u" kernels take any buffers; both compute the same. The output may be the
// same buffer as the first input. A count of 0 writes nothing unless the
// kernel's own description says otherwise.

#include <tessel_kernel_list.h>

// Removes one pair of parentheses: TESSEL_STRIP_PARENS (a, b) is a, b.
#define TESSEL_STRIP_PARENS(...) __VA_ARGS__

// The implementations of one kernel: their names and requirement masks (bit k
// standing for CPU feature slot k); "generic" is always among them.
struct tessel_func_desc {
    const char* const* arch_names;
    const int* arch_masks;
    unsigned int arch_count;
};

#define TESSEL_DECLARE_KERNEL(name, params, args)                                                  \
    typedef void(*name##_fn) params;                                                               \
    extern name##_fn name;                                                                         \
    void name##_manual(TESSEL_STRIP_PARENS params, const char* impl_name);                         \
    tessel_func_desc name##_get_func_desc();

TESSEL_KERNEL_LIST(TESSEL_DECLARE_KERNEL)

// The byte alignment that "_a" kernels assume: a power of two, at least 8.
unsigned int tessel_get_alignment();
