#pragma once
// Echo functions with which the scripting layer checks its conversions of
// vectors and complex numbers.

#include <sx_types.h>

#include <complex>
#include <vector>

// (k, k) for k = 0 ... 4.
std::vector<sx_complex> complex_vec_test0();
// v with 0.5 added to every real part and subtracted from every imaginary part.
std::vector<sx_complex> complex_vec_test1(const std::vector<sx_complex>& v);
sx_complex complex_scalar_test0();
sx_complex complex_scalar_test1(sx_complex c);
std::vector<float> float_vec_test0();
std::vector<float> float_vec_test1(const std::vector<float>& v);
std::vector<int> int_vec_test0();
std::vector<int> int_vec_test1(const std::vector<int>& v);
