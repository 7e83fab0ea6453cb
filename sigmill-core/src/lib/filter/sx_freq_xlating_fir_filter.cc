/*
 * Shifts a band to 0 Hz, filters it and decimates it without mixing each input item first: the
 * shift is folded into the taps, and one rotation per output then makes up for the windows
 * starting at different times. The constructor validates its arguments, creates an empty kernel
 * and fills it through build_composite_fir. After that, new values wait in pending slots until
 * work takes them, rebuilds kernel and rotator step, and leaves filtering to the following call.
 */
#include <fir_kernel_kinds.h>
#include <sx_freq_xlating_fir_filter.h>
#include <sx_sptr_magic.h>

#include <cmath>

template <class X, class Z>
std::shared_ptr<sx_freq_xlating_fir_filter<X, Z>>
sx_make_freq_xlating_fir_filter(int decimation, const std::vector<Z>& taps, double center_freq,
                                double sampling_freq)
{
    // fetch_initial_sptr hands back a pointer of a more general type, hence the cast. The
    // constructor is protected, so this befriended factory is the way to create a block.
    return std::dynamic_pointer_cast<sx_freq_xlating_fir_filter<X, Z>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_freq_xlating_fir_filter<X, Z>(decimation, taps, center_freq, sampling_freq)));
}

namespace {

template <class X, class Z> std::string xlating_name()
{
    // The output type is fixed at sx_complex even for real input and real taps, because the
    // exponential makes the composite taps complex.
    return sx_fir_kinds::block_name<X, sx_complex, Z>("freq_xlating_fir_filter_");
}

// Runs inside the base-class initialiser, so bad arguments throw before the base, the members or
// the kernel exist.
template <class X, class Z>
unsigned checked_arguments(int decimation, const std::vector<Z>& taps, double sampling_freq)
{
    // Built locally because the base's name() cannot be used until the base is constructed.
    const std::string name = xlating_name<X, Z>();
    const unsigned d = sx_fir_kinds::checked_decimation(name, decimation);
    sx_fir_kinds::require_taps(name, taps);
    // 0 would make every composite tap after the first non-finite.
    if (sampling_freq == 0 || !std::isfinite(sampling_freq))
        throw std::invalid_argument(name + ": sampling frequency must be finite and not 0");
    return d;
}

inline sx_complex times(const sx_complex& h, const sx_complex& e)
{
    return h * e;
}
// A real tap needs two multiplications instead of a full complex product: 0.5 times (0, 1) gives
// (0, 0.5).
inline sx_complex times(float h, const sx_complex& e)
{
    return sx_complex(h * e.real(), h * e.imag());
}

} // namespace

template <class X, class Z>
sx_freq_xlating_fir_filter<X, Z>::sx_freq_xlating_fir_filter(int decimation,
                                                             const std::vector<Z>& taps,
                                                             double center_freq,
                                                             double sampling_freq)
    : sx_sync_decimator(xlating_name<X, Z>(), sx_make_io_signature(1, 1, sizeof(X)),
                        sx_make_io_signature(1, 1, sizeof(sx_complex)),
                        checked_arguments<X, Z>(decimation, taps, sampling_freq)),
      d_proto_taps(taps), d_composite_fir(nullptr), d_center_freq(center_freq),
      d_sampling_freq(sampling_freq)
{
    // Starts without taps; build_composite_fir below supplies them.
    d_composite_fir =
        sx_fir_kinds::make_kernel<X, sx_complex, sx_complex>(std::vector<sx_complex>());
    set_history(static_cast<unsigned>(d_proto_taps.size()));
    // The destructor does not run for an object whose constructor throws, so the kernel is freed
    // here. The virtual call resolves to this class's version during construction, so a subclass
    // override is not used yet.
    try {
        build_composite_fir();
    } catch (...) {
        delete d_composite_fir;
        throw;
    }
}

template <class X, class Z> sx_freq_xlating_fir_filter<X, Z>::~sx_freq_xlating_fir_filter()
{
    delete d_composite_fir;
}

template <class X, class Z>
void sx_freq_xlating_fir_filter<X, Z>::set_taps(const std::vector<Z>& taps)
{
    // Checked on the caller's thread, so the exception reaches the caller and an earlier pending
    // vector stays as it was.
    sx_fir_kinds::require_taps(name(), taps);
    d_pending_taps.set(taps);
}

