#pragma once
// Bitwise and, or, exclusive or (any number of inputs) and not (one input)
// of integer streams; one item is one integer.

#include <sx_nary_op.h>

SX_NARY_ALIAS(uint8_t, bit_and, and_bb)
SX_NARY_ALIAS(uint8_t, bit_or, or_bb)
SX_NARY_ALIAS(uint8_t, bit_xor, xor_bb)
SX_NARY_ALIAS(int16_t, bit_and, and_ss)
SX_NARY_ALIAS(int16_t, bit_or, or_ss)
SX_NARY_ALIAS(int16_t, bit_xor, xor_ss)
SX_NARY_ALIAS(int32_t, bit_and, and_ii)
SX_NARY_ALIAS(int32_t, bit_or, or_ii)
SX_NARY_ALIAS(int32_t, bit_xor, xor_ii)
SX_NARY_ALIAS(uint8_t, bit_not, not_bb)
SX_NARY_ALIAS(int16_t, bit_not, not_ss)
SX_NARY_ALIAS(int32_t, bit_not, not_ii)

sx_and_bb_sptr sx_make_and_bb();
sx_or_bb_sptr sx_make_or_bb();
sx_xor_bb_sptr sx_make_xor_bb();
sx_and_ss_sptr sx_make_and_ss();
sx_or_ss_sptr sx_make_or_ss();
sx_xor_ss_sptr sx_make_xor_ss();
sx_and_ii_sptr sx_make_and_ii();
sx_or_ii_sptr sx_make_or_ii();
sx_xor_ii_sptr sx_make_xor_ii();
sx_not_bb_sptr sx_make_not_bb();
sx_not_ss_sptr sx_make_not_ss();
sx_not_ii_sptr sx_make_not_ii();
