/*
 * Runs one FIR kernel as a decimating stream block. The factory builds the block, whose
 * constructor checks the arguments before it makes the kernel. Later, set_taps only leaves new
 * taps in d_pending; work picks them up, so the kernel and the history change between filtering
 * passes and not in the middle of one. The macro at the end creates each supported combination of
 * types.
 */
#include <fir_kernel_kinds.h>
#include <sx_fir_filter.h>
#include <sx_sptr_magic.h>

template <class X, class Y, class Z>
std::shared_ptr<sx_fir_filter<X, Y, Z>> sx_make_fir_filter(int decimation,
                                                           const std::vector<Z>& taps)
{
    return std::dynamic_pointer_cast<sx_fir_filter<X, Y, Z>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_fir_filter<X, Y, Z>(decimation, taps)));
}

namespace {

template <class X, class Y, class Z> std::string fir_filter_name()
{
    return sx_fir_kinds::block_name<X, Y, Z>("fir_filter_");
}

// The decimation checked before the base sees it; the taps too, so that no
// kernel is made for a block that is refused.
template <class X, class Y, class Z>
unsigned checked_arguments(int decimation, const std::vector<Z>& taps)
{
    const std::string name = fir_filter_name<X, Y, Z>();
    const unsigned d = sx_fir_kinds::checked_decimation(name, decimation);
    sx_fir_kinds::require_taps(name, taps);
    return d;
}

} // namespace

template <class X, class Y, class Z>
sx_fir_filter<X, Y, Z>::sx_fir_filter(int decimation, const std::vector<Z>& taps)
    : sx_sync_decimator(fir_filter_name<X, Y, Z>(), sx_make_io_signature(1, 1, sizeof(X)),
                        sx_make_io_signature(1, 1, sizeof(Y)),
                        checked_arguments<X, Y, Z>(decimation, taps)),
      d_fir(sx_fir_kinds::make_kernel<X, Y, Z>(taps))
{
    // Every output needs a full window of ntaps() items, so the history is taken from the kernel
    // that will read them.
    set_history(d_fir->ntaps());
}

template <class X, class Y, class Z> sx_fir_filter<X, Y, Z>::~sx_fir_filter()
{
    delete d_fir;
}

template <class X, class Y, class Z>
void sx_fir_filter<X, Y, Z>::set_taps(const std::vector<Z>& taps)
{
    // Checked in the caller's thread, so that the exception reaches whoever passed the taps and a
    // refused vector never gets into d_pending.
    sx_fir_kinds::require_taps(name(), taps);
    d_pending.set(taps);
}

template <class X, class Y, class Z>
int sx_fir_filter<X, Y, Z>::work(int noutput_items, std::vector<const void*>& input_items,
                                 std::vector<void*>& output_items)
{
    // The input of this call was provided under the old history. Going from 79 to 159 taps, each
    // window would reach 80 items further, so the call ends without output and filtering resumes
    // on the next one.
    if (d_pending.take(d_install)) {
        d_fir->set_taps(d_install);
        set_history(d_fir->ntaps());
        return 0;
    }
    // Stops a negative count before the cast to unsigned long would turn it into a huge loop
    // bound.
    if (noutput_items <= 0)
        return noutput_items;
    const X* in = static_cast<const X*>(input_items[0]);
    Y* out = static_cast<Y*>(output_items[0]);
    const unsigned d = decimation();
    // Window i starts at in[i * d]: with 5 taps, d = 4 and 3 outputs, the windows start at 0, 4
    // and 8, and the last item read is in[12].
    if (d == 1)
        d_fir->filterN(out, in, static_cast<unsigned long>(noutput_items));
    else
        d_fir->filterNdec(out, in, static_cast<unsigned long>(noutput_items), d);
    return noutput_items;
}

// Each member: the class, its generic factory and its named factory.
#define SX_FIR_FILTER_MEMBER(SUFFIX, X, Y, Z)                                                      \
    template class sx_fir_filter<X, Y, Z>;                                                         \
    template std::shared_ptr<sx_fir_filter<X, Y, Z>> sx_make_fir_filter<X, Y, Z>(                  \
        int, const std::vector<Z>&);                                                               \
    sx_fir_filter_##SUFFIX##_sptr sx_make_fir_filter_##SUFFIX(int decimation,                      \
                                                              const std::vector<Z>& taps)          \
    {                                                                                              \
        return sx_make_fir_filter<X, Y, Z>(decimation, taps);                                      \
    }

// The letters of a suffix give the input, output and tap type in that order: fsf takes float
// items, gives shorts and has float taps.
SX_FIR_FILTER_MEMBER(scc, short, sx_complex, sx_complex)
SX_FIR_FILTER_MEMBER(fcc, float, sx_complex, sx_complex)
SX_FIR_FILTER_MEMBER(ccc, sx_complex, sx_complex, sx_complex)
SX_FIR_FILTER_MEMBER(fff, float, float, float)
SX_FIR_FILTER_MEMBER(fsf, float, short, float)
SX_FIR_FILTER_MEMBER(ccf, sx_complex, sx_complex, float)
