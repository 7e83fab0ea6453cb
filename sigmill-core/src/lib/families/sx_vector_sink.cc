/*
 * Collects a stream in memory: work appends the values of its input to a vector, and data hands
 * out a copy of it. The two meet at one mutex, so a reader on another thread can run beside the
 * graph. The template bodies live here and not in the header, so the macro at the end instantiates
 * them for the supported item types and defines the plain factories.
 */
#include "sx_vector_sink.h"

#include <sx_sptr_magic.h>
#include <vector_item_size.h>

namespace {
// Has no general body: an item type without a specialisation here does not build.
template <typename T> const char* block_name();
template <> const char* block_name<unsigned char>()
{
    return "vector_sink_b";
}
template <> const char* block_name<short>()
{
    return "vector_sink_s";
}
template <> const char* block_name<int>()
{
    return "vector_sink_i";
}
template <> const char* block_name<float>()
{
    return "vector_sink_f";
}
template <> const char* block_name<sx_complex>()
{
    return "vector_sink_c";
}
} // namespace

template <typename T> std::shared_ptr<sx_vector_sink<T>> sx_make_vector_sink(int vlen)
{
    return std::dynamic_pointer_cast<sx_vector_sink<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_vector_sink<T>(vlen)));
}

// The item size is worked out before the base class is built: float with vlen 3 gives items of 12
// bytes.
template <typename T>
sx_vector_sink<T>::sx_vector_sink(int vlen)
    : sx_sync_block(block_name<T>(),
                    sx_make_io_signature(
                        1, 1, sigmill::detail::vector_item_size(sizeof(T), vlen, block_name<T>())),
                    sx_make_io_signature(0, 0, 0)),
      d_vlen(vlen)
{
}

template <typename T>
int sx_vector_sink<T>::work(int noutput_items, std::vector<const void*>& input_items,
                            std::vector<void*>&)
{
    const T* in = static_cast<const T*>(input_items[0]);
    // One lock per call: a copy sees every item of a call or none of it.
    std::lock_guard<std::mutex> lock(d_mutex);
    // Counts values, not items: 10 items at vlen 4 append 40 values. Widening first keeps the
    // product out of int arithmetic.
    d_data.insert(d_data.end(), in, in + static_cast<size_t>(noutput_items) * d_vlen);
    return noutput_items;
}

template <typename T> std::vector<T> sx_vector_sink<T>::data() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    // The copy is complete before the lock is released, as locals are destroyed after the return
    // value is made.
    return d_data;
}

#define SX_VECTOR_SINK_MEMBER(T, suffix)                                                           \
    template class sx_vector_sink<T>;                                                              \
    template std::shared_ptr<sx_vector_sink<T>> sx_make_vector_sink<T>(int);                       \
    sx_vector_sink_##suffix##_sptr sx_make_vector_sink_##suffix(int vlen)                          \
    {                                                                                              \
        return sx_make_vector_sink<T>(vlen);                                                       \
    }

SX_VECTOR_SINK_MEMBER(unsigned char, b)
SX_VECTOR_SINK_MEMBER(short, s)
SX_VECTOR_SINK_MEMBER(int, i)
SX_VECTOR_SINK_MEMBER(float, f)
SX_VECTOR_SINK_MEMBER(sx_complex, c)
