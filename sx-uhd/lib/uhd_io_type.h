#pragma once
// The sample type of the older UHD block factories.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cstddef>

namespace sx_uhd {

// Names the host sample type by a one-letter id, as UHD's io type of old
// did: 'f' complex float, 's' complex 16-bit integer (the two the blocks
// accept), 'd' complex double, 'b' complex 8-bit integer, '?' a custom type
// of a given size.
struct io_type_t {
    enum tid_t {
        CUSTOM_TYPE = '?',
        COMPLEX_FLOAT64 = 'd',
        COMPLEX_FLOAT32 = 'f',
        COMPLEX_INT16 = 's',
        COMPLEX_INT8 = 'b',
    };

    io_type_t(tid_t tid);
    explicit io_type_t(size_t size);

    size_t size; // bytes per item
    tid_t tid;
};

} // namespace sx_uhd
