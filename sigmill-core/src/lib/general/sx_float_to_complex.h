#pragma once
// Float streams to a complex stream.

#include <sx_sync_block.h>

#include <memory>

class sx_float_to_complex;
typedef std::shared_ptr<sx_float_to_complex> sx_float_to_complex_sptr;

sx_float_to_complex_sptr sx_make_float_to_complex(unsigned int vlen);

// Joins input 0 as real parts and, when a second input is connected, input
// 1 as imaginary parts into complex values; with one input every imaginary
// part is +0. Each item is a vector of vlen values.
class sx_float_to_complex : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_float_to_complex_sptr sx_make_float_to_complex(unsigned int vlen);
    explicit sx_float_to_complex(unsigned int vlen);

    const unsigned int d_vlen;
};
