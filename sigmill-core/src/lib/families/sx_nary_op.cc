/*
 * Folds any number of input streams into one, value by value and from the first input to the last.
 * Float and complex products start from a copy of the first input and multiply the others in with
 * vector kernels; the remaining combinations use plain loops over fold, or over unary when a
 * single input is connected. The output buffer itself holds the intermediate results, so no
 * scratch memory is needed. Which path applies is partly fixed at compile time by kernel_backed
 * and partly decided by the number of inputs in each call.
 */
#include "sx_add.h"
#include "sx_bitwise.h"
#include "sx_sub_divide.h"

#include <kernel_alignment.h>
#include <tessel.h>
#include <vector_item_size.h>

#include <cstring>
#include <string>

using namespace sigmill::detail;

namespace {

typedef sx_nary_operation op_t;

// The complex and float products go through the vector kernels.
template <typename T, op_t OP> constexpr bool kernel_backed = OP == op_t::multiply && !wraps<T>;

// Kernel-backed members carry an extra sx_ prefix, so the float product is named differently from
// the integer ones.
template <typename T, op_t OP> std::string nary_name()
{
    // Indexed by the enumerator's value, so the order here must follow that of sx_nary_operation;
    // inserting an enumerator there shifts the names unless this table changes too.
    static const char* const ops[] = {"add_", "multiply_", "sub_", "divide_",
                                      "and_", "or_",       "xor_", "not_"};
    return std::string(kernel_backed<T, OP> ? "sx_" : "") + ops[int(OP)] + type_letter<T>() +
           type_letter<T>();
}

// acc is the left operand, which matters for sub and divide. The last branch takes whatever is not
// listed above it. bit_not also compiles into that branch, but its signature admits one input, so
// work does not get here with it.
template <op_t OP, typename T> inline T fold(T acc, T x)
{
    if constexpr (OP == op_t::add)
        return wrap_add(acc, x);
    else if constexpr (OP == op_t::multiply)
        return wrap_mul(acc, x);
    else if constexpr (OP == op_t::sub)
        return wrap_sub(acc, x);
    else if constexpr (OP == op_t::divide)
        return wrap_div(acc, x);
    else if constexpr (OP == op_t::bit_and)
        return static_cast<T>(acc & x);
    else if constexpr (OP == op_t::bit_or)
        return static_cast<T>(acc | x);
    else
        return static_cast<T>(acc ^ x);
}

// The one-input form.
template <op_t OP, typename T> inline T unary(T x)
{
    // A lone input is negated for sub and inverted for divide, as if it followed the neutral 0 or
    // 1. For add, multiply, and, or and xor it passes through unchanged.
    if constexpr (OP == op_t::sub)
        return wrap_neg(x);
    else if constexpr (OP == op_t::divide)
        return reciprocal(x);
    else if constexpr (OP == op_t::bit_not)
        return static_cast<T>(~x);
    else
        return x;
}

// Multiplies in place: out is both the first factor and the destination, so it must hold valid
// values before the call.
template <typename T>
inline void kernel_multiply(T* out, const T* b, unsigned int n, bool unaligned)
{
    if constexpr (std::is_same<T, sx_complex>::value)
        (unaligned ? tessel_32fc_x2_multiply_32fc_u : tessel_32fc_x2_multiply_32fc_a)(out, out, b,
                                                                                      n);
    else
        (unaligned ? tessel_32f_x2_multiply_32f_u : tessel_32f_x2_multiply_32f_a)(out, out, b, n);
}

} // namespace

// Complement is limited to one input because it has no second operand; the other operations accept
// an unbounded number. An item is vlen values of T, on the input and output side alike.
template <typename T, op_t OP>
sx_nary_op<T, OP>::sx_nary_op(unsigned int vlen)
    : sx_sync_block(
          nary_name<T, OP>(),
          sx_make_io_signature(1, OP == op_t::bit_not ? 1 : SX_IO_UNBOUNDED,
                               vector_item_size(sizeof(T), int(vlen), nary_name<T, OP>())),
          sx_make_io_signature(1, 1, vector_item_size(sizeof(T), int(vlen), nary_name<T, OP>()))),
      d_vlen(vlen)
{
    if constexpr (kernel_backed<T, OP>)
        request_kernel_alignment(*this, sizeof(T));
}

template <typename T, op_t OP> sx_nary_op<T, OP>::~sx_nary_op() = default;

