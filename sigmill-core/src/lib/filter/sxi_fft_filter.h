#pragma once
// Fast-convolution FIR engines: the input is cut into blocks of L new items,
// each block is transformed, multiplied by the transformed taps, transformed
// back, and the overlapping tail of N - 1 items is added to the next block
// (overlap-add). The FFT size F is twice the smallest power of two not below
// the tap count N, so L = F - N + 1 > N. With a decimation D every output
// position is computed and every D-th one is handed out.

#include <sx_fft.h>
#include <sx_types.h>

#include <memory>
#include <vector>

template <class T> struct sxi_fft_filter_traits;

// Complex items and taps through complex transforms of F points.
template <> struct sxi_fft_filter_traits<sx_complex> {
    typedef sxi_fft_complex forward_type;
    typedef sxi_fft_complex inverse_type;
    static int bins(int fft_size) { return fft_size; }
    static forward_type* make_forward(int n, int nthreads)
    {
        return new sxi_fft_complex(n, true, nthreads);
    }
    static inverse_type* make_inverse(int n, int nthreads)
    {
        return new sxi_fft_complex(n, false, nthreads);
    }
};

// Float items and taps through a real forward and a real inverse transform
// of F points, F / 2 + 1 complex bins between them.
template <> struct sxi_fft_filter_traits<float> {
    typedef sxi_fft_real_fwd forward_type;
    typedef sxi_fft_real_rev inverse_type;
    static int bins(int fft_size) { return fft_size / 2 + 1; }
    static forward_type* make_forward(int n, int nthreads)
    {
        return new sxi_fft_real_fwd(n, nthreads);
    }
    static inverse_type* make_inverse(int n, int nthreads)
    {
        return new sxi_fft_real_rev(n, nthreads);
    }
};

// One engine per filter block, used on one thread; it takes no lock.
template <class T> class sxi_fft_filter_generic {
  public:
    typedef sxi_fft_filter_traits<T> traits;

    // std::out_of_range "sxi_fftw: invalid number of threads" for nthreads
    // below 1, "sxi_fftw: invalid fft_size" for empty taps.
    sxi_fft_filter_generic(int decimation, const std::vector<T>& taps, int nthreads = 1);
    ~sxi_fft_filter_generic();
    sxi_fft_filter_generic(const sxi_fft_filter_generic&) = delete;
    sxi_fft_filter_generic& operator=(const sxi_fft_filter_generic&) = delete;

    // Installs taps, re-sizing the transforms when F changes, clears the tail
    // and returns L. Empty taps raise std::out_of_range "sxi_fftw: invalid
    // fft_size"; on any failure the engine keeps its old taps and transforms.
    int set_taps(const std::vector<T>& taps);

    // Reads nitems * D items, writes nitems outputs and returns nitems;
    // nitems * D must be a multiple of L.
    int filter(int nitems, const T* input, T* output);

    // Applies to transforms made afterwards. Below 1: std::out_of_range
    // "sxi_fftw: invalid number of threads", nothing changed.
    void set_nthreads(int n);
    int nthreads() const { return d_nthreads; }

    int ntaps() const { return d_ntaps; }
    int fftsize() const { return d_fftsize; }
    int samples_per_block() const { return d_nsamples; }
    int decimation() const { return d_decimation; }

  private:
    struct sizing {
        int ntaps, fftsize, nsamples;
    };
    static sizing compute_sizes(int ntaps);

    struct fft_free {
        void operator()(sx_complex* p) const { sxi_fft_free(p); }
    };
    typedef std::unique_ptr<sx_complex, fft_free> bins_ptr;

    int d_ntaps;
    int d_nsamples;
    int d_fftsize; // -1 until the first set_taps
    int d_decimation;
    int d_nthreads;
    std::unique_ptr<typename traits::forward_type> d_fwd;
    std::unique_ptr<typename traits::inverse_type> d_inv;
    std::vector<T> d_tail; // N - 1 items carried into the next block
    bins_ptr d_xformed_taps;
};

extern template class sxi_fft_filter_generic<sx_complex>;
extern template class sxi_fft_filter_generic<float>;

typedef sxi_fft_filter_generic<sx_complex> sxi_fft_filter_ccc_generic;
typedef sxi_fft_filter_generic<float> sxi_fft_filter_fff_generic;
