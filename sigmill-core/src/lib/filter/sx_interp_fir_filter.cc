/*
 * Raises the sample rate by running a bank of sub-filters, one per output phase, over the same
 * input window. Taps travel one path: set_taps checks and pads them, the pending slot carries
 * them, and install_taps splits them over the bank and sets the history. The constructor walks
 * that path at once, while a running block does so at the start of work, which then returns 0 and
 * filters from the following call.
 */
#include <fir_kernel_kinds.h>
#include <polyphase_split.h>
#include <sx_interp_fir_filter.h>
#include <sx_sptr_magic.h>
#include <tap_phases.h>

template <class X, class Y, class Z>
std::shared_ptr<sx_interp_fir_filter<X, Y, Z>> sx_make_interp_fir_filter(unsigned interpolation,
                                                                         const std::vector<Z>& taps)
{
    return std::dynamic_pointer_cast<sx_interp_fir_filter<X, Y, Z>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_interp_fir_filter<X, Y, Z>(interpolation, taps)));
}

template <class X, class Y, class Z>
sx_interp_fir_filter<X, Y, Z>::sx_interp_fir_filter(unsigned interpolation,
                                                    const std::vector<Z>& taps)
    : sx_sync_interpolator(sx_fir_kinds::block_name<X, Y, Z>("interp_fir_filter_"),
                           sx_make_io_signature(1, 1, sizeof(X)),
                           sx_make_io_signature(1, 1, sizeof(Y)), interpolation)
{
    // The limits are checked before make_kernels, so an oversized request fails before a kernel is
    // allocated.
    sx_polyphase_check_bank(interpolation, taps.size(), name(), "interpolation");
    sx_fir_kinds::require_taps(name(), taps);
    d_firs = sx_fir_kinds::make_kernels<X, Y, Z>(interpolation);
    try {
        // Goes through set_taps to get the same checks and padding as later updates, then empties
        // the slot itself, so the first work call finds nothing pending and can filter straight
        // away.
        set_taps(taps);
        d_pending.take(d_install);
        install_taps(d_install);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the kernels are released
        // here.
        sx_fir_kinds::delete_kernels(d_firs);
        throw;
    }
}

template <class X, class Y, class Z> sx_interp_fir_filter<X, Y, Z>::~sx_interp_fir_filter()
{
    sx_fir_kinds::delete_kernels(d_firs);
}

template <class X, class Y, class Z>
void sx_interp_fir_filter<X, Y, Z>::set_taps(const std::vector<Z>& taps)
{
    sx_fir_kinds::require_taps(name(), taps);
    // Limits the size after padding, before pad_front allocates the longer vector.
    sx_polyphase_check_coefficients(interpolation(), taps.size(), name(), "interpolation");
    // Extended before the hand-over, so that work never sees a partial vector.
    d_pending.set(sx_tap_phases::pad_front(taps, interpolation()));
}

template <class X, class Y, class Z>
void sx_interp_fir_filter<X, Y, Z>::install_taps(const std::vector<Z>& taps)
{
    sx_polyphase_check_coefficients(interpolation(), taps.size(), name(), "interpolation");
    // install returns the number of taps per phase, which is the history. For interpolation 3 and
    // taps h0 to h3, padding gives 0, 0, h0, h1, h2, h3; the kernels hold {0, h1}, {0, h2} and
    // {h0, h3}, and the history is 2.
    set_history(sx_tap_phases::install(d_firs, name(), taps));
}

template <class X, class Y, class Z>
int sx_interp_fir_filter<X, Y, Z>::work(int noutput_items, std::vector<const void*>& input_items,
                                        std::vector<void*>& output_items)
{
    // The new taps may need another window length, so this call only installs them and produces
    // nothing.
    if (d_pending.take(d_install)) {
        install_taps(d_install);
        return 0;
    }
    if (noutput_items <= 0)
        return noutput_items;
    const X* in = static_cast<const X*>(input_items[0]);
    Y* out = static_cast<Y*>(output_items[0]);
    // Rounds down to complete groups: a request for 8 outputs at interpolation 3 gives 2 groups
    // and returns 6.
    const unsigned nphases = interpolation();
    // Whole groups of I outputs only: the consumed input is the result / I.
    const unsigned ngroups = static_cast<unsigned>(noutput_items) / nphases;
    sx_fir<X, Y, Z>* const* firs = d_firs.data();
    // The window moves on by one input item per group, while all phases within a group read the
    // same window; only the kernel changes between those outputs.
    for (unsigned i = 0; i < ngroups; i++) {
        for (unsigned j = 0; j < nphases; j++)
            *out++ = firs[j]->filter(&in[i]);
    }
    return static_cast<int>(ngroups * nphases);
}

// Each member: the class, its generic factory and its named factory.
#define SX_INTERP_FIR_FILTER_MEMBER(SUFFIX, X, Y, Z)                                               \
    template class sx_interp_fir_filter<X, Y, Z>;                                                  \
    template std::shared_ptr<sx_interp_fir_filter<X, Y, Z>> sx_make_interp_fir_filter<X, Y, Z>(    \
        unsigned, const std::vector<Z>&);                                                          \
    sx_interp_fir_filter_##SUFFIX##_sptr sx_make_interp_fir_filter_##SUFFIX(                       \
        unsigned interpolation, const std::vector<Z>& taps)                                        \
    {                                                                                              \
        return sx_make_interp_fir_filter<X, Y, Z>(interpolation, taps);                            \
    }

// Template bodies are defined in this source file, so a type combination not listed here cannot be
// linked from elsewhere.
SX_INTERP_FIR_FILTER_MEMBER(scc, short, sx_complex, sx_complex)
SX_INTERP_FIR_FILTER_MEMBER(fcc, float, sx_complex, sx_complex)
SX_INTERP_FIR_FILTER_MEMBER(ccc, sx_complex, sx_complex, sx_complex)
SX_INTERP_FIR_FILTER_MEMBER(fff, float, float, float)
SX_INTERP_FIR_FILTER_MEMBER(fsf, float, short, float)
SX_INTERP_FIR_FILTER_MEMBER(ccf, sx_complex, sx_complex, float)
