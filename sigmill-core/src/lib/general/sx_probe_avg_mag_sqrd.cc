/*
 * Averages the power of a complex or float stream and publishes the level and a threshold decision
 * through atomics. work keeps its running average in a plain member and copies it out once per
 * call, so readers see values from call ends and not from single items. The threshold is held as
 * linear power and converted to and from decibels at the interface.
 */
#include "sx_probe_avg_mag_sqrd.h"

#include <sx_sptr_magic.h>

#include <cmath>

namespace {
// Left undefined here, so a combination without a specialisation below, such as float with output,
// does not compile.
template <typename T, bool WithOutput> struct probe_traits;
template <> struct probe_traits<sx_complex, true> {
    static const char* name() { return "probe_avg_mag_sqrd_cf"; }
};
template <> struct probe_traits<sx_complex, false> {
    static const char* name() { return "probe_avg_mag_sqrd_c"; }
};
template <> struct probe_traits<float, false> {
    static const char* name() { return "probe_avg_mag_sqrd_f"; }
};

// |v|^2 in single precision, the imaginary square first.
inline float mag_sqrd(const sx_complex& v)
{
    const float im2 = v.imag() * v.imag();
    const float re2 = v.real() * v.real();
    return im2 + re2;
}
inline float mag_sqrd(float v)
{
    return v * v;
}
} // namespace

template <typename T, bool WithOutput>
std::shared_ptr<sx_probe_avg_mag_sqrd<T, WithOutput>>
sx_make_probe_avg_mag_sqrd(double threshold_db, double alpha)
{
    return std::dynamic_pointer_cast<sx_probe_avg_mag_sqrd<T, WithOutput>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_probe_avg_mag_sqrd<T, WithOutput>(threshold_db, alpha)));
}

// The comma expression checks alpha before d_alpha is built from it, so a refused value ends the
// construction.
template <typename T, bool WithOutput>
sx_probe_avg_mag_sqrd<T, WithOutput>::sx_probe_avg_mag_sqrd(double threshold_db, double alpha)
    : sx_sync_block(probe_traits<T, WithOutput>::name(), sx_make_io_signature(1, 1, sizeof(T)),
                    WithOutput ? sx_make_io_signature(1, 1, sizeof(float))
                               : sx_make_io_signature(0, 0, 0)),
      d_threshold(0.0), d_alpha((sigmill::detail::alpha_pair::check(alpha), alpha)), d_avg(0.0),
      d_unmuted(false), d_level(0.0)
{
    set_threshold(threshold_db);
}

template <typename T, bool WithOutput>
double sx_probe_avg_mag_sqrd<T, WithOutput>::threshold() const
{
    // The inverse of set_threshold: a stored 100 reads back as 20 dB.
    return 10.0 * std::log10(d_threshold.load(std::memory_order_acquire));
}

template <typename T, bool WithOutput>
void sx_probe_avg_mag_sqrd<T, WithOutput>::set_alpha(double alpha)
{
    d_alpha.set_checked(alpha);
}

template <typename T, bool WithOutput>
void sx_probe_avg_mag_sqrd<T, WithOutput>::set_threshold(double decibels)
{
    // For example, -30 dB is stored as 0.001. The decision in above_threshold() changes only when
    // a later work call compares again.
    d_threshold.store(std::pow(10.0, decibels / 10.0), std::memory_order_release);
}

template <typename T, bool WithOutput>
int sx_probe_avg_mag_sqrd<T, WithOutput>::work(int noutput_items,
                                               std::vector<const void*>& input_items,
                                               std::vector<void*>& output_items)
{
    const T* in = static_cast<const T*>(input_items[0]);
    float* out = WithOutput ? static_cast<float*>(output_items[0]) : nullptr;
    // Fetched once, so both weights come from the same alpha for the whole call.
    const sigmill::detail::alpha_pair::value a = d_alpha.get();

    double avg = d_avg;
    for (int i = 0; i < noutput_items; i++) {
        // Written before the update: with alpha 0.5 and a starting average of 0, inputs 2 and 0
        // give outputs 0 and 2, and the average ends at 1.
        if (WithOutput)
            out[i] = static_cast<float>(avg);
        const double x = mag_sqrd(in[i]);
        avg = a.alpha * x + a.one_minus_alpha * avg;
    }
    d_avg = avg;

    d_level.store(avg, std::memory_order_release);
    // An average equal to the threshold counts as above. Level and decision are two separate
    // stores, so a reader between them can see the new level with the previous decision.
    d_unmuted.store(avg >= d_threshold.load(std::memory_order_acquire), std::memory_order_release);
    return noutput_items;
}

// The member definitions are in this source file, so other translation units can link only against
// the instantiations made here.
template class sx_probe_avg_mag_sqrd<sx_complex, true>;
template class sx_probe_avg_mag_sqrd<sx_complex, false>;
template class sx_probe_avg_mag_sqrd<float, false>;

sx_probe_avg_mag_sqrd_cf_sptr sx_make_probe_avg_mag_sqrd_cf(double threshold_db, double alpha)
{
    return sx_make_probe_avg_mag_sqrd<sx_complex, true>(threshold_db, alpha);
}

sx_probe_avg_mag_sqrd_c_sptr sx_make_probe_avg_mag_sqrd_c(double threshold_db, double alpha)
{
    return sx_make_probe_avg_mag_sqrd<sx_complex, false>(threshold_db, alpha);
}

sx_probe_avg_mag_sqrd_f_sptr sx_make_probe_avg_mag_sqrd_f(double threshold_db, double alpha)
{
    return sx_make_probe_avg_mag_sqrd<float, false>(threshold_db, alpha);
}
