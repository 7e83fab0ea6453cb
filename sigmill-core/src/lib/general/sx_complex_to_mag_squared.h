#pragma once
// Complex to magnitude squared.

#include <sx_complex_to_part.h>

// Takes the power of each complex value, re^2 + im^2 in single precision.
// Each item is a vector of vlen values; element j of the output comes from element j of the input.
typedef sx_complex_to_part<sx_complex_part::mag_squared> sx_complex_to_mag_squared;
typedef std::shared_ptr<sx_complex_to_mag_squared> sx_complex_to_mag_squared_sptr;

sx_complex_to_mag_squared_sptr sx_make_complex_to_mag_squared(unsigned int vlen);
