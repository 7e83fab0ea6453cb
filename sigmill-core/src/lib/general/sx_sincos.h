#pragma once
// Sine and cosine of one angle in a single call.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Stores sin(x) through sinx and cos(x) through cosx.
void sx_sincos(double x, double* sinx, double* cosx);
void sx_sincosf(float x, float* sinx, float* cosx);

#ifdef __cplusplus
}
#endif
