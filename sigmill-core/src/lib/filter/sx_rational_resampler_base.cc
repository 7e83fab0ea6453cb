#include <fir_kernel_kinds.h>
#include <polyphase_split.h>
#include <sx_rational_resampler_base.h>
#include <sx_sptr_magic.h>
#include <tap_phases.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>

template <class X, class Y, class Z>
std::shared_ptr<sx_rational_resampler_base<X, Y, Z>>
sx_make_rational_resampler_base(unsigned interpolation, unsigned decimation,
                                const std::vector<Z>& taps)
{
    return std::dynamic_pointer_cast<sx_rational_resampler_base<X, Y, Z>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_rational_resampler_base<X, Y, Z>(interpolation, decimation, taps)));
}

template <class X, class Y, class Z>
sx_rational_resampler_base<X, Y, Z>::sx_rational_resampler_base(unsigned interpolation,
                                                                unsigned decimation,
                                                                const std::vector<Z>& taps)
    : sx_block(sx_fir_kinds::block_name<X, Y, Z>("rational_resampler_base_"),
               sx_make_io_signature(1, 1, sizeof(X)), sx_make_io_signature(1, 1, sizeof(Y))),
      d_taps_per_phase(1), d_interpolation(interpolation), d_decimation(decimation), d_ctr(0)
{
    if (interpolation == 0)
        throw std::out_of_range("interpolation must be > 0");
    if (decimation == 0)
        throw std::out_of_range("decimation must be > 0");
    // Both checks come before make_kernels, so a huge interpolation or an empty tap vector fails
    // without allocating a bank.
    sx_polyphase_check_bank(interpolation, taps.size(), name(), "interpolation");
    sx_fir_kinds::require_taps(name(), taps);
    // Outputs per input item: 3 over 2 gives 1.5, where an integer division would give 1.
    set_relative_rate(static_cast<double>(interpolation) / static_cast<double>(decimation));
    set_output_multiple(1);
    d_firs = sx_fir_kinds::make_kernels<X, Y, Z>(interpolation);
    // A constructor that throws never reaches its destructor, and d_firs holds raw pointers, so
    // the kernels must be freed here.
    try {
        set_taps(taps);
        // Taking the update at once spares the first general_work a call that only installs taps
        // and returns 0.
        d_pending.take(d_install);
        install_taps(d_install);
    } catch (...) {
        sx_fir_kinds::delete_kernels(d_firs);
        throw;
    }
}

template <class X, class Y, class Z>
sx_rational_resampler_base<X, Y, Z>::~sx_rational_resampler_base()
{
    sx_fir_kinds::delete_kernels(d_firs);
}

template <class X, class Y, class Z>
void sx_rational_resampler_base<X, Y, Z>::set_taps(const std::vector<Z>& taps)
{
    // Bad taps raise in the caller's thread, before d_pending changes. With I = 3, 7 taps are
    // padded to 9, two zeros in front, which makes L = 3.
    sx_fir_kinds::require_taps(name(), taps);
    sx_polyphase_check_coefficients(d_interpolation, taps.size(), name(), "interpolation");
    d_pending.set(sx_tap_phases::pad_front(taps, d_interpolation));
}

template <class X, class Y, class Z>
void sx_rational_resampler_base<X, Y, Z>::install_taps(const std::vector<Z>& taps)
{
    sx_polyphase_check_coefficients(d_interpolation, taps.size(), name(), "interpolation");
    d_taps_per_phase = sx_tap_phases::install(d_firs, name(), taps);
}