template <class X, class Z> void sx_freq_xlating_fir_filter<X, Z>::build_composite_fir()
{
    // Radians per input item, worked out in double and narrowed once: 1000 Hz at 8000 Hz gives
    // about 0.7854.
    const float w = static_cast<float>((6.283185307179586 * d_center_freq) / d_sampling_freq);
    const size_t n = d_proto_taps.size();
    // Reversed for the kernel, whose last tap weighs the oldest item: c_0
    // then multiplies the first item of the window.
    std::vector<sx_complex> reversed(n);
    for (size_t i = 0; i < n; i++) {
        // Taken from i directly rather than by repeated multiplication, so rounding does not build
        // up along the taps. With w = 0.7854 and n = 4, tap 2 is turned by 1.5708, about a factor
        // of j, and lands in reversed[1].
        const float theta = static_cast<float>(i) * w;
        reversed[n - 1 - i] = times(d_proto_taps[i], sx_complex(std::cos(theta), std::sin(theta)));
    }
    d_composite_fir->set_taps(reversed);
    // The composite taps restart at angle 0 in each window, while successive windows start D items
    // apart; the rotator supplies that missing D * w per output. With D = 2 and w = 0.7854 each
    // output turns a further quarter circle.
    const float step = static_cast<float>(decimation()) * w;
    d_r.set_phase_incr(sx_complex(std::cos(step), std::sin(step)));
}

template <class X, class Z>
int sx_freq_xlating_fir_filter<X, Z>::work(int noutput_items, std::vector<const void*>& input_items,
                                           std::vector<void*>& output_items)
{
    // Both slots are emptied before the test; calling take inside the || would skip the second
    // whenever the first had news.
    const bool new_taps = d_pending_taps.take(d_proto_taps);
    const bool new_freq = d_pending_center_freq.take(d_center_freq);
    if (new_taps || new_freq) {
        // The history must follow the tap count before any window of the new length is read, so
        // this call filters nothing. A change of frequency alone takes the same path with an
        // unchanged history.
        set_history(static_cast<unsigned>(d_proto_taps.size()));
        build_composite_fir();
        return 0;
    }
    if (noutput_items <= 0)
        return noutput_items;
    const X* in = static_cast<const X*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const unsigned long n = static_cast<unsigned long>(noutput_items);
    // The whole range through the kernel in one call, then rotated in place.
    d_composite_fir->filterNdec(out, in, n, decimation());
    // The rotator keeps its phase between calls, so it must advance exactly once per output and in
    // order.
    for (unsigned long k = 0; k < n; k++)
        out[k] = d_r.rotate(out[k]);
    return noutput_items;
}

// Each member: the class, its generic factory and its named factory.
#define SX_FREQ_XLATING_FIR_FILTER_MEMBER(SUFFIX, X, Z)                                            \
    template class sx_freq_xlating_fir_filter<X, Z>;                                               \
    template std::shared_ptr<sx_freq_xlating_fir_filter<X, Z>>                                     \
    sx_make_freq_xlating_fir_filter<X, Z>(int, const std::vector<Z>&, double, double);             \
    sx_freq_xlating_fir_filter_##SUFFIX##_sptr sx_make_freq_xlating_fir_filter_##SUFFIX(           \
        int decimation, const std::vector<Z>& taps, double center_freq, double sampling_freq)      \
    {                                                                                              \
        return sx_make_freq_xlating_fir_filter<X, Z>(decimation, taps, center_freq,                \
                                                     sampling_freq);                               \
    }

// The template bodies live in this source file, so other sources can link only the combinations
// instantiated here.
SX_FREQ_XLATING_FIR_FILTER_MEMBER(ccc, sx_complex, sx_complex)
SX_FREQ_XLATING_FIR_FILTER_MEMBER(scc, short, sx_complex)
SX_FREQ_XLATING_FIR_FILTER_MEMBER(fcc, float, sx_complex)
SX_FREQ_XLATING_FIR_FILTER_MEMBER(fcf, float, float)
SX_FREQ_XLATING_FIR_FILTER_MEMBER(ccf, sx_complex, float)
SX_FREQ_XLATING_FIR_FILTER_MEMBER(scf, short, float)
