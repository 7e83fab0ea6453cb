/*
 * Declares add blocks for complex, 32-bit and 16-bit integer items and multiply blocks for those
 * three and float, each with a factory. The vector length defaults to 1, so a factory called
 * without arguments handles plain scalar items.
 */
#pragma once
// N-ary add and multiply blocks over vector items.

#include <sx_nary_op.h>

SX_NARY_ALIAS(sx_complex, add, add_cc)
SX_NARY_ALIAS(int32_t, add, add_ii)
SX_NARY_ALIAS(int16_t, add, add_ss)
SX_NARY_ALIAS(sx_complex, multiply, multiply_cc)
SX_NARY_ALIAS(float, multiply, multiply_ff)
SX_NARY_ALIAS(int32_t, multiply, multiply_ii)
SX_NARY_ALIAS(int16_t, multiply, multiply_ss)

sx_add_cc_sptr sx_make_add_cc(unsigned int vlen = 1);
sx_add_ii_sptr sx_make_add_ii(unsigned int vlen = 1);
sx_add_ss_sptr sx_make_add_ss(unsigned int vlen = 1);
sx_multiply_cc_sptr sx_make_multiply_cc(unsigned int vlen = 1);
sx_multiply_ff_sptr sx_make_multiply_ff(unsigned int vlen = 1);
sx_multiply_ii_sptr sx_make_multiply_ii(unsigned int vlen = 1);
sx_multiply_ss_sptr sx_make_multiply_ss(unsigned int vlen = 1);