template <class X, class Y, class Z>
void sx_rational_resampler_base<X, Y, Z>::forecast(int noutput_items,
                                                   std::vector<int>& ninput_items_required)
{
    // Signed 64-bit copies keep (n - 1) D from overflowing and let it go negative when n is 0.
    const int64_t I = d_interpolation, D = d_decimation, L = d_taps_per_phase;
    // The rate-based estimate, in 32-bit arithmetic.
    int estimate =
        static_cast<int>(static_cast<double>(noutput_items + 1) *
                         static_cast<double>(d_decimation) / static_cast<double>(d_interpolation)) +
        static_cast<int>(d_taps_per_phase) - 1;
    // A short filter can bring the estimate to 0: I = 10, D = 1, L = 1, n = 1 gives 0 + 1 - 1.
    if (estimate == 0)
        estimate = 1;
    // What the call reads at most: the window of its last output starts
    // floor((c + (n - 1) D) / I) items on. Without this the estimate falls
    // short when the phase counter is not 0.
    const int64_t last = d_ctr + (static_cast<int64_t>(noutput_items) - 1) * D;
    // With I = 10, D = 1, L = 4, counter 9 and n = 2, last is 10 and 1 + 4 = 5 items are needed,
    // while the estimate is 3. A negative last, from n = 0, asks for L alone.
    const int64_t needed = (last >= 0 ? last / I : 0) + L;
    const int64_t required = std::min<int64_t>(std::max<int64_t>(estimate, needed), INT_MAX);
    std::fill(ninput_items_required.begin(), ninput_items_required.end(),
              static_cast<int>(required));
}

template <class X, class Y, class Z>
int sx_rational_resampler_base<X, Y, Z>::general_work(int noutput_items, std::vector<int>&,
                                                      std::vector<const void*>& input_items,
                                                      std::vector<void*>& output_items)
{
    // forecast worked with the old L, so a longer filter could read past the input at hand.
    // Returning 0 with nothing consumed lets the next call start with the new L; d_ctr is kept.
    if (d_pending.take(d_install)) {
        install_taps(d_install);
        return 0;
    }
    if (noutput_items <= 0)
        return 0;
    const X* in = static_cast<const X*>(input_items[0]);
    Y* out = static_cast<Y*>(output_items[0]);
    const unsigned I = d_interpolation, D = d_decimation;
    sx_fir<X, Y, Z>* const* firs = d_firs.data();
    unsigned ctr = d_ctr;
    int advanced = 0;
    for (int k = 0; k < noutput_items; k++) {
        out[k] = firs[ctr]->filter(&in[advanced]);
        // With I = 3 and D = 2 from counter 0, the phases run 0, 2, 1, 0 and the windows start at
        // items 0, 0, 1, 2: three outputs for every two inputs.
        ctr += D;
        advanced += static_cast<int>(ctr / I);
        ctr %= I;
    }
    // Only the items the window has moved past are consumed; the rest of the last window is read
    // again by the next call. When interpolating, advanced can be 0, and the saved counter alone
    // carries the progress.
    d_ctr = ctr;
    consume_each(advanced);
    return noutput_items;
}

// Each member: the class, its generic factory and its named factory.
#define SX_RATIONAL_RESAMPLER_BASE_MEMBER(SUFFIX, X, Y, Z)                                         \
    template class sx_rational_resampler_base<X, Y, Z>;                                            \
    template std::shared_ptr<sx_rational_resampler_base<X, Y, Z>>                                  \
    sx_make_rational_resampler_base<X, Y, Z>(unsigned, unsigned, const std::vector<Z>&);           \
    sx_rational_resampler_base_##SUFFIX##_sptr sx_make_rational_resampler_base_##SUFFIX(           \
        unsigned interpolation, unsigned decimation, const std::vector<Z>& taps)                   \
    {                                                                                              \
        return sx_make_rational_resampler_base<X, Y, Z>(interpolation, decimation, taps);          \
    }

// The template bodies live in this source file, so a further type combination needs its own line
// here to link. The suffix letters give input, output and taps: fsf is float in, short out, float
// taps.
SX_RATIONAL_RESAMPLER_BASE_MEMBER(scc, short, sx_complex, sx_complex)
SX_RATIONAL_RESAMPLER_BASE_MEMBER(fcc, float, sx_complex, sx_complex)
SX_RATIONAL_RESAMPLER_BASE_MEMBER(ccc, sx_complex, sx_complex, sx_complex)
SX_RATIONAL_RESAMPLER_BASE_MEMBER(fff, float, float, float)
SX_RATIONAL_RESAMPLER_BASE_MEMBER(fsf, float, short, float)
SX_RATIONAL_RESAMPLER_BASE_MEMBER(ccf, sx_complex, sx_complex, float)
