/*
 * Smooths a stream of vectors with one first-order filter per position, each holding its own
 * previous output and all sharing one alpha. set_taps checks a new alpha and parks it in
 * d_pending_alpha; work takes it before it reads an item, so the weight stays the same throughout
 * a call.
 */
#include <sx_single_pole_iir_filter.h>
#include <sx_sptr_magic.h>

#include <fir_kernel_kinds.h>

namespace {

void check_alpha(double alpha)
{
    // The same test as the filter object's, made before anything changes.
    sx_single_pole_weights<double>().set_taps(alpha);
}

} // namespace

template <class T>
std::shared_ptr<sx_single_pole_iir_filter<T>> sx_make_single_pole_iir_filter(double alpha,
                                                                             unsigned int vlen)
{
    return std::dynamic_pointer_cast<sx_single_pole_iir_filter<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_single_pole_iir_filter<T>(alpha, vlen)));
}

template <class T>
sx_single_pole_iir_filter<T>::sx_single_pole_iir_filter(double alpha, unsigned int vlen)
    : sx_sync_block(std::string("single_pole_iir_filter_") + sx_fir_kinds::letter<T>() +
                        sx_fir_kinds::letter<T>(),
                    sx_make_io_signature(1, 1, static_cast<int>(sizeof(T) * vlen)),
                    sx_make_io_signature(1, 1, static_cast<int>(sizeof(T) * vlen))),
      d_vlen(vlen), d_iir(vlen)
{
    // install tests alpha only through the elements of d_iir, so this check holds whatever vlen
    // is.
    check_alpha(alpha);
    install(alpha);
}

template <class T> sx_single_pole_iir_filter<T>::~sx_single_pole_iir_filter() = default;

template <class T> void sx_single_pole_iir_filter<T>::set_taps(double alpha)
{
    // A bad alpha raises in the caller's thread rather than later in work, and an update already
    // waiting stays as it was.
    check_alpha(alpha);
    d_pending_alpha.set(alpha);
}

template <class T> void sx_single_pole_iir_filter<T>::install(double alpha)
{
    // Only the weights change. After an output of 4, a switch to alpha 0.25 with input 0 gives 3,
    // going on from the 4.
    for (auto& f : d_iir)
        f.set_taps(alpha);
}

template <class T>
int sx_single_pole_iir_filter<T>::work(int noutput_items, std::vector<const void*>& input_items,
                                       std::vector<void*>& output_items)
{
    // Left unset on purpose: it is read only when take has filled it.
    double alpha;
    if (d_pending_alpha.take(alpha))
        install(alpha);
    const T* in = static_cast<const T*>(input_items[0]);
    T* out = static_cast<T*>(output_items[0]);
    if (d_vlen == 1) {
        sx_single_pole_iir<T, T, double>& f = d_iir[0];
        for (int i = 0; i < noutput_items; i++)
            out[i] = f.filter(in[i]);
    } else {
        // noutput_items counts vectors, so in and out step once per value: with d_vlen 3, the
        // values go to filters 0, 1, 2, 0, 1, 2.
        for (int i = 0; i < noutput_items; i++)
            for (unsigned int j = 0; j < d_vlen; j++, in++, out++)
                *out = d_iir[j].filter(*in);
    }
    return noutput_items;
}

#define SX_SINGLE_POLE_MEMBER(SUFFIX, T)                                                           \
    template class sx_single_pole_iir_filter<T>;                                                   \
    template std::shared_ptr<sx_single_pole_iir_filter<T>> sx_make_single_pole_iir_filter<T>(      \
        double, unsigned int);                                                                     \
    sx_single_pole_iir_filter_##SUFFIX##_sptr sx_make_single_pole_iir_filter_##SUFFIX(             \
        double alpha, unsigned int vlen)                                                           \
    {                                                                                              \
        return sx_make_single_pole_iir_filter<T>(alpha, vlen);                                     \
    }

// Both compute in double, but the float filter rounds its previous output to float at each step,
// while the complex one keeps it in double.
SX_SINGLE_POLE_MEMBER(ff, float)
SX_SINGLE_POLE_MEMBER(cc, sx_complex)
