/*
 * Filters by overlap-add: set_taps sizes the transforms, stores the spectrum of the taps and
 * clears the tail, and filter turns each block of L items into L results plus a tail for the next
 * block. The two share the forward transform's input buffer, which set_taps must leave zeroed
 * because filter rewrites just its first L places. The tail lives on between filter calls, so
 * blocks have to arrive in stream order.
 */
#include <sxi_fft_filter.h>

#include <tessel.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace {

void check_nthreads(int n)
{
    if (n < 1)
        throw std::out_of_range("sxi_fftw: invalid number of threads");
}

// Taps scaled by s, the real and imaginary parts each.
inline sx_complex scaled(const sx_complex& t, float s)
{
    return sx_complex(s * t.real(), s * t.imag());
}
inline float scaled(float t, float s)
{
    return s * t;
}

} // namespace

template <class T>
sxi_fft_filter_generic<T>::sxi_fft_filter_generic(int decimation, const std::vector<T>& taps,
                                                  int nthreads)
    : d_ntaps(0), d_nsamples(0), d_fftsize(-1), d_decimation(decimation), d_nthreads(nthreads)
{
    // Must precede set_taps, which makes transforms with this count. The starting d_fftsize of -1
    // matches no real size, so that first call creates them.
    check_nthreads(nthreads);
    set_taps(taps);
}

template <class T> sxi_fft_filter_generic<T>::~sxi_fft_filter_generic() {}

template <class T>
typename sxi_fft_filter_generic<T>::sizing sxi_fft_filter_generic<T>::compute_sizes(int ntaps)
{
    sizing s;
    s.ntaps = ntaps;
    // 5 taps round up to 8, so F = 16 and L = 12; a single tap gives F = 2 and L = 2.
    s.fftsize = static_cast<int>(
        2 * std::pow(2.0, std::ceil(std::log(static_cast<double>(ntaps)) / 0.6931471805599453)));
    s.nsamples = s.fftsize - ntaps + 1;
    return s;
}

template <class T> int sxi_fft_filter_generic<T>::set_taps(const std::vector<T>& taps)
{
    // An empty tap vector would ask for a transform of size 0.
    if (taps.empty())
        throw std::out_of_range("sxi_fftw: invalid fft_size");
    const sizing s = compute_sizes(static_cast<int>(taps.size()));
    const int nbins = traits::bins(s.fftsize);

    // Everything new is built aside first; the engine changes only once
    // nothing more can fail.
    std::unique_ptr<typename traits::forward_type> fwd;
    std::unique_ptr<typename traits::inverse_type> inv;
    bins_ptr xformed;
    if (s.fftsize != d_fftsize) {
        fwd.reset(traits::make_forward(s.fftsize, d_nthreads));
        inv.reset(traits::make_inverse(s.fftsize, d_nthreads));
        xformed.reset(sxi_fft_malloc_complex(nbins));
        if (!xformed)
            throw std::bad_alloc();
    }
    std::vector<T> tail(static_cast<size_t>(s.ntaps - 1), T(0));

    typename traits::forward_type* f = fwd ? fwd.get() : d_fwd.get();
    // filter does no scaling of its own; the factor 1 / F is put into the taps once instead of
    // into every output.
    const float scale = static_cast<float>(1.0 / s.fftsize);
    T* in = f->input_buffer();
    for (int i = 0; i < s.ntaps; i++)
        in[i] = scaled(taps[i], scale);
    // Zero padding keeps the circular product equal to a linear convolution: 12 items and 5 taps
    // give 16 results, which just fit F = 16.
    std::fill(in + s.ntaps, in + s.fftsize, T(0));
    f->execute();
    sx_complex* dst = xformed ? xformed.get() : d_xformed_taps.get();
    std::copy(f->output_buffer(), f->output_buffer() + nbins, dst);
    // The forward transform keeps its input: positions L..F-1 stay zero
    // from here on, and filter writes only the first L.
    std::fill(in, in + s.fftsize, T(0));

    // With F unchanged, the transforms stay and the new spectrum is already in d_xformed_taps.
    if (fwd) {
        d_fwd = std::move(fwd);
        d_inv = std::move(inv);
        d_xformed_taps = std::move(xformed);
    }
    d_tail.swap(tail);
    d_ntaps = s.ntaps;
    d_fftsize = s.fftsize;
    d_nsamples = s.nsamples;
    return d_nsamples;
}

template <class T> int sxi_fft_filter_generic<T>::filter(int nitems, const T* input, T* output)
{
    // The loop takes whole blocks, so an M that is no multiple of L would make the last copy read
    // past the input.
    const int M = nitems * d_decimation;
    if (M <= 0)
        return nitems;
    const int L = d_nsamples;
    const int ntail = d_ntaps - 1;
    const unsigned nbins = static_cast<unsigned>(traits::bins(d_fftsize));
    T* fin = d_fwd->input_buffer();
    sx_complex* iin = d_inv->input_buffer();
    T* tail = d_tail.data();

    int p = 0; // decimation phase within the current block
    for (int j = 0; j < M; j += L) {
        std::copy(input + j, input + j + L, fin);
        d_fwd->execute();
        tessel_32fc_x2_multiply_32fc_a(iin, d_fwd->output_buffer(), d_xformed_taps.get(), nbins);
        d_inv->execute();
        T* r = d_inv->output_buffer();
        // The tail is shorter than L, so it ends within this block and one saved tail is enough.
        for (int i = 0; i < ntail; i++)
            r[i] += tail[i];
        if (d_decimation == 1) {
            output = std::copy(r, r + L, output);
        } else {
            // With L = 12 and D = 5 this takes 0, 5, 10 and leaves p at 15; less L that is 3, so
            // the next block starts at stream position 15.
            for (; p < L; p += d_decimation)
                *output++ = r[p];
        }
        // Saved before the next inverse transform overwrites r.
        std::copy(r + L, r + L + ntail, tail);
        p -= L;
    }
    return nitems;
}

template <class T> void sxi_fft_filter_generic<T>::set_nthreads(int n)
{
    check_nthreads(n);
    // Kept for transforms that set_taps makes later, and also passed to the present ones.
    d_nthreads = n;
    if (d_fwd)
        d_fwd->set_nthreads(n);
    if (d_inv)
        d_inv->set_nthreads(n);
}

template class sxi_fft_filter_generic<sx_complex>;
template class sxi_fft_filter_generic<float>;
