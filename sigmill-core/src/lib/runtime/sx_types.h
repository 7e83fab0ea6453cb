#pragma once
// Complex sample types used throughout the system.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <complex>

typedef std::complex<float> sx_complex;
typedef std::complex<double> sx_complexd;
