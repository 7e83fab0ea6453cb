/*
 * Finds the largest value across the vectors of all inputs, one result per item, and outputs
 * either its position or the value itself as ARG selects. The constructor limits the vector length
 * and check_topology the number of inputs; work relies on both limits when it narrows positions to
 * 16 bits. Nothing carries over from one item to the next.
 */
#include "sx_argmax.h"

#include <vector_item_size.h>

#include <stdexcept>
#include <string>

using namespace sigmill::detail;

namespace {

// Argmax names end in s for their 16-bit outputs; max names repeat the input letter because the
// value keeps its type.
template <typename T, bool ARG> std::string search_name()
{
    return std::string(ARG ? "argmax_" : "max_") + type_letter<T>() +
           (ARG ? 's' : type_letter<T>());
}

// Returns its argument so that the check can sit inside the base class initializer, ahead of the
// cast to int and the size computation; a check in the constructor body would come too late. A
// vlen of 32768 passes because its last index is 32767, the int16_t maximum.
template <typename T, bool ARG> unsigned int checked_vlen(unsigned int vlen)
{
    if (ARG && vlen > sx_max_search<T, ARG>::max_index_count)
        throw std::invalid_argument(search_name<T, ARG>() + ": vlen above 32768");
    return vlen;
}

} // namespace

template <typename T, bool ARG>
sx_max_search<T, ARG>::sx_max_search(unsigned int vlen)
    : sx_sync_block(
          search_name<T, ARG>(),
          sx_make_io_signature(
              1, SX_IO_UNBOUNDED,
              vector_item_size(sizeof(T), int(checked_vlen<T, ARG>(vlen)), search_name<T, ARG>())),
          ARG ? sx_make_io_signature(2, 2, sizeof(int16_t))
              : sx_make_io_signature(1, 1, sizeof(T))),
      d_vlen(vlen)
{
}

template <typename T, bool ARG> sx_max_search<T, ARG>::~sx_max_search() = default;

template <typename T, bool ARG> bool sx_max_search<T, ARG>::check_topology(int ninputs, int)
{
    return !ARG || ninputs <= int(max_index_count);
}

template <typename T, bool ARG>
int sx_max_search<T, ARG>::work(int noutput_items, std::vector<const void*>& input_items,
                                std::vector<void*>& output_items)
{
    const size_t ninputs = input_items.size();
    for (int i = 0; i < noutput_items; i++) {
        // Widened before multiplying, so the element offset is not computed in int.
        const size_t base = size_t(i) * d_vlen;
        T best = static_cast<const T*>(input_items[0])[base];
        unsigned int best_j = 0, best_k = 0;
        // Loop order and the strict comparison settle ties. With inputs {1, 7} and {7, 2}, the 7
        // of input 1 at index 0 is met first and the later 7 of input 0 does not replace it,
        // giving index 0 and input 1.
        for (unsigned int j = 0; j < d_vlen; j++) {
            for (size_t k = 0; k < ninputs; k++) {
                const T v = static_cast<const T*>(input_items[k])[base + j];
                if (v > best) {
                    best = v;
                    best_j = j;
                    best_k = static_cast<unsigned int>(k);
                }
            }
        }
        if constexpr (ARG) {
            static_cast<int16_t*>(output_items[0])[i] = static_cast<int16_t>(best_j);
            static_cast<int16_t*>(output_items[1])[i] = static_cast<int16_t>(best_k);
        } else {
            static_cast<T*>(output_items[0])[i] = best;
        }
    }
    return noutput_items;
}

// The factory goes through make_generated because that function is the friend allowed to call the
// private constructor.
#define SX_MAX_SEARCH_MEMBER(T, ARG, name)                                                         \
    template class sx_max_search<T, ARG>;                                                          \
    sx_##name##_sptr sx_make_##name(unsigned int vlen)                                             \
    {                                                                                              \
        return make_generated<sx_##name>(vlen);                                                    \
    }

SX_MAX_SEARCH_MEMBER(float, true, argmax_fs)
SX_MAX_SEARCH_MEMBER(int32_t, true, argmax_is)
SX_MAX_SEARCH_MEMBER(int16_t, true, argmax_ss)
SX_MAX_SEARCH_MEMBER(float, false, max_ff)
SX_MAX_SEARCH_MEMBER(int32_t, false, max_ii)
SX_MAX_SEARCH_MEMBER(int16_t, false, max_ss)
