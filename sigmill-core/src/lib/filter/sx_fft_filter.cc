/*
 * Wraps an FFT convolution engine as a decimating stream block. The constructor builds the engine
 * and takes the output multiple from its block length; work then hands it whole blocks. New taps
 * are only recorded by set_taps, and work installs them at the start of its next call, which may
 * change the block length. The mutex keeps that install apart from thread count changes made
 * through set_nthreads.
 */
#include <sx_fft_filter.h>
#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {

// Declared without a general body, so an item type that has no name of its own cannot link.
template <class T> const char* block_name();
template <> const char* block_name<sx_complex>()
{
    return "fft_filter_ccc";
}
template <> const char* block_name<float>()
{
    return "fft_filter_fff";
}

// A decimation below 1 reaches the base as 0, which it refuses.
unsigned checked_decimation(int decimation)
{
    return decimation < 1 ? 0u : static_cast<unsigned>(decimation);
}

} // namespace

template <class T>
sx_fft_filter<T>::sx_fft_filter(int decimation, const std::vector<T>& taps, int nthreads)
    : sx_sync_decimator(block_name<T>(), sx_make_io_signature(1, 1, sizeof(T)),
                        sx_make_io_signature(1, 1, sizeof(T)), checked_decimation(decimation)),
      d_new_taps(taps)
{
    set_history(1);
    // The engine has to exist before the output multiple is set, because the block length comes
    // from it.
    d_filter.reset(new sxi_fft_filter_generic<T>(decimation, taps, nthreads));
    set_output_multiple(d_filter->samples_per_block());
}

template <class T> sx_fft_filter<T>::~sx_fft_filter() {}

template <class T> void sx_fft_filter<T>::set_taps(const std::vector<T>& taps)
{
    // Refusing empty taps here raises the error in the caller; once scheduled, they would reach
    // the engine inside work instead.
    if (taps.empty())
        throw std::out_of_range("sxi_fftw: invalid fft_size");
    d_new_taps.set(taps);
}

template <class T> std::vector<T> sx_fft_filter<T>::taps() const
{
    return d_new_taps.get();
}

template <class T> void sx_fft_filter<T>::set_nthreads(int n)
{
    std::lock_guard<std::mutex> lock(d_engine_mutex);
    d_filter->set_nthreads(n);
}

template <class T> int sx_fft_filter<T>::nthreads() const
{
    std::lock_guard<std::mutex> lock(d_engine_mutex);
    return d_filter->nthreads();
}

template <class T>
int sx_fft_filter<T>::work(int noutput_items, std::vector<const void*>& input_items,
                           std::vector<void*>& output_items)
{
    std::vector<T> taps;
    // The taps are taken into a local copy first, so the lock is held just while the engine
    // changes.
    if (d_new_taps.take(taps)) {
        int L;
        {
            std::lock_guard<std::mutex> lock(d_engine_mutex);
            L = d_filter->set_taps(taps);
        }
        // This call's noutput_items was chosen for the old block length, so the call ends here and
        // filtering resumes under the new multiple.
        set_output_multiple(L);
        return 0;
    }
    // The graph's cap on items per call need not be a multiple of L; only
    // whole blocks are filtered, so nothing is read or written beyond them.
    const int L = d_filter->samples_per_block();
    // With L = 1000 and 2500 items asked for, n is 2000 and the other 500 are left for a later
    // call. Fewer than L items give n = 0.
    const int n = noutput_items - noutput_items % L;
    return d_filter->filter(n, static_cast<const T*>(input_items[0]),
                            static_cast<T*>(output_items[0]));
}

template class sx_fft_filter<sx_complex>;
template class sx_fft_filter<float>;

namespace {

template <class T>
std::shared_ptr<sx_fft_filter<T>> make_block(int decimation, const std::vector<T>& taps,
                                             int nthreads)
{
    // A static cast is enough, as the object was created with exactly this type.
    return std::static_pointer_cast<sx_fft_filter<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_fft_filter<T>(decimation, taps, nthreads)));
}

} // namespace

sx_fft_filter_ccc_sptr sx_make_fft_filter_ccc(int decimation, const std::vector<sx_complex>& taps,
                                              int nthreads)
{
    return make_block<sx_complex>(decimation, taps, nthreads);
}

sx_fft_filter_fff_sptr sx_make_fft_filter_fff(int decimation, const std::vector<float>& taps,
                                              int nthreads)
{
    return make_block<float>(decimation, taps, nthreads);
}
