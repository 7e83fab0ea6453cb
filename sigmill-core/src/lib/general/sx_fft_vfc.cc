/*
 * Computes the forward FFT of vectors of real samples by widening them to complex values and
 * running a complex engine. The constructor settles direction and window before it creates the
 * engine, which the block owns and deletes. For each vector, work() fills the engine's input
 * buffer, executes the plan and copies out the full spectrum of N values. A mutex keeps
 * set_window() from changing the window during a call.
 */
#include <sx_fft_vfc.h>

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Bytes of one vector of fft_size items of elem_size bytes. A size the
// engine would refuse is refused here with the engine's text, before the
// signatures are made from it.
int vector_bytes(int fft_size, size_t elem_size)
{
    // Evaluated for the base class arguments, ahead of the constructor body and its other checks.
    if (fft_size < 1)
        throw std::out_of_range("sxi_fftw: invalid fft_size");
    return fft_size * static_cast<int>(elem_size);
}

} // namespace

sx_fft_vfc_sptr sx_make_fft_vfc(int fft_size, bool forward, const std::vector<float>& window,
                                int nthreads)
{
    sx_fft_vfc* block = new sx_fft_vfc(fft_size, forward, window, nthreads);
    return std::static_pointer_cast<sx_fft_vfc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(block));
}

sx_fft_vfc::sx_fft_vfc(int fft_size, bool forward, const std::vector<float>& window, int nthreads)
    : sx_sync_block("fft_vfc", sx_make_io_signature(1, 1, vector_bytes(fft_size, sizeof(float))),
                    sx_make_io_signature(1, 1, vector_bytes(fft_size, sizeof(sx_complex)))),
      d_fft_size(fft_size), d_fft(nullptr)
{
    if (!forward) {
        std::fprintf(stderr, "fft_vfc: forward must == true\n");
        throw std::invalid_argument("fft_vfc: forward must == true");
    }
    // Comes before the engine is allocated: a throwing constructor doesn't run the destructor, so
    // an engine held in the raw pointer would not be deleted.
    if (!set_window(window))
        throw std::invalid_argument("fft_vfc: window must be empty or hold fft_size values");
    d_fft = new sxi_fft_complex(fft_size, true, nthreads);
}

sx_fft_vfc::~sx_fft_vfc()
{
    delete d_fft;
}

bool sx_fft_vfc::set_window(const std::vector<float>& window)
{
    if (!window.empty() && window.size() != static_cast<size_t>(d_fft_size))
        return false;
    // Copying before the lock keeps allocation out of the locked section; after the swap, w frees
    // the old window once the lock is gone.
    std::vector<float> w(window);
    boost::mutex::scoped_lock lock(d_window_mutex);
    d_window.swap(w);
    return true;
}

void sx_fft_vfc::set_nthreads(int n)
{
    d_fft->set_nthreads(n);
}

int sx_fft_vfc::nthreads() const
{
    return d_fft->nthreads();
}

int sx_fft_vfc::work(int noutput_items, std::vector<const void*>& input_items,
                     std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const size_t output_data_size = output_signature()->sizeof_stream_item(0);
    const int N = d_fft_size;
    sx_complex* b = d_fft->input_buffer();

    // Covers the whole call, so its vectors all see one window.
    boost::mutex::scoped_lock lock(d_window_mutex);
    const std::vector<float>& w = d_window;

    for (int count = 0; count < noutput_items; ++count) {
        if (w.empty()) {
            // Both branches write all N elements, imaginary parts included, so nothing from the
            // previous vector remains in the buffer.
            for (int k = 0; k < N; ++k)
                b[k] = sx_complex(in[k], 0);
        } else {
            for (int k = 0; k < N; ++k)
                b[k] = sx_complex(in[k] * w[k], 0);
        }
        d_fft->execute();
        // The output includes the redundant upper half: for real input, element N - k is the
        // conjugate of element k, so with N = 8 element 7 mirrors element 1.
        std::memcpy(out, d_fft->output_buffer(), output_data_size);
        in += N;
        out += N;
    }
    return noutput_items;
}
