/*
 * Combines a stream with one constant, either in a generic item loop or through the vector
 * kernels. The generic class picks its operation at compile time through apply and keeps its
 * constant for life, whereas the kernel class takes up a newly set constant at the start of a work
 * call. Both write one output item per input item. The template bodies live here, so the explicit
 * instantiations and the factory functions are what callers link against.
 */
#include "sx_add_const.h"
#include "sx_and_const.h"
#include "sx_multiply_const.h"

#include <kernel_alignment.h>
#include <tessel.h>
#include <vector_item_size.h>

#include <string>

using namespace sigmill::detail;

namespace {

typedef sx_const_operation op_t;

// The input letter comes before the output letter. Whatever is neither add nor multiply gets the
// and_const_ prefix, so a new enumerator needs its own branch both here and in apply.
template <typename IN_T, typename OUT_T, op_t OP> std::string const_op_name()
{
    const char* op = OP == op_t::add        ? "add_const_"
                     : OP == op_t::multiply ? "multiply_const_"
                                            : "and_const_";
    return std::string(op) + type_letter<IN_T>() + type_letter<OUT_T>();
}

// Both operands already have the output type, so the result is formed at that width: for int16_t,
// 32767 + 1 wraps to -32768.
template <op_t OP, typename T> inline T apply(T a, T k)
{
    if constexpr (OP == op_t::add)
        return wrap_add(a, k);
    else if constexpr (OP == op_t::multiply)
        return wrap_mul(a, k);
    else
        return static_cast<T>(a & k);
}

} // namespace

template <typename IN_T, typename OUT_T, op_t OP>
sx_const_op<IN_T, OUT_T, OP>::sx_const_op(OUT_T k)
    : sx_sync_block(const_op_name<IN_T, OUT_T, OP>(),
                    sx_make_io_signature(1, 1, static_cast<int>(sizeof(IN_T))),
                    sx_make_io_signature(1, 1, static_cast<int>(sizeof(OUT_T)))),
      d_k(k)
{
}

template <typename IN_T, typename OUT_T, op_t OP>
sx_const_op<IN_T, OUT_T, OP>::~sx_const_op() = default;

template <typename IN_T, typename OUT_T, op_t OP>
int sx_const_op<IN_T, OUT_T, OP>::work(int noutput_items, std::vector<const void*>& input_items,
                                       std::vector<void*>& output_items)
{
    const IN_T* in = static_cast<const IN_T*>(input_items[0]);
    OUT_T* out = static_cast<OUT_T*>(output_items[0]);
    // The local copy lets the lambda capture the value itself; naming d_k inside it would capture
    // this instead.
    const OUT_T k = d_k;
    // Converting before the operation matters when the types differ: an int16_t item of 32767 plus
    // a float k of 0.5 gives 32767.5, with no wrap at 16 bits.
    by_eight(noutput_items, [=](int i) { out[i] = apply<OP>(static_cast<OUT_T>(in[i]), k); });
    return noutput_items;
}

void sxi_add_const_ss(short* output, const short* input, int n, short k)
{
    by_eight(n, [=](int i) { output[i] = wrap_add(input[i], k); });
}

template <typename T>
sx_multiply_const_kernel<T>::sx_multiply_const_kernel(T k, unsigned int vlen)
    : sx_sync_block(
          std::string("sx_multiply_const_") + type_letter<T>() + type_letter<T>(),
          sx_make_io_signature(1, 1, vector_item_size(sizeof(T), int(vlen), "sx_multiply_const")),
          sx_make_io_signature(1, 1, vector_item_size(sizeof(T), int(vlen), "sx_multiply_const"))),
      d_pending(k), d_k(k), d_vlen(vlen)
{
    request_kernel_alignment(*this, sizeof(T));
}

template <typename T> sx_multiply_const_kernel<T>::~sx_multiply_const_kernel() = default;

template <typename T>
int sx_multiply_const_kernel<T>::work(int noutput_items, std::vector<const void*>& input_items,
                                      std::vector<void*>& output_items)
{
    // Has to precede the kernel call: it brings a constant given to set_k into d_k. With nothing
    // new, d_k keeps its last value, at first the constructor's k.
    d_pending.take(d_k);
    // The kernels count values, not items: 100 items with a vlen of 4 give n = 400. A complex
    // number counts as one value.
    const unsigned int n = static_cast<unsigned int>(noutput_items) * d_vlen;
    const T* in = static_cast<const T*>(input_items[0]);
    T* out = static_cast<T*>(output_items[0]);
    // The _u or _a kernel is chosen anew in each call, because the _a form relies on aligned
    // buffers.
    if constexpr (std::is_same<T, sx_complex>::value)
        (is_unaligned() ? tessel_32fc_s32fc_multiply_32fc_u
                        : tessel_32fc_s32fc_multiply_32fc_a)(out, in, d_k, n);
    else
        (is_unaligned() ? tessel_32f_s32f_multiply_32f_u : tessel_32f_s32f_multiply_32f_a)(out, in,
                                                                                           d_k, n);
    return noutput_items;
}

template class sx_multiply_const_kernel<sx_complex>;
template class sx_multiply_const_kernel<float>;

sx_multiply_const_cc_sptr sx_make_multiply_const_cc(sx_complex k, unsigned int vlen)
{
    return make_generated<sx_multiply_const_cc>(k, vlen);
}

sx_multiply_const_ff_sptr sx_make_multiply_const_ff(float k, unsigned int vlen)
{
    return make_generated<sx_multiply_const_ff>(k, vlen);
}

// K_T is the type callers pass and OUT_T the type the block stores. A type and operation
// combination without a line below has no instantiation to link with.
#define SX_CONST_OP_MEMBER(IN_T, OUT_T, OP, name, K_T)                                             \
    template class sx_const_op<IN_T, OUT_T, OP>;                                                   \
    sx_##name##_sptr sx_make_##name(K_T k)                                                         \
    {                                                                                              \
        return make_generated<sx_##name>(static_cast<OUT_T>(k));                                   \
    }

SX_CONST_OP_MEMBER(sx_complex, sx_complex, op_t::add, add_const_cc, sx_complex)
SX_CONST_OP_MEMBER(int16_t, float, op_t::add, add_const_sf, float)
SX_CONST_OP_MEMBER(float, float, op_t::add, add_const_ff, float)
SX_CONST_OP_MEMBER(int32_t, int32_t, op_t::add, add_const_ii, int)
SX_CONST_OP_MEMBER(int16_t, int16_t, op_t::add, add_const_ss, short)
SX_CONST_OP_MEMBER(int32_t, int32_t, op_t::multiply, multiply_const_ii, int)
SX_CONST_OP_MEMBER(int16_t, int16_t, op_t::multiply, multiply_const_ss, short)
SX_CONST_OP_MEMBER(uint8_t, uint8_t, op_t::bit_and, and_const_bb, unsigned char)
SX_CONST_OP_MEMBER(int16_t, int16_t, op_t::bit_and, and_const_ss, short)
SX_CONST_OP_MEMBER(int32_t, int32_t, op_t::bit_and, and_const_ii, int)
