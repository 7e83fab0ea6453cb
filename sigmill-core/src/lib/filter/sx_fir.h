#pragma once
// FIR kernel interfaces: the inner loop of a FIR filter. Handed a pointer to
// the oldest of ntaps() consecutive input items, a kernel returns their dot
// product with its taps; the first tap given weighs the newest item. Kernels
// are obtained from sx_fir_util and deleted by their owner through the
// virtual destructor.

#include <sx_reverse.h>
#include <sx_types.h>

#include <complex>
#include <vector>

// X input item, Y output item, Z tap type.
template <class X, class Y, class Z> class sx_fir {
  public:
    typedef X input_type;
    typedef Y output_type;
    typedef Z tap_type;

    sx_fir() {}
    explicit sx_fir(const std::vector<Z>& taps) : d_taps(sx_reverse(taps)) {}
    sx_fir(const sx_fir&) = delete;
    sx_fir& operator=(const sx_fir&) = delete;
    virtual ~sx_fir();

    // One output from input[0] ... input[ntaps() - 1].
    virtual Y filter(const X input[]) = 0;
    // output[i] = filter(input + i) for i < n.
    virtual void filterN(Y output[], const X input[], unsigned long n) = 0;
    // output[i] = filter(input + i * decimate) for i < n.
    virtual void filterNdec(Y output[], const X input[], unsigned long n,
                            unsigned int decimate) = 0;

    // Replaces the taps (any count, 0 included); on failure the old ones stay.
    virtual void set_taps(const std::vector<Z>& taps);
    // The taps in the order last given.
    virtual std::vector<Z> get_taps() const;

    unsigned int ntaps() const { return static_cast<unsigned int>(d_taps.size()); }

  protected:
    // The taps reversed: element k is tap N - 1 - k.
    std::vector<Z> d_taps;
};

extern template class sx_fir<sx_complex, sx_complex, sx_complex>;
extern template class sx_fir<sx_complex, sx_complex, float>;
extern template class sx_fir<float, sx_complex, sx_complex>;
extern template class sx_fir<float, float, float>;
extern template class sx_fir<float, short, float>;
extern template class sx_fir<short, sx_complex, sx_complex>;

typedef sx_fir<sx_complex, sx_complex, sx_complex> sx_fir_ccc;
typedef sx_fir<sx_complex, sx_complex, float> sx_fir_ccf;
typedef sx_fir<float, sx_complex, sx_complex> sx_fir_fcc;
typedef sx_fir<float, float, float> sx_fir_fff;
typedef sx_fir<float, short, float> sx_fir_fsf;
typedef sx_fir<short, sx_complex, sx_complex> sx_fir_scc;
