/*
 * Slides a window over the input by adding the newest item to a running sum and subtracting the
 * oldest, so the cost per output does not grow with the window. The block's history equals the
 * window length, which puts the length - 1 earlier items in front of the new ones. A changed
 * length therefore has to update the history before any item is computed with it.
 */
#include "sx_moving_average.h"

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace sigmill::detail;

namespace {
void check_length(int length)
{
    if (length < 1)
        throw std::invalid_argument("sx_moving_average: length must be at least 1");
}
} // namespace

template <typename T>
sx_moving_average<T>::sx_moving_average(int length, T scale, int max_per_call)
    : sx_sync_block(std::string("moving_average_") + type_letter<T>() + type_letter<T>(),
                    sx_make_io_signature(1, 1, sizeof(T)), sx_make_io_signature(1, 1, sizeof(T))),
      d_length(length), d_scale(scale), d_max_iter(max_per_call), d_pending({length, scale})
{
    check_length(length);
    if (max_per_call < 1)
        throw std::invalid_argument("sx_moving_average: max_per_call must be at least 1");
    set_history(static_cast<unsigned>(length));
}

template <typename T> sx_moving_average<T>::~sx_moving_average() = default;

// The check runs in the caller's thread before anything is handed over, so a refused length leaves
// the block as it was.
template <typename T> void sx_moving_average<T>::set_length_and_scale(int length, T scale)
{
    check_length(length);
    d_pending.set({length, scale});
}

template <typename T>
int sx_moving_average<T>::work(int noutput_items, std::vector<const void*>& input_items,
                               std::vector<void*>& output_items)
{
    std::pair<int, T> update;
    // This call's input was laid out for the old history, and a longer window could read past its
    // end. Returning 0 lets the next call start with matching input.
    if (d_pending.take(update)) {
        d_length = update.first;
        d_scale = update.second;
        set_history(static_cast<unsigned>(d_length));
        return 0;
    }

    const T* in = static_cast<const T*>(input_items[0]);
    T* out = static_cast<T*>(output_items[0]);
    // The cap also limits rounding drift in float sums, because each call rebuilds its sum from
    // the items.
    const int n = std::min(noutput_items, d_max_iter);
    if (n <= 0)
        return 0;

    // Each part is summed in the item's own precision; complex products
    // follow Annex G.
    T sum = T();
    // Primes the sum with all of the first window but its newest item; for a length of 1 it adds
    // nothing.
    for (int i = 0; i < d_length - 1; i++)
        sum = wrap_add(sum, in[i]);
    // With length 3, scale 2 and input 1, 2, 3, 4, the sum starts at 3, becomes 6 (output 12),
    // drops to 5, then becomes 9 (output 18).
    for (int i = 0; i < n; i++) {
        sum = wrap_add(sum, in[i + d_length - 1]);
        out[i] = wrap_mul(sum, d_scale);
        sum = wrap_sub(sum, in[i]);
    }
    return n;
}

#define SX_MOVING_AVERAGE_MEMBER(T, name)                                                          \
    template class sx_moving_average<T>;                                                           \
    sx_##name##_sptr sx_make_##name(int length, T scale, int max_per_call)                         \
    {                                                                                              \
        return make_generated<sx_##name>(length, scale, max_per_call);                             \
    }

SX_MOVING_AVERAGE_MEMBER(sx_complex, moving_average_cc)
SX_MOVING_AVERAGE_MEMBER(float, moving_average_ff)
SX_MOVING_AVERAGE_MEMBER(int32_t, moving_average_ii)
SX_MOVING_AVERAGE_MEMBER(int16_t, moving_average_ss)
