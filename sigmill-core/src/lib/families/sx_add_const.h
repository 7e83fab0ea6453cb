#pragma once
// Blocks that add a scalar constant to every item of a stream; one class per
// pair of input and output item types.

#include <sx_const_op.h>

template <typename IN_T, typename OUT_T>
using sx_add_const = sx_const_op<IN_T, OUT_T, sx_const_operation::add>;

typedef sx_add_const<sx_complex, sx_complex> sx_add_const_cc;
typedef sx_add_const<int16_t, float> sx_add_const_sf;
typedef sx_add_const<float, float> sx_add_const_ff;
typedef sx_add_const<int32_t, int32_t> sx_add_const_ii;
typedef sx_add_const<int16_t, int16_t> sx_add_const_ss;

typedef std::shared_ptr<sx_add_const_cc> sx_add_const_cc_sptr;
typedef std::shared_ptr<sx_add_const_sf> sx_add_const_sf_sptr;
typedef std::shared_ptr<sx_add_const_ff> sx_add_const_ff_sptr;
typedef std::shared_ptr<sx_add_const_ii> sx_add_const_ii_sptr;
typedef std::shared_ptr<sx_add_const_ss> sx_add_const_ss_sptr;

sx_add_const_cc_sptr sx_make_add_const_cc(sx_complex k);
sx_add_const_sf_sptr sx_make_add_const_sf(float k);
sx_add_const_ff_sptr sx_make_add_const_ff(float k);
sx_add_const_ii_sptr sx_make_add_const_ii(int k);
sx_add_const_ss_sptr sx_make_add_const_ss(short k);

// output[i] = the low 16 bits of input[i] + k for i below n, eight per pass
// while eight remain; n <= 0 writes nothing.
void sxi_add_const_ss(short* output, const short* input, int n, short k);
