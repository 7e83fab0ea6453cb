#pragma once
// Discrete Daubechies wavelet transform of float vectors.

#include <sx_sync_block.h>

class wavelet_wavelet_ff;
typedef std::shared_ptr<wavelet_wavelet_ff> wavelet_wavelet_ff_sptr;

// A transform of vectors of `size` floats (a power of two) with the
// Daubechies wavelet of `order` (4, 6, ... 20), forward or inverse. An
// invalid order raises std::runtime_error "can't allocate wavelet", a size
// that is not a power of two std::invalid_argument.
wavelet_wavelet_ff_sptr wavelet_make_wavelet_ff(int size, int order, bool forward);

// Transforms each input vector into one output vector of the same size:
// forward, the coarsest approximation first and then the details, coarsest
// first (GSL's packing); inverse, back again.
class wavelet_wavelet_ff : public virtual sx_sync_block {
  public:
    ~wavelet_wavelet_ff() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override = 0;

  protected:
    explicit wavelet_wavelet_ff(int size);
};
