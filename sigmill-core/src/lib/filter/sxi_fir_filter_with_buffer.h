#pragma once
// FIR filter that keeps its own history: samples are pushed one at a time
// (or a group at a time, with one output per group) and the filter
// remembers the last ntaps() of them, starting from an all-zero history.
// y[n] = sum over k < N of h[k] * x[n - k], h the taps given to set_taps.

#include <sx_reverse.h>
#include <sx_types.h>

#include <complex>
#include <vector>

// X input item, Y output item, Z tap type.
template <class X, class Y, class Z> class sxi_fir_filter_with_buffer {
  public:
    explicit sxi_fir_filter_with_buffer(const std::vector<Z>& taps);
    ~sxi_fir_filter_with_buffer();
    sxi_fir_filter_with_buffer(const sxi_fir_filter_with_buffer&) = delete;
    sxi_fir_filter_with_buffer& operator=(const sxi_fir_filter_with_buffer&) = delete;

    // Installs new taps and clears the history. If the delay line cannot be
    // allocated, std::bad_alloc is thrown and the filter is unchanged.
    void set_taps(const std::vector<Z>& taps);

    // Pushes one sample and returns one output.
    Y filter(X input);
    // Pushes input[0] ... input[dec - 1] and returns one output.
    Y filter(const X input[], unsigned long dec);
    // output[i] = filter(input[i]) for i < n.
    void filterN(Y output[], const X input[], unsigned long n);
    // output[i] = filter(input + i * decimate, decimate) for i < n.
    void filterNdec(Y output[], const X input[], unsigned long n, unsigned long decimate);

    unsigned int ntaps() const { return static_cast<unsigned int>(d_taps.size()); }

  private:
    void push(X x);
    Y compute() const;

    std::vector<Z> d_taps; // reversed: element 0 is the last tap given
    // 2 * N items from malloc; every sample is stored at d_idx and d_idx + N,
    // so the N most recent lie contiguously from d_idx on, oldest first.
    X* d_buffer;
    unsigned int d_idx; // in [0, N) once N > 0
};

extern template class sxi_fir_filter_with_buffer<sx_complex, sx_complex, sx_complex>;
extern template class sxi_fir_filter_with_buffer<sx_complex, sx_complex, float>;
extern template class sxi_fir_filter_with_buffer<float, sx_complex, sx_complex>;
extern template class sxi_fir_filter_with_buffer<float, float, float>;
extern template class sxi_fir_filter_with_buffer<float, short, float>;
extern template class sxi_fir_filter_with_buffer<short, sx_complex, sx_complex>;

typedef sxi_fir_filter_with_buffer<sx_complex, sx_complex, sx_complex>
    sxi_fir_filter_with_buffer_ccc;
typedef sxi_fir_filter_with_buffer<sx_complex, sx_complex, float> sxi_fir_filter_with_buffer_ccf;
typedef sxi_fir_filter_with_buffer<float, sx_complex, sx_complex> sxi_fir_filter_with_buffer_fcc;
typedef sxi_fir_filter_with_buffer<float, float, float> sxi_fir_filter_with_buffer_fff;
typedef sxi_fir_filter_with_buffer<float, short, float> sxi_fir_filter_with_buffer_fsf;
typedef sxi_fir_filter_with_buffer<short, sx_complex, sx_complex> sxi_fir_filter_with_buffer_scc;
