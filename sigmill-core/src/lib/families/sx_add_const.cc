/*
 * Adds a constant to each item of one input stream and writes the sums to one output stream, one
 * output per input. The factory builds the block through the shared-pointer helper, the
 * constructor fixes both item sizes and stores the constant, and work then reads that constant
 * without keeping anything between calls. The macro at the end instantiates the templates for two
 * type pairs and defines their plain-named factories.
 */
#include "sx_add_const.h"

#include <sx_sptr_magic.h>

namespace {
// Has no general body, so a type pair without a specialization below cannot be built by accident
// with a wrong name.
template <typename IN_T, typename OUT_T> const char* block_name();
template <> const char* block_name<sx_complex, sx_complex>()
{
    return "add_const_cc";
}
template <> const char* block_name<int16_t, float>()
{
    return "add_const_sf";
}
} // namespace

template <typename IN_T, typename OUT_T>
std::shared_ptr<sx_add_const<IN_T, OUT_T>> sx_make_add_const(OUT_T k)
{
    // The helper takes over the raw pointer and returns it under a base type, hence the cast back
    // down.
    return std::dynamic_pointer_cast<sx_add_const<IN_T, OUT_T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_add_const<IN_T, OUT_T>(k)));
}

template <typename IN_T, typename OUT_T>
sx_add_const<IN_T, OUT_T>::sx_add_const(OUT_T k)
    : sx_sync_block(block_name<IN_T, OUT_T>(),
                    sx_make_io_signature(1, 1, static_cast<int>(sizeof(IN_T))),
                    sx_make_io_signature(1, 1, static_cast<int>(sizeof(OUT_T)))),
      d_k(k)
{
}

template <typename IN_T, typename OUT_T> sx_add_const<IN_T, OUT_T>::~sx_add_const() = default;

template <typename IN_T, typename OUT_T>
int sx_add_const<IN_T, OUT_T>::work(int noutput_items, std::vector<const void*>& input_items,
                                    std::vector<void*>& output_items)
{
    const IN_T* in = static_cast<const IN_T*>(input_items[0]);
    OUT_T* out = static_cast<OUT_T*>(output_items[0]);
    // A local copy cannot be changed by the writes through out.
    const OUT_T k = d_k;

    // Groups of eight, then the rest one by one; every item is the same one
    // addition either way.
    int i = 0;
    // With 19 items this loop runs at i = 0 and 8, and the loop below handles 16, 17 and 18.
    for (; i + 8 <= noutput_items; i += 8) {
        // The conversion comes before the addition, so a 16-bit 32767 plus 1.0f gives 32768.0f and
        // does not wrap.
        out[i + 0] = static_cast<OUT_T>(in[i + 0]) + k;
        out[i + 1] = static_cast<OUT_T>(in[i + 1]) + k;
        out[i + 2] = static_cast<OUT_T>(in[i + 2]) + k;
        out[i + 3] = static_cast<OUT_T>(in[i + 3]) + k;
        out[i + 4] = static_cast<OUT_T>(in[i + 4]) + k;
        out[i + 5] = static_cast<OUT_T>(in[i + 5]) + k;
        out[i + 6] = static_cast<OUT_T>(in[i + 6]) + k;
        out[i + 7] = static_cast<OUT_T>(in[i + 7]) + k;
    }
    for (; i < noutput_items; i++)
        out[i] = static_cast<OUT_T>(in[i]) + k;
    return noutput_items;
}

#define SX_ADD_CONST_MEMBER(IN_T, OUT_T, name)                                                     \
    template class sx_add_const<IN_T, OUT_T>;                                                      \
    template std::shared_ptr<sx_add_const<IN_T, OUT_T>> sx_make_add_const<IN_T, OUT_T>(OUT_T);     \
    sx_##name##_sptr sx_make_##name(OUT_T k)                                                       \
    {                                                                                              \
        return sx_make_add_const<IN_T, OUT_T>(k);                                                  \
    }

SX_ADD_CONST_MEMBER(sx_complex, sx_complex, add_const_cc)
SX_ADD_CONST_MEMBER(int16_t, float, add_const_sf)