template <typename T, op_t OP>
int sx_nary_op<T, OP>::work(int noutput_items, std::vector<const void*>& input_items,
                            std::vector<void*>& output_items)
{
    // Guards the unsigned conversion below, where a negative count would become a huge one.
    if (noutput_items <= 0)
        return noutput_items;
    // Items are flattened into values, since an operation never mixes the elements of a vector: 10
    // items with a vlen of 3 are 30 independent values.
    const unsigned int n = static_cast<unsigned int>(noutput_items) * d_vlen;
    const size_t k = input_items.size();
    const T* in0 = static_cast<const T*>(input_items[0]);
    T* out = static_cast<T*>(output_items[0]);

    if constexpr (kernel_backed<T, OP>) {
        // Seeds the output for the in-place kernels. Inputs 2, 3, 4 leave 2 here, then 6, then 24.
        // With one input the copy is already the result.
        std::memcpy(out, in0, size_t(n) * sizeof(T));
        const bool unaligned = is_unaligned();
        for (size_t j = 1; j < k; j++)
            kernel_multiply(out, static_cast<const T*>(input_items[j]), n, unaligned);
    } else if (k == 1) {
        for (unsigned int e = 0; e < n; e++)
            out[e] = unary<OP>(in0[e]);
    } else {
        // Input by input over the whole output: each value still sees its
        // inputs in order, and the loops vectorise.
        const T* in1 = static_cast<const T*>(input_items[1]);
        // The first pass takes two inputs at once, which spares a separate copy of in0 into the
        // output.
        for (unsigned int e = 0; e < n; e++)
            out[e] = fold<OP>(in0[e], in1[e]);
        // Later inputs are folded onto the partial result, left to right: for sub, 10, 3, 2 gives
        // 7 and then 5; for divide, 24, 3, 2 gives 8 and then 4.
        for (size_t j = 2; j < k; j++) {
            const T* in = static_cast<const T*>(input_items[j]);
            for (unsigned int e = 0; e < n; e++)
                out[e] = fold<OP>(out[e], in[e]);
        }
    }
    return noutput_items;
}

// OP is the bare enumerator name, because the macro itself adds op_t:: in front of it.
#define SX_NARY_MEMBER(T, OP, name)                                                                \
    template class sx_nary_op<T, op_t::OP>;                                                        \
    sx_##name##_sptr sx_make_##name(unsigned int vlen)                                             \
    {                                                                                              \
        return make_generated<sx_##name>(vlen);                                                    \
    }
// The factories for bitwise members take no argument and fix vlen at 1, so their items are single
// integers.
#define SX_BITWISE_MEMBER(T, OP, name)                                                             \
    template class sx_nary_op<T, op_t::OP>;                                                        \
    sx_##name##_sptr sx_make_##name()                                                              \
    {                                                                                              \
        return make_generated<sx_##name>(1u);                                                      \
    }

SX_NARY_MEMBER(sx_complex, add, add_cc)
SX_NARY_MEMBER(int32_t, add, add_ii)
SX_NARY_MEMBER(int16_t, add, add_ss)
SX_NARY_MEMBER(sx_complex, multiply, multiply_cc)
SX_NARY_MEMBER(float, multiply, multiply_ff)
SX_NARY_MEMBER(int32_t, multiply, multiply_ii)
SX_NARY_MEMBER(int16_t, multiply, multiply_ss)
SX_NARY_MEMBER(sx_complex, sub, sub_cc)
SX_NARY_MEMBER(float, sub, sub_ff)
SX_NARY_MEMBER(int32_t, sub, sub_ii)
SX_NARY_MEMBER(int16_t, sub, sub_ss)
SX_NARY_MEMBER(sx_complex, divide, divide_cc)
SX_NARY_MEMBER(float, divide, divide_ff)
SX_NARY_MEMBER(int32_t, divide, divide_ii)
SX_NARY_MEMBER(int16_t, divide, divide_ss)
SX_BITWISE_MEMBER(uint8_t, bit_and, and_bb)
SX_BITWISE_MEMBER(uint8_t, bit_or, or_bb)
SX_BITWISE_MEMBER(uint8_t, bit_xor, xor_bb)
SX_BITWISE_MEMBER(int16_t, bit_and, and_ss)
SX_BITWISE_MEMBER(int16_t, bit_or, or_ss)
SX_BITWISE_MEMBER(int16_t, bit_xor, xor_ss)
SX_BITWISE_MEMBER(int32_t, bit_and, and_ii)
SX_BITWISE_MEMBER(int32_t, bit_or, or_ii)
SX_BITWISE_MEMBER(int32_t, bit_xor, xor_ii)
SX_BITWISE_MEMBER(uint8_t, bit_not, not_bb)
SX_BITWISE_MEMBER(int16_t, bit_not, not_ss)
SX_BITWISE_MEMBER(int32_t, bit_not, not_ii)
