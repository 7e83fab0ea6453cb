#pragma once
// Complex to magnitude.

#include <sx_sync_block.h>

#include <memory>

class sx_complex_to_mag;
typedef std::shared_ptr<sx_complex_to_mag> sx_complex_to_mag_sptr;

sx_complex_to_mag_sptr sx_make_complex_to_mag(unsigned int vlen);

// Takes the magnitude of each complex value, sqrt(re^2 + im^2) in single
// precision.
// Each item is a vector of vlen values; element j of the output comes from element j of the input.
class sx_complex_to_mag : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_complex_to_mag_sptr sx_make_complex_to_mag(unsigned int vlen);
    explicit sx_complex_to_mag(unsigned int vlen);

    const unsigned int d_vlen;
};
