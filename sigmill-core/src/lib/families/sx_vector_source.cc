/*
 * Plays a stored list into a stream, with d_position carrying the place reached from one work call
 * to the next. A repeating source wraps around the list and fills the whole request, while the
 * other kind may return a short count and then reports the end. List length and requests are both
 * whole multiples of vlen, so the position stays on an item boundary. The macro at the end
 * instantiates the templates for the supported item types.
 */
#include "sx_vector_source.h"

#include <sx_sptr_magic.h>
#include <vector_item_size.h>

#include <algorithm>
#include <stdexcept>

namespace {
template <typename T> const char* block_name();
template <> const char* block_name<unsigned char>()
{
    return "vector_source_b";
}
template <> const char* block_name<short>()
{
    return "vector_source_s";
}
template <> const char* block_name<int>()
{
    return "vector_source_i";
}
template <> const char* block_name<float>()
{
    return "vector_source_f";
}
template <> const char* block_name<sx_complex>()
{
    return "vector_source_c";
}
} // namespace

template <typename T>
std::shared_ptr<sx_vector_source<T>> sx_make_vector_source(const std::vector<T>& data, bool repeat,
                                                           int vlen)
{
    return std::dynamic_pointer_cast<sx_vector_source<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_vector_source<T>(data, repeat, vlen)));
}

template <typename T>
sx_vector_source<T>::sx_vector_source(const std::vector<T>& data, bool repeat, int vlen)
    : sx_sync_block(block_name<T>(), sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(
                        1, 1, sigmill::detail::vector_item_size(sizeof(T), vlen, block_name<T>()))),
      d_data(data), d_repeat(repeat), d_position(0), d_vlen(vlen)
{
    // A vlen below 1 has already been refused while the base class was built, so the divisor is at
    // least 1 here. Empty data passes, since 0 is a multiple of any vlen.
    if (d_data.size() % static_cast<size_t>(d_vlen) != 0)
        throw std::invalid_argument("data length must be a multiple of vlen");
}

template <typename T>
int sx_vector_source<T>::work(int noutput_items, std::vector<const void*>&,
                              std::vector<void*>& output_items)
{
    T* out = static_cast<T*>(output_items[0]);
    const size_t n = d_data.size();
    const size_t wanted = static_cast<size_t>(noutput_items) * static_cast<size_t>(d_vlen);

    if (d_repeat) {
        // With an empty list each run would be 0 long and the loop below would never end.
        if (n == 0)
            return SX_WORK_FINISHED;
        // Runs of the list from the position, wrapping as often as needed.
        size_t p = d_position;
        size_t left = wanted;
        // With n = 3, p = 2 and 5 values wanted, the runs are 1, 3 and 1 long, and p ends at 1.
        while (left > 0) {
            const size_t run = std::min(left, n - p);
            out = std::copy_n(d_data.begin() + static_cast<std::ptrdiff_t>(p), run, out);
            left -= run;
            p += run;
            if (p >= n)
                p = 0;
        }
        d_position = p;
        return noutput_items;
    }

    // Also true at once for an empty list.
    if (d_position >= n)
        return SX_WORK_FINISHED;
    // With 10 values, vlen 2, position 6 and 5 items requested, m is min(10, 4) = 4, so 2 items go
    // out and the next call finishes.
    const size_t m = std::min(wanted, n - d_position);
    std::copy_n(d_data.begin() + static_cast<std::ptrdiff_t>(d_position), m, out);
    d_position += m;
    // Exact division, as m is the smaller of two multiples of vlen.
    return static_cast<int>(m / static_cast<size_t>(d_vlen));
}

#define SX_VECTOR_SOURCE_MEMBER(T, suffix)                                                         \
    template class sx_vector_source<T>;                                                            \
    template std::shared_ptr<sx_vector_source<T>> sx_make_vector_source<T>(const std::vector<T>&,  \
                                                                           bool, int);             \
    sx_vector_source_##suffix##_sptr sx_make_vector_source_##suffix(const std::vector<T>& data,    \
                                                                    bool repeat, int vlen)         \
    {                                                                                              \
        return sx_make_vector_source<T>(data, repeat, vlen);                                       \
    }

SX_VECTOR_SOURCE_MEMBER(unsigned char, b)
SX_VECTOR_SOURCE_MEMBER(short, s)
SX_VECTOR_SOURCE_MEMBER(int, i)
SX_VECTOR_SOURCE_MEMBER(float, f)
SX_VECTOR_SOURCE_MEMBER(sx_complex, c)
