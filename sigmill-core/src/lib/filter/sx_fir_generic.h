#pragma once
// Portable FIR kernels: plain C++ dot products with independent partial
// sums (four for real outputs, two complex ones for complex outputs).

#include <sx_fir.h>

template <class X, class Y, class Z> class sx_fir_generic : public sx_fir<X, Y, Z> {
  public:
    explicit sx_fir_generic(const std::vector<Z>& taps) : sx_fir<X, Y, Z>(taps) {}

    Y filter(const X input[]) override;
    // Both call the virtual filter, so that a kernel overriding only filter
    // inherits block forms that use it.
    void filterN(Y output[], const X input[], unsigned long n) override;
    void filterNdec(Y output[], const X input[], unsigned long n, unsigned int decimate) override;
};

extern template class sx_fir_generic<sx_complex, sx_complex, sx_complex>;
extern template class sx_fir_generic<sx_complex, sx_complex, float>;
extern template class sx_fir_generic<float, sx_complex, sx_complex>;
extern template class sx_fir_generic<float, float, float>;
extern template class sx_fir_generic<float, short, float>;
extern template class sx_fir_generic<short, sx_complex, sx_complex>;

typedef sx_fir_generic<sx_complex, sx_complex, sx_complex> sx_fir_ccc_generic;
typedef sx_fir_generic<sx_complex, sx_complex, float> sx_fir_ccf_generic;
typedef sx_fir_generic<float, sx_complex, sx_complex> sx_fir_fcc_generic;
typedef sx_fir_generic<float, float, float> sx_fir_fff_generic;
typedef sx_fir_generic<float, short, float> sx_fir_fsf_generic;
typedef sx_fir_generic<short, sx_complex, sx_complex> sx_fir_scc_generic;
