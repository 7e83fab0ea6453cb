#pragma once
// ARMv7-A FIR kernels for complex input with float taps (ccf) and float
// input with float taps (fff). Each keeps, beside the reversed taps, a
// zero-padded copy of them in a 16-byte aligned buffer whose length is a
// multiple of 4 (ccf) or 8 (fff) floats, and filters with a plain
// single-accumulator dot product over the window's ntaps() items.

#include <sx_fir_generic.h>

template <class X, class Y> class sx_fir_armv7_a : public sx_fir_generic<X, Y, float> {
  public:
    sx_fir_armv7_a();
    explicit sx_fir_armv7_a(const std::vector<float>& taps);
    ~sx_fir_armv7_a() override;

    Y filter(const X input[]) override;
    // Replaces both copies of the taps; if the padded buffer cannot be
    // allocated, std::bad_alloc is thrown and the old taps stay in use.
    void set_taps(const std::vector<float>& taps) override;

  protected:
    unsigned int d_padded_ntaps;
    float* d_padded_taps; // owned, released with free; null while empty
};

extern template class sx_fir_armv7_a<sx_complex, sx_complex>;
extern template class sx_fir_armv7_a<float, float>;

typedef sx_fir_armv7_a<sx_complex, sx_complex> sx_fir_ccf_armv7_a;
typedef sx_fir_armv7_a<float, float> sx_fir_fff_armv7_a;
