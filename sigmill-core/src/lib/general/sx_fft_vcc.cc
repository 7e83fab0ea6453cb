/*
 * Transforms streams of complex vectors, one FFT per item, with an optional window and half-vector
 * rotation. The factories build the FFTW block; its base class keeps the window and flags, while
 * the derived class owns the engine. For each vector, work() either runs the plan straight on the
 * stream's memory or goes through the engine's buffers, depending on the window, the rotation and
 * the alignment. The window mutex is shared by work() and set_window().
 */
#include <sx_fft_vcc.h>

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <cstring>
#include <stdexcept>

namespace {

// Bytes of one vector of fft_size complex items. A size the engine would
// refuse is refused here with the engine's text, before the signatures are
// made from it.
int vector_bytes(int fft_size)
{
    // Runs while the base class arguments are evaluated, so a bad size is caught before any engine
    // exists.
    if (fft_size < 1)
        throw std::out_of_range("sxi_fftw: invalid fft_size");
    return fft_size * static_cast<int>(sizeof(sx_complex));
}

} // namespace

sx_fft_vcc_sptr sx_make_fft_vcc(int fft_size, bool forward, const std::vector<float>& window,
                                bool shift, int nthreads)
{
    return sx_make_fft_vcc_fftw(fft_size, forward, window, shift, nthreads);
}

sx_fft_vcc_fftw_sptr sx_make_fft_vcc_fftw(int fft_size, bool forward,
                                          const std::vector<float>& window, bool shift,
                                          int nthreads)
{
    sx_fft_vcc_fftw* block = new sx_fft_vcc_fftw(fft_size, forward, window, shift, nthreads);
    return std::static_pointer_cast<sx_fft_vcc_fftw>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(block));
}

// ----------------------------------------------------------------------------

sx_fft_vcc::sx_fft_vcc(const std::string& name, int fft_size, bool forward,
                       const std::vector<float>& window, bool shift)
    : sx_sync_block(name, sx_make_io_signature(1, 1, vector_bytes(fft_size)),
                    sx_make_io_signature(1, 1, vector_bytes(fft_size))),
      d_fft_size(fft_size), d_forward(forward), d_shift(shift)
{
    // Uses the same length test as later window changes, so work() can index a non-empty window up
    // to N - 1 without checking.
    if (!set_window(window))
        throw std::invalid_argument("fft_vcc: window must be empty or hold fft_size values");
}

bool sx_fft_vcc::set_window(const std::vector<float>& window)
{
    if (!window.empty() && window.size() != static_cast<size_t>(d_fft_size))
        return false;
    // The copy is made before locking, and w, declared before the lock, is destroyed after it is
    // released. The old values are therefore freed outside the lock too, and work() is held up
    // only for the swap.
    std::vector<float> w(window);
    boost::mutex::scoped_lock lock(d_window_mutex);
    d_window.swap(w);
    return true;
}

// Both thread-count methods throw here because the base class has no engine to ask; the FFTW class
// overrides them.
void sx_fft_vcc::set_nthreads(int)
{
    throw std::runtime_error("sx_fft_vcc::set_nthreads not implemented.");
}

int sx_fft_vcc::nthreads() const
{
    throw std::runtime_error("sx_fft_vcc::nthreads not implemented.");
}

// ----------------------------------------------------------------------------

sx_fft_vcc_fftw::sx_fft_vcc_fftw(int fft_size, bool forward, const std::vector<float>& window,
                                 bool shift, int nthreads)
    : sx_fft_vcc("fft_vcc_fftw", fft_size, forward, window, shift),
      d_fft(new sxi_fft_complex(fft_size, forward, nthreads))
{
}

sx_fft_vcc_fftw::~sx_fft_vcc_fftw()
{
    delete d_fft;
}

void sx_fft_vcc_fftw::set_nthreads(int n)
{
    d_fft->set_nthreads(n);
}

int sx_fft_vcc_fftw::nthreads() const
{
    return d_fft->nthreads();
}

int sx_fft_vcc_fftw::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const size_t input_data_size = input_signature()->sizeof_stream_item(0);
    const size_t output_data_size = output_signature()->sizeof_stream_item(0);
    const int N = d_fft_size;
    sx_complex* b = d_fft->input_buffer();
    const sx_complex* o = d_fft->output_buffer();

    // Held until work() returns, so all vectors of one call use the same window and set_window()
    // waits for the call to end.
    boost::mutex::scoped_lock lock(d_window_mutex);
    const std::vector<float>& w = d_window;

    // A reverse transform with shift takes element N/2 as frequency zero;
    // a forward one with shift puts zero frequency at index N/2. Without
    // window or rotation the plan reads the stream's own vector, and without
    // the output rotation it writes the stream's own vector, wherever their
    // alignment allows; otherwise the engine's buffers are used.
    const bool rotate_in = !d_forward && d_shift;
    const bool rotate_out = d_forward && d_shift;
    const bool direct_in = w.empty() && !rotate_in;
    const int h = N / 2;
    for (int count = 0; count < noutput_items; ++count) {
        const sx_complex* src = direct_in ? in : b;
        sx_complex* dst = rotate_out ? const_cast<sx_complex*>(o) : out;
        // False when source and destination are both the engine's buffers, the case plain
        // execute() handles. One side may still be stream memory: a rotated forward transform can
        // read the stream directly and write to o.
        const bool direct = (src != b || dst != o) && d_fft->can_execute_on(src, dst);
        // If either array is unsuitable, both sides fall back to the engine's buffers, since plain
        // execute() uses that pair.
        if (!direct) {
            src = b;
            dst = const_cast<sx_complex*>(o);
        }
        if (src == b) {
            if (w.empty()) {
                if (rotate_in) {
                    // Moves element h to the front. For N = 5, h is 2: in[2..4] goes to b[0..2]
                    // and in[0..1] to b[3..4].
                    std::memcpy(b, in + h, sizeof(sx_complex) * (N - h));
                    std::memcpy(b + (N - h), in, sizeof(sx_complex) * h);
                } else {
                    std::memcpy(b, in, input_data_size);
                }
            } else if (rotate_in) {
                // The same rotation as the two copies above, with N = 5 sending k = 2 to 0 and k =
                // 0 to 3. The window is indexed by k, the position before rotation.
                for (int k = 0; k < N; ++k)
                    b[(k - h + N) % N] = in[k] * w[k];
            } else {
                for (int k = 0; k < N; ++k)
                    b[k] = in[k] * w[k];
            }
        }

        if (direct)
            d_fft->execute(src, dst);
        else
            d_fft->execute();

        if (rotate_out) {
            // c rounds up for odd N. With N = 5 it is 3: o[3..4] goes to out[0..1] and o[0..2] to
            // out[2..4], which puts zero frequency at index 2. Swapping c for N / 2 would misplace
            // it for odd sizes.
            const int c = N - N / 2;
            std::memcpy(out, o + c, sizeof(sx_complex) * (N - c));
            // When dst is already out, the plan has written the stream's vector and nothing is
            // left to copy.
            std::memcpy(out + (N - c), o, sizeof(sx_complex) * c);
        } else if (dst != out) {
            std::memcpy(out, o, output_data_size);
        }

        in += N;
        out += N;
    }
    return noutput_items;
}
