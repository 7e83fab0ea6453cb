#pragma once
// Element types of the kernels' complex operands: a pair of numbers, real
// part first, with no padding, so that arrays of them can be handed to the
// kernels from any interleaved sample stream.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <complex>
#include <cstdint>

// A complex of two floats; the same type as the framework's sx_complex.
typedef std::complex<float> tessel_32fc_t;

// A complex of two signed 16-bit integers.
struct tessel_16ic_t {
    int16_t re;
    int16_t im;
};

// A complex of two signed 8-bit integers.
struct tessel_8ic_t {
    int8_t re;
    int8_t im;
};

static_assert(sizeof(tessel_32fc_t) == 8, "tessel_32fc_t must be two packed floats");
static_assert(sizeof(tessel_16ic_t) == 4, "tessel_16ic_t must be two packed shorts");
static_assert(sizeof(tessel_8ic_t) == 2, "tessel_8ic_t must be two packed bytes");
