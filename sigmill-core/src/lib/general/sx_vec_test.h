#pragma once
// Echo functions with which the scripting layer checks its conversions of
// vectors and complex numbers.

#include <sx_types.h>

#include <complex>
#include <vector>

// The five complex numbers (k, k) for k = 0 ... 4.
std::vector<sx_complex> complex_vec_test0();
// `v` with 0.5 added to every real part and subtracted from every imaginary part.
std::vector<sx_complex> complex_vec_test1(const std::vector<sx_complex>& v);
// The complex number (5, 5).
sx_complex complex_scalar_test0();
// `c` with 0.5 added to its real part and subtracted from its imaginary part.
sx_complex complex_scalar_test1(sx_complex c);
// The five floats 0, 1, 2, 3 and 4.
std::vector<float> float_vec_test0();
// `v` with 0.5 added to every element.
std::vector<float> float_vec_test1(const std::vector<float>& v);
// The five integers 0, 1, 2, 3 and 4.
std::vector<int> int_vec_test0();
// `v` with 1 added to every element.
std::vector<int> int_vec_test1(const std::vector<int>& v);
