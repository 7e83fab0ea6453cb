#pragma once
// Table-driven arctangent for per-sample loops (demodulators, phase loops).

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

// Angle of x + jy in radians, in [-pi, pi]; 0 for (0, 0). Within about
// 2e-6 radian of atan2f for finite arguments.
float sx_fast_atan2f(float y, float x);
