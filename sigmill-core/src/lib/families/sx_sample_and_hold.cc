/*
 * Copies data items to the output while the control byte is non-zero and repeats the last one
 * taken elsewhere. work loads the held bytes from d_data, runs through the call's items and stores
 * them back, so the output does not depend on how the stream is split into calls. The macro at the
 * end instantiates the template for four item types and defines their factories.
 */
#include "sx_sample_and_hold.h"

#include <cstring>
#include <string>

using namespace sigmill::detail;

// The empty d_data() initialiser is what gives the zero start; without it a built-in T would be
// indeterminate.
template <typename T>
sx_sample_and_hold<T>::sx_sample_and_hold()
    : sx_sync_block(std::string("sample_and_hold_") + type_letter<T>() + type_letter<T>(),
                    sx_make_io_signature2(2, 2, sizeof(T), 1),
                    sx_make_io_signature(1, 1, sizeof(T))),
      d_data()
{
}

template <typename T> sx_sample_and_hold<T>::~sx_sample_and_hold() = default;

template <typename T>
int sx_sample_and_hold<T>::work(int noutput_items, std::vector<const void*>& input_items,
                                std::vector<void*>& output_items)
{
    const T* data = static_cast<const T*>(input_items[0]);
    const uint8_t* ctrl = static_cast<const uint8_t*>(input_items[1]);
    T* out = static_cast<T*>(output_items[0]);
    // Float items move as their bytes, so a NaN keeps its payload.
    uint8_t held[sizeof(T)];
    std::memcpy(held, &d_data, sizeof(T));
    for (int i = 0; i < noutput_items; i++) {
        // Updating before the output copy lets a newly taken item appear in its own position: from
        // a held 0, data 5, 6, 7 with control 0, 1, 0 gives 0, 6, 6.
        if (ctrl[i])
            std::memcpy(held, data + i, sizeof(T));
        std::memcpy(out + i, held, sizeof(T));
    }
    std::memcpy(&d_data, held, sizeof(T));
    return noutput_items;
}

#define SX_SAMPLE_AND_HOLD_MEMBER(T, name)                                                         \
    template class sx_sample_and_hold<T>;                                                          \
    sx_##name##_sptr sx_make_##name()                                                              \
    {                                                                                              \
        return make_generated<sx_##name>();                                                        \
    }

SX_SAMPLE_AND_HOLD_MEMBER(uint8_t, sample_and_hold_bb)
SX_SAMPLE_AND_HOLD_MEMBER(float, sample_and_hold_ff)
SX_SAMPLE_AND_HOLD_MEMBER(int32_t, sample_and_hold_ii)
SX_SAMPLE_AND_HOLD_MEMBER(int16_t, sample_and_hold_ss)
