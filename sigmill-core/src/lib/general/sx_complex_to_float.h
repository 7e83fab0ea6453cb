#pragma once
// Complex to real and imaginary float streams.

#include <sx_sync_block.h>

#include <memory>

class sx_complex_to_float;
typedef std::shared_ptr<sx_complex_to_float> sx_complex_to_float_sptr;

sx_complex_to_float_sptr sx_make_complex_to_float(unsigned int vlen);

// Splits complex values into their real parts on output 0 and, when a
// second output is connected, their imaginary parts on output 1.
// Each item is a vector of vlen values; element j of the output comes from element j of the input.
class sx_complex_to_float : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_complex_to_float_sptr sx_make_complex_to_float(unsigned int vlen);
    explicit sx_complex_to_float(unsigned int vlen);

    const unsigned int d_vlen;
};
