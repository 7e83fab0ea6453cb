/*
 * Declares subtract and divide blocks for complex, float, 32-bit and 16-bit integer items, with a
 * factory for each whose vlen defaults to 1, so a call without arguments works on single values.
 */
#pragma once
// N-ary subtract and divide blocks over vector items.

#include <sx_nary_op.h>

// The aliases come first because the factories' return types build on them.
SX_NARY_ALIAS(sx_complex, sub, sub_cc)
SX_NARY_ALIAS(float, sub, sub_ff)
SX_NARY_ALIAS(int32_t, sub, sub_ii)
SX_NARY_ALIAS(int16_t, sub, sub_ss)
SX_NARY_ALIAS(sx_complex, divide, divide_cc)
SX_NARY_ALIAS(float, divide, divide_ff)
SX_NARY_ALIAS(int32_t, divide, divide_ii)
SX_NARY_ALIAS(int16_t, divide, divide_ss)

sx_sub_cc_sptr sx_make_sub_cc(unsigned int vlen = 1);
sx_sub_ff_sptr sx_make_sub_ff(unsigned int vlen = 1);
sx_sub_ii_sptr sx_make_sub_ii(unsigned int vlen = 1);
sx_sub_ss_sptr sx_make_sub_ss(unsigned int vlen = 1);
sx_divide_cc_sptr sx_make_divide_cc(unsigned int vlen = 1);
sx_divide_ff_sptr sx_make_divide_ff(unsigned int vlen = 1);
sx_divide_ii_sptr sx_make_divide_ii(unsigned int vlen = 1);
sx_divide_ss_sptr sx_make_divide_ss(unsigned int vlen = 1);
