#pragma once
// Complex to phase angle.

#include <sx_complex_to_part.h>

// Takes the phase angle of each complex value in radians, in [-pi, pi],
// from the table-driven arctangent (0 for 0 + 0j).
// Each item is a vector of vlen values; element j of the output comes from element j of the input.
typedef sx_complex_to_part<sx_complex_part::arg> sx_complex_to_arg;
typedef std::shared_ptr<sx_complex_to_arg> sx_complex_to_arg_sptr;

sx_complex_to_arg_sptr sx_make_complex_to_arg(unsigned int vlen);
