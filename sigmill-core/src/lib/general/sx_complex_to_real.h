#pragma once
// Complex to real part.

#include <sx_complex_to_part.h>

// Takes the real part of each complex value.
// Each item is a vector of vlen values; element j of the output comes from element j of the input.
typedef sx_complex_to_part<sx_complex_part::real> sx_complex_to_real;
typedef std::shared_ptr<sx_complex_to_real> sx_complex_to_real_sptr;

sx_complex_to_real_sptr sx_make_complex_to_real(unsigned int vlen);
