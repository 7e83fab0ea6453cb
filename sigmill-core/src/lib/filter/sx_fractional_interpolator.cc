#include <sx_fractional_interpolator.h>
#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <climits>
#include <cmath>
#include <stdexcept>

namespace {

template <class T> const char* block_name();
template <> const char* block_name<float>()
{
    return "fractional_interpolator_ff";
}
template <> const char* block_name<sx_complex>()
{
    return "fractional_interpolator_cc";
}

// A ratio of 0 or less would never advance through the input, or step back;
// an infinite one leads to no position at all. Written so that NaN is
// refused too.
void check_interp_ratio(float interp_ratio)
{
    if (!(interp_ratio > 0))
        throw std::out_of_range("interpolation ratio must be > 0");
    if (std::isinf(interp_ratio))
        throw std::out_of_range("interpolation ratio must be finite");
}

} // namespace

template <class T>
sx_fractional_interpolator<T>::sx_fractional_interpolator(float phase_shift, float interp_ratio)
    : sx_block(block_name<T>(), sx_make_io_signature(1, 1, sizeof(T)),
               sx_make_io_signature(1, 1, sizeof(T))),
      d_mu(phase_shift), d_mu_inc(interp_ratio)
{
    // Checked before the interpolator exists, so a refusal leaves nothing
    // behind.
    check_interp_ratio(interp_ratio);
    if (!(phase_shift >= 0 && phase_shift <= 1))
        throw std::out_of_range("phase shift ratio must be > 0 and < 1");
    d_interp.reset(new interpolator_type());
    set_relative_rate(1.0 / interp_ratio);
}

template <class T> sx_fractional_interpolator<T>::~sx_fractional_interpolator() {}

template <class T>
void sx_fractional_interpolator<T>::forecast(int noutput_items,
                                             std::vector<int>& ninput_items_required)
{
    float need = std::ceil(static_cast<float>(noutput_items) * interp_ratio() +
                           static_cast<float>(d_interp->ntaps()));
    // Saturates rather than overflow for huge ratios: such a need can never
    // be met, which the executor reports.
    int n = need >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(need);
    for (int& r : ninput_items_required)
        r = n;
}

template <class T> void sx_fractional_interpolator<T>::set_interp_ratio(float interp_ratio)
{
    check_interp_ratio(interp_ratio);
    d_mu_inc.store(interp_ratio, std::memory_order_relaxed);
}

template <class T>
int sx_fractional_interpolator<T>::general_work(int noutput_items, std::vector<int>& ninput_items,
                                                std::vector<const void*>& input_items,
                                                std::vector<void*>& output_items)
{
    const T* in = static_cast<const T*>(input_items[0]);
    T* out = static_cast<T*>(output_items[0]);
    // One ratio for the whole call. It may have been raised since the
    // forecast, so every output also checks that its window is readable.
    const float mu_inc = interp_ratio();
    const int ntaps = static_cast<int>(d_interp->ntaps());

    int ii = 0; // whole input items passed so far
    int oo = 0;
    for (; oo < noutput_items && ii + ntaps <= ninput_items[0]; oo++) {
        out[oo] = d_interp->interpolate(&in[ii], d_mu);
        float s = d_mu + mu_inc;
        double f = std::floor(static_cast<double>(s));
        ii += static_cast<int>(f);
        d_mu = static_cast<float>(s - f);
    }
    consume_each(ii);
    return oo;
}

template class sx_fractional_interpolator<float>;
template class sx_fractional_interpolator<sx_complex>;

namespace {

template <class T>
std::shared_ptr<sx_fractional_interpolator<T>> make_block(float phase_shift, float interp_ratio)
{
    return std::static_pointer_cast<sx_fractional_interpolator<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_fractional_interpolator<T>(phase_shift, interp_ratio)));
}

} // namespace

sx_fractional_interpolator_ff_sptr sx_make_fractional_interpolator_ff(float phase_shift,
                                                                      float interp_ratio)
{
    return make_block<float>(phase_shift, interp_ratio);
}

sx_fractional_interpolator_cc_sptr sx_make_fractional_interpolator_cc(float phase_shift,
                                                                      float interp_ratio)
{
    return make_block<sx_complex>(phase_shift, interp_ratio);
}
