#include "sx_moving_average.h"

#include <sx_sptr_magic.h>

#include <algorithm>
#include <stdexcept>

namespace {
template <typename T> const char* moving_average_name();
template <> const char* moving_average_name<sx_complex>()
{
    return "moving_average_cc";
}

void check_length(int length)
{
    if (length < 1)
        throw std::invalid_argument("sx_moving_average: length must be at least 1");
}
} // namespace

template <typename T>
std::shared_ptr<sx_moving_average<T>> sx_make_moving_average(int length, T scale, int max_per_call)
{
    return std::dynamic_pointer_cast<sx_moving_average<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_moving_average<T>(length, scale, max_per_call)));
}

template <typename T>
sx_moving_average<T>::sx_moving_average(int length, T scale, int max_per_call)
    : sx_sync_block(moving_average_name<T>(), sx_make_io_signature(1, 1, sizeof(T)),
                    sx_make_io_signature(1, 1, sizeof(T))),
      d_length(length), d_scale(scale), d_max_iter(max_per_call), d_new_length(length),
      d_new_scale(scale), d_updated(false)
{
    check_length(length);
    if (max_per_call < 1)
        throw std::invalid_argument("sx_moving_average: max_per_call must be at least 1");
    set_history(static_cast<unsigned>(length));
}

template <typename T> sx_moving_average<T>::~sx_moving_average() = default;

template <typename T> void sx_moving_average<T>::set_length_and_scale(int length, T scale)
{
    check_length(length);
    boost::lock_guard<boost::mutex> guard(d_mutex);
    d_new_length = length;
    d_new_scale = scale;
    d_updated = true;
}

template <typename T>
int sx_moving_average<T>::work(int noutput_items, std::vector<const void*>& input_items,
                               std::vector<void*>& output_items)
{
    {
        boost::lock_guard<boost::mutex> guard(d_mutex);
        if (d_updated) {
            d_length = d_new_length;
            d_scale = d_new_scale;
            d_updated = false;
            set_history(static_cast<unsigned>(d_length));
            return 0;
        }
    }

    const T* in = static_cast<const T*>(input_items[0]);
    T* out = static_cast<T*>(output_items[0]);
    const int n = std::min(noutput_items, d_max_iter);
    if (n <= 0)
        return 0;

    // Each part is summed in the item's own precision.
    T sum = T();
    for (int i = 0; i < d_length - 1; i++)
        sum += in[i];
    for (int i = 0; i < n; i++) {
        sum += in[i + d_length - 1];
        // The complex product of std::complex<float> follows Annex G.
        out[i] = sum * d_scale;
        sum -= in[i];
    }
    return n;
}

template class sx_moving_average<sx_complex>;

sx_moving_average_cc_sptr sx_make_moving_average_cc(int length, sx_complex scale, int max_per_call)
{
    return sx_make_moving_average<sx_complex>(length, scale, max_per_call);
}
