#pragma once
// Complex sample types used throughout the system.

#include <complex>

typedef std::complex<float> sx_complex;
typedef std::complex<double> sx_complexd;
