/*
 * Fills the output with one memset or one memcpy over the whole call, as the flag from
 * construction decides. No item is looked at individually, so the same body serves each item type
 * and only sizeof(T) differs.
 */
#include "sx_mute.h"

#include <cstring>
#include <string>

using namespace sigmill::detail;

template <typename T>
sx_mute<T>::sx_mute(bool mute)
    : sx_sync_block(std::string("mute_") + type_letter<T>() + type_letter<T>(),
                    sx_make_io_signature(1, 1, sizeof(T)), sx_make_io_signature(1, 1, sizeof(T))),
      d_mute(mute)
{
}

template <typename T> sx_mute<T>::~sx_mute() = default;

template <typename T>
int sx_mute<T>::work(int noutput_items, std::vector<const void*>& input_items,
                     std::vector<void*>& output_items)
{
    // Must come before the size computations: a negative count converted to size_t would turn into
    // an enormous byte count.
    if (noutput_items <= 0)
        return noutput_items;
    if (d_mute) {
        // The count is in bytes: 100 complex items of two 4-byte floats clear 800 bytes.
        std::memset(output_items[0], 0, size_t(noutput_items) * sizeof(T));
    } else {
        // One block copy of the items' bytes: NaN payloads and -0.0 survive,
        // and it is faster than any item loop.
        std::memcpy(output_items[0], input_items[0], size_t(noutput_items) * sizeof(T));
    }
    return noutput_items;
}

// Instantiates the class for one item type and defines the factory that the header declares for
// it.
#define SX_MUTE_MEMBER(T, name)                                                                    \
    template class sx_mute<T>;                                                                     \
    sx_##name##_sptr sx_make_##name(bool mute)                                                     \
    {                                                                                              \
        return make_generated<sx_##name>(mute);                                                    \
    }

SX_MUTE_MEMBER(short, mute_ss)
SX_MUTE_MEMBER(float, mute_ff)
SX_MUTE_MEMBER(sx_complex, mute_cc)
