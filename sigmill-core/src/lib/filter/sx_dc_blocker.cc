/*
 * Removes the constant part of a stream by subtracting a smoothed copy from a delayed one. Each
 * item passes through two or four chained moving averages, and the first of them also supplies the
 * delayed item, since its delay line already holds the recent input. The averages and the ring
 * keep their state between work calls, so a stream may be cut into calls of any size, but its
 * items must arrive in order.
 */
#include <fir_kernel_kinds.h>
#include <sx_dc_blocker.h>
#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {

template <class T> std::string dc_blocker_name()
{
    return std::string("dc_blocker_") + sx_fir_kinds::letter<T>() + sx_fir_kinds::letter<T>();
}

// A length below 1 would need a delay line of a negative number of items.
int checked_length(const std::string& who, int D)
{
    if (D < 1)
        throw std::invalid_argument(who + ": length must be at least 1");
    return D;
}

} // namespace

// d_length is declared before d_line and so is initialised first: a length below 1 throws before D
// - 1 is turned into a size.
template <class T>
moving_averager<T>::moving_averager(int D)
    : d_length(checked_length("moving_averager", D)), d_line(size_t(D - 1), T(0))
{
}

template <class T> std::shared_ptr<sx_dc_blocker<T>> sx_make_dc_blocker(int D, bool long_form)
{
    return std::dynamic_pointer_cast<sx_dc_blocker<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_dc_blocker<T>(D, long_form)));
}

template <class T>
sx_dc_blocker<T>::sx_dc_blocker(int D, bool long_form)
    : sx_sync_block(dc_blocker_name<T>(), sx_make_io_signature(1, 1, sizeof(T)),
                    sx_make_io_signature(1, 1, sizeof(T))),
      d_length(checked_length(dc_blocker_name<T>(), D)), d_long_form(long_form), d_ma_0(nullptr),
      d_ma_1(nullptr), d_ma_2(nullptr), d_ma_3(nullptr)
{
    try {
        d_ma_0 = new moving_averager<T>(D);
        d_ma_1 = new moving_averager<T>(D);
        if (long_form) {
            d_ma_2 = new moving_averager<T>(D);
            d_ma_3 = new moving_averager<T>(D);
            d_delay_line.assign(size_t(D - 1), T(0));
        }
    } catch (...) {
        delete d_ma_0;
        delete d_ma_1;
        delete d_ma_2;
        throw;
    }
}

template <class T> sx_dc_blocker<T>::~sx_dc_blocker()
{
    // In the short form the last two pointers are null, and deleting null does nothing.
    delete d_ma_0;
    delete d_ma_1;
    delete d_ma_2;
    delete d_ma_3;
}

template <class T>
int sx_dc_blocker<T>::work(int noutput_items, std::vector<const void*>& input_items,
                           std::vector<void*>& output_items)
{
    const T* in = static_cast<const T*>(input_items[0]);
    T* out = static_cast<T*>(output_items[0]);
    if (d_long_form) {
        for (int i = 0; i < noutput_items; i++) {
            // The filter calls come first because delayed_value() then refers to the item just fed
            // in; read earlier, it would lag by one item.
            const T y = d_ma_3->filter(d_ma_2->filter(d_ma_1->filter(d_ma_0->filter(in[i]))));
            // The first averager's delayed value, delayed once more by D - 1.
            T delayed = d_ma_0->delayed_value();
            // The swap stores the new value in the oldest slot and takes out what was put there D
            // - 1 items ago. With D = 3 the two delays of 2 add up to 4. With D = 1 the ring is
            // empty and must not be indexed.
            if (!d_delay_line.empty()) {
                std::swap(delayed, d_delay_line[d_delay_pos]);
                if (++d_delay_pos == d_delay_line.size())
                    d_delay_pos = 0;
            }
            out[i] = delayed - y;
        }
    } else {
        for (int i = 0; i < noutput_items; i++) {
            // For D = 2 and inputs 4, 4, 4, the first average gives 2, 4, 4 and the second 1, 3,
            // 4; the delayed input is 0, 4, 4, so the outputs are -1, 1, 0 and the constant is
            // gone once the averages have filled.
            const T y = d_ma_1->filter(d_ma_0->filter(in[i]));
            out[i] = d_ma_0->delayed_value() - y;
        }
    }
    return noutput_items;
}

// Instantiates the templates for one item type and defines the plain factory whose name ends in
// SUFFIX.
#define SX_DC_BLOCKER_MEMBER(SUFFIX, T)                                                            \
    template class moving_averager<T>;                                                             \
    template class sx_dc_blocker<T>;                                                               \
    template std::shared_ptr<sx_dc_blocker<T>> sx_make_dc_blocker<T>(int, bool);                   \
    sx_dc_blocker_##SUFFIX##_sptr sx_make_dc_blocker_##SUFFIX(int D, bool long_form)               \
    {                                                                                              \
        return sx_make_dc_blocker<T>(D, long_form);                                                \
    }

SX_DC_BLOCKER_MEMBER(ff, float)
SX_DC_BLOCKER_MEMBER(cc, sx_complex)
