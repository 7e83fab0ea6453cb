#pragma once
// Cubic-spline resampling of float vectors from one grid to another.

#include <sx_sync_block.h>

#include <vector>

class wavelet_squash_ff;
typedef std::shared_ptr<wavelet_squash_ff> wavelet_squash_ff_sptr;

// Resamples vectors given at the abscissae `igrid` (strictly increasing, at
// least 3) to the abscissae `ogrid` (each within igrid's range); other grids
// raise std::invalid_argument.
wavelet_squash_ff_sptr wavelet_make_squash_ff(const std::vector<float>& igrid,
                                              const std::vector<float>& ogrid);

// Fits a natural cubic spline through each input vector (its values at
// igrid) and puts out the spline's values at ogrid.
class wavelet_squash_ff : public virtual sx_sync_block {
  public:
    ~wavelet_squash_ff() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override = 0;

  protected:
    wavelet_squash_ff(size_t ilen, size_t olen);
};
