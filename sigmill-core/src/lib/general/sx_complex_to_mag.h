#pragma once
// Complex to magnitude.

#include <sx_complex_to_part.h>

// Takes the magnitude of each complex value, sqrt(re^2 + im^2) in single
// precision.
// Each item is a vector of vlen values; element j of the output comes from element j of the input.
typedef sx_complex_to_part<sx_complex_part::mag> sx_complex_to_mag;
typedef std::shared_ptr<sx_complex_to_mag> sx_complex_to_mag_sptr;

sx_complex_to_mag_sptr sx_make_complex_to_mag(unsigned int vlen);
