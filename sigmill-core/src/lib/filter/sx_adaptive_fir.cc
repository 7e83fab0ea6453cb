/*
 * Filters with taps that move after every output: work computes one output, asks the derived class
 * for its error, then lets it adjust each tap before the next window is filtered, so outputs must
 * be made one at a time and in order. Taps given to set_taps wait in d_pending until work takes
 * them at its start, so they never replace cur_taps halfway through a block.
 */
#include <fir_kernel_kinds.h>
#include <sx_adaptive_fir.h>

namespace {

// Full complex product (Annex G) for complex taps, both parts scaled for
// real ones.
inline sx_complex times(const sx_complex& t, const sx_complex& x)
{
    return t * x;
}
inline sx_complex times(float t, const sx_complex& x)
{
    return sx_complex(t * x.real(), t * x.imag());
}

// Runs while the base class is being initialised, so a bad decimation or empty taps throw before
// the block is built.
template <class Z>
unsigned checked_arguments(const char* name, int decimation, const std::vector<Z>& taps)
{
    const unsigned d = sx_fir_kinds::checked_decimation(name, decimation);
    sx_fir_kinds::require_taps(name, taps);
    return d;
}

} // namespace

template <class Z>
sx_adaptive_fir<Z>::sx_adaptive_fir(const char* name, int decimation, const std::vector<Z>& taps)
    : sx_sync_decimator(name, sx_make_io_signature(1, 1, sizeof(sx_complex)),
                        sx_make_io_signature(1, 1, sizeof(sx_complex)),
                        checked_arguments(name, decimation, taps)),
      last_error(0), cur_taps(taps)
{
    set_history(static_cast<unsigned>(cur_taps.size()));
}

template <class Z> sx_adaptive_fir<Z>::~sx_adaptive_fir() = default;

template <class Z> void sx_adaptive_fir<Z>::set_taps(const std::vector<Z>& taps)
{
    sx_fir_kinds::require_taps(name(), taps);
    d_pending.set(taps);
}

template <class Z> sx_complex sx_adaptive_fir<Z>::filter(const sx_complex* x) const
{
    const size_t n = cur_taps.size();
    sx_complex sum(0, 0);
    for (size_t k = 0; k < n; k++)
        sum += times(cur_taps[n - 1 - k], x[k]);
    return sum;
}

template <class Z>
int sx_adaptive_fir<Z>::work(int noutput_items, std::vector<const void*>& input_items,
                             std::vector<void*>& output_items)
{
    // This call's input was laid out for the old history, which may be too short for the new taps,
    // so nothing is filtered until the next call.
    if (d_pending.take(cur_taps)) {
        set_history(static_cast<unsigned>(cur_taps.size()));
        return 0;
    }
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const size_t n = cur_taps.size();
    const unsigned d = decimation();
    size_t j = 0;
    for (int i = 0; i < noutput_items; i++, j += d) {
        out[i] = filter(&in[j]);
        last_error = error(out[i]);
        // With 3 taps and a decimation of 2, output 1 covers in[2] to in[4]: in[2] moves
        // cur_taps[2] and in[4] moves cur_taps[0].
        for (size_t k = 0; k < n; k++)
            update_tap(cur_taps[n - 1 - k], in[j + k]);
    }
    return noutput_items;
}

template class sx_adaptive_fir<sx_complex>;
template class sx_adaptive_fir<float>;
