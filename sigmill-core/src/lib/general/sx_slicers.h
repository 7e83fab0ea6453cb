#pragma once
// Decision functions mapping a sample to a bit or to a quadrant. The
// _bitwise forms compute the same decisions without branches and differ
// from the plain forms only on region boundaries.

#include <sx_types.h>

#include <complex>

// 1 when x >= 0, else 0.
unsigned int sx_binary_slicer(float x);
unsigned int sx_binary_slicer_bitwise(float x);

// Regions centred on the axes, 0 on the positive real axis, anticlockwise.
unsigned int sx_quad_0deg_slicer(sx_complex x);
// As sx_quad_0deg_slicer, but 0 on the diagonals |re| = |im|.
unsigned int sx_quad_0deg_slicer_bitwise(sx_complex x);

// Quadrants 0 ... 3 anticlockwise from the first; zero counts as non-negative.
unsigned int sx_quad_45deg_slicer(sx_complex x);
// As sx_quad_45deg_slicer, but zero parts count as non-positive.
unsigned int sx_quad_45deg_slicer_bitwise(sx_complex x);
