/*
 * Gives the constant-operand block template its bitwise-and form for unsigned 8-bit and signed
 * 16-bit and 32-bit integers. Input and output share one item type, and each factory takes the
 * mask k as its sole argument.
 */
#pragma once
// Blocks that mask every item of an integer stream with a constant.

#include <sx_const_op.h>

template <typename T> using sx_and_const = sx_const_op<T, T, sx_const_operation::bit_and>;

typedef sx_and_const<uint8_t> sx_and_const_bb;
typedef sx_and_const<int16_t> sx_and_const_ss;
typedef sx_and_const<int32_t> sx_and_const_ii;

typedef std::shared_ptr<sx_and_const_bb> sx_and_const_bb_sptr;
typedef std::shared_ptr<sx_and_const_ss> sx_and_const_ss_sptr;
typedef std::shared_ptr<sx_and_const_ii> sx_and_const_ii_sptr;

sx_and_const_bb_sptr sx_make_and_const_bb(unsigned char k);
sx_and_const_ss_sptr sx_make_and_const_ss(short k);
sx_and_const_ii_sptr sx_make_and_const_ii(int k);
