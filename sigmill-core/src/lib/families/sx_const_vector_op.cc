/*
 * Combines vector items with a constant vector, element by element, in a double loop over items
 * and elements. The length of the constant sets the item size in both signatures, and work derives
 * its inner loop bound back from that size, so the two agree for the block's whole life. The
 * operation is a template argument turned into a tag type, which selects the combine overload.
 * Named factories forward to one factory template, which alone creates the blocks.
 */
#include "sx_const_vector_op.h"

#include <generated_ops.h>
#include <sx_sptr_magic.h>
#include <vector_item_size.h>

#include <type_traits>

namespace {

typedef sx_const_vector_operation op_t;

// Declared without a general body on purpose: a type and operation pair that lacks a
// specialization below fails to build instead of getting a wrong name.
template <typename T, op_t OP> const char* block_name();
template <> const char* block_name<sx_complex, op_t::add>()
{
    return "add_const_vcc";
}
template <> const char* block_name<float, op_t::add>()
{
    return "add_const_vff";
}
template <> const char* block_name<int32_t, op_t::add>()
{
    return "add_const_vii";
}
template <> const char* block_name<int16_t, op_t::add>()
{
    return "add_const_vss";
}
template <> const char* block_name<sx_complex, op_t::multiply>()
{
    return "multiply_const_vcc";
}
template <> const char* block_name<float, op_t::multiply>()
{
    return "multiply_const_vff";
}
template <> const char* block_name<int32_t, op_t::multiply>()
{
    return "multiply_const_vii";
}
template <> const char* block_name<int16_t, op_t::multiply>()
{
    return "multiply_const_vss";
}

// Integers wrap (computed unsigned); complex products follow Annex G.
template <typename T> inline T combine(T a, T b, std::integral_constant<op_t, op_t::add>)
{
    return sigmill::detail::wrap_add(a, b);
}
template <typename T> inline T combine(T a, T b, std::integral_constant<op_t, op_t::multiply>)
{
    return sigmill::detail::wrap_mul(a, b);
}

} // namespace

// The constructor is private and this function is the class's friend, hence the plain new here;
// std::make_shared could not reach it. The cast turns the fetched pointer back into the concrete
// block type.
template <typename T, op_t OP>
std::shared_ptr<sx_const_vector_op<T, OP>> sx_make_const_vector_op(const std::vector<T>& k)
{
    return std::dynamic_pointer_cast<sx_const_vector_op<T, OP>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_const_vector_op<T, OP>(k)));
}

// Three float constants make items of 3 * 4 = 12 bytes. The base is built before d_k, so an empty
// k is refused by the size computation before the vector is copied.
template <typename T, op_t OP>
sx_const_vector_op<T, OP>::sx_const_vector_op(const std::vector<T>& k)
    : sx_sync_block(
          block_name<T, OP>(),
          sx_make_io_signature(1, 1,
                               sigmill::detail::vector_item_size(
                                   sizeof(T), static_cast<int>(k.size()), block_name<T, OP>())),
          sx_make_io_signature(1, 1,
                               sigmill::detail::vector_item_size(
                                   sizeof(T), static_cast<int>(k.size()), block_name<T, OP>()))),
      d_k(k)
{
}

template <typename T, op_t OP> sx_const_vector_op<T, OP>::~sx_const_vector_op() = default;

template <typename T, op_t OP>
int sx_const_vector_op<T, OP>::work(int noutput_items, std::vector<const void*>& input_items,
                                    std::vector<void*>& output_items)
{
    // Item bytes over element bytes gives the vector length, 12 / 4 = 3 for three floats. It
    // equals d_k.size(), which keeps k[j] in range below.
    const size_t vlen = static_cast<size_t>(output_signature()->sizeof_stream_item(0)) / sizeof(T);
    const T* in = static_cast<const T*>(input_items[0]);
    T* out = static_cast<T*>(output_items[0]);
    const T* k = d_k.data();

    // The constant restarts with each item: k = {1, 2} added to {10, 20}, {30, 40} gives {11, 22},
    // {31, 42}.
    for (int i = 0; i < noutput_items; i++) {
        // The empty tag object carries OP in its type, so the overload is settled at compile time
        // and the loop has no branch on the operation.
        for (size_t j = 0; j < vlen; j++)
            out[j] = combine(in[j], k[j], std::integral_constant<op_t, OP>());
        in += vlen;
        out += vlen;
    }
    return noutput_items;
}

// Both the class and its factory template are instantiated, since both are defined in this source
// and only declared in the header.
#define SX_CONST_VECTOR_OP_MEMBER(T, OP, name)                                                     \
    template class sx_const_vector_op<T, OP>;                                                      \
    template std::shared_ptr<sx_const_vector_op<T, OP>> sx_make_const_vector_op<T, OP>(            \
        const std::vector<T>&);                                                                    \
    sx_##name##_sptr sx_make_##name(const std::vector<T>& k)                                       \
    {                                                                                              \
        return sx_make_const_vector_op<T, OP>(k);                                                  \
    }

SX_CONST_VECTOR_OP_MEMBER(sx_complex, op_t::add, add_const_vcc)
SX_CONST_VECTOR_OP_MEMBER(float, op_t::add, add_const_vff)
SX_CONST_VECTOR_OP_MEMBER(int32_t, op_t::add, add_const_vii)
SX_CONST_VECTOR_OP_MEMBER(int16_t, op_t::add, add_const_vss)
SX_CONST_VECTOR_OP_MEMBER(sx_complex, op_t::multiply, multiply_const_vcc)
SX_CONST_VECTOR_OP_MEMBER(float, op_t::multiply, multiply_const_vff)
SX_CONST_VECTOR_OP_MEMBER(int32_t, op_t::multiply, multiply_const_vii)
SX_CONST_VECTOR_OP_MEMBER(int16_t, op_t::multiply, multiply_const_vss)
