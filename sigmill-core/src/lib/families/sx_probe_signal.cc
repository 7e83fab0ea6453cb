/*
 * Sinks that remember the newest item of a stream, so that another thread can read it while the
 * graph runs. work overwrites d_level with the last item of each non-empty call and skips the
 * earlier ones; last_sample and last_vector return a copy. d_mutex guards d_level on both sides,
 * in the scalar and the vector form alike.
 */
#include "sx_probe_signal.h"

#include <vector_item_size.h>

#include <algorithm>
#include <string>

using namespace sigmill::detail;

// d_level is value-initialised, so a read before any item has arrived gives zero and not an
// indeterminate value.
template <typename T>
sx_probe_signal<T>::sx_probe_signal()
    : sx_sync_block(std::string("probe_signal_") + type_letter<T>(),
                    sx_make_io_signature(1, 1, sizeof(T)), sx_make_io_signature(0, 0, 0)),
      d_level()
{
}

template <typename T> sx_probe_signal<T>::~sx_probe_signal() = default;

template <typename T>
int sx_probe_signal<T>::work(int noutput_items, std::vector<const void*>& input_items,
                             std::vector<void*>&)
{
    // An empty call has no last item, and the index would be -1; the stored level then stays as it
    // was.
    if (noutput_items > 0) {
        const T* in = static_cast<const T*>(input_items[0]);
        std::lock_guard<std::mutex> lock(d_mutex);
        d_level = in[noutput_items - 1];
    }
    return noutput_items;
}

template <typename T> T sx_probe_signal<T>::last_sample() const
{
    // The return value is copied before the guard is destroyed, so the read completes under the
    // lock.
    std::lock_guard<std::mutex> lock(d_mutex);
    return d_level;
}

// d_level gets its full length here, filled with zeros; work relies on that, since it copies into
// the existing elements and never resizes.
template <typename T>
sx_probe_signal_v<T>::sx_probe_signal_v(unsigned int vlen)
    : sx_sync_block(
          std::string("probe_signal_v") + type_letter<T>(),
          sx_make_io_signature(1, 1, vector_item_size(sizeof(T), int(vlen), "sx_probe_signal_v")),
          sx_make_io_signature(0, 0, 0)),
      d_level(vlen), d_vlen(vlen)
{
}

template <typename T> sx_probe_signal_v<T>::~sx_probe_signal_v() = default;

template <typename T>
int sx_probe_signal_v<T>::work(int noutput_items, std::vector<const void*>& input_items,
                               std::vector<void*>&)
{
    if (noutput_items > 0) {
        // Start of the last vector: 4 items of 3 values give an offset of 3 * 3 = 9, so values 9
        // to 11 are kept. The count is widened to size_t before the multiplication so the product
        // is not formed in int.
        const T* last = static_cast<const T*>(input_items[0]) + size_t(noutput_items - 1) * d_vlen;
        std::lock_guard<std::mutex> lock(d_mutex);
        // The lock spans the whole copy, so a reader cannot get a mix of two vectors.
        std::copy(last, last + d_vlen, d_level.begin());
    }
    return noutput_items;
}

template <typename T> std::vector<T> sx_probe_signal_v<T>::last_vector() const
{
    // Returns an independent vector, which later work calls do not alter.
    std::lock_guard<std::mutex> lock(d_mutex);
    return d_level;
}

// Instantiates the scalar and vector classes together with their factories; the letter is pasted
// into the type and function names, so it has to match the typedefs for T.
#define SX_PROBE_MEMBER(T, letter)                                                                 \
    template class sx_probe_signal<T>;                                                             \
    template class sx_probe_signal_v<T>;                                                           \
    sx_probe_signal_##letter##_sptr sx_make_probe_signal_##letter()                                \
    {                                                                                              \
        return make_generated<sx_probe_signal_##letter>();                                         \
    }                                                                                              \
    sx_probe_signal_v##letter##_sptr sx_make_probe_signal_v##letter(unsigned int vlen)             \
    {                                                                                              \
        return make_generated<sx_probe_signal_v##letter>(vlen);                                    \
    }

SX_PROBE_MEMBER(uint8_t, b)
SX_PROBE_MEMBER(sx_complex, c)
SX_PROBE_MEMBER(float, f)
SX_PROBE_MEMBER(int32_t, i)
SX_PROBE_MEMBER(int16_t, s)
