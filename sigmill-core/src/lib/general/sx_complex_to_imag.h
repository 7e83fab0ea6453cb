#pragma once
// Complex to imaginary part.

#include <sx_complex_to_part.h>

// Takes the imaginary part of each complex value.
// Each item is a vector of vlen values; element j of the output comes from element j of the input.
typedef sx_complex_to_part<sx_complex_part::imag> sx_complex_to_imag;
typedef std::shared_ptr<sx_complex_to_imag> sx_complex_to_imag_sptr;

sx_complex_to_imag_sptr sx_make_complex_to_imag(unsigned int vlen);
