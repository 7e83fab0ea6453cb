#pragma once
// Table-driven arctangent for per-sample loops (demodulators, phase loops).

// Angle of x + jy in radians, in [-pi, pi]; 0 for (0, 0). Within about
// 2e-6 radian of atan2f for finite arguments.
float sx_fast_atan2f(float y, float x);
