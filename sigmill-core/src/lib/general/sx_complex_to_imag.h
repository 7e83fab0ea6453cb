#pragma once
// Complex to imaginary part.

#include <sx_sync_block.h>

#include <memory>

class sx_complex_to_imag;
typedef std::shared_ptr<sx_complex_to_imag> sx_complex_to_imag_sptr;

sx_complex_to_imag_sptr sx_make_complex_to_imag(unsigned int vlen);

// Takes the imaginary part of each complex value.
// Each item is a vector of vlen values; element j of the output comes from element j of the input.
class sx_complex_to_imag : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_complex_to_imag_sptr sx_make_complex_to_imag(unsigned int vlen);
    explicit sx_complex_to_imag(unsigned int vlen);

    const unsigned int d_vlen;
};
