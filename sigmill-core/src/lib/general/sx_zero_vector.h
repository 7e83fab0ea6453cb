#pragma once
// Zeroing of vectors in place, keeping their length.

#include <sx_types.h>

#include <complex>
#include <vector>

void sx_zero_vector(std::vector<float>& v);
void sx_zero_vector(std::vector<double>& v);
void sx_zero_vector(std::vector<int>& v);
void sx_zero_vector(std::vector<sx_complex>& v);
