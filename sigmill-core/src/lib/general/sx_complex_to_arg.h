#pragma once
// Complex to phase angle.

#include <sx_sync_block.h>

#include <memory>

class sx_complex_to_arg;
typedef std::shared_ptr<sx_complex_to_arg> sx_complex_to_arg_sptr;

sx_complex_to_arg_sptr sx_make_complex_to_arg(unsigned int vlen);

// Takes the phase angle of each complex value in radians, in [-pi, pi],
// from the table-driven arctangent (0 for 0 + 0j).
// Each item is a vector of vlen values; element j of the output comes from element j of the input.
class sx_complex_to_arg : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_complex_to_arg_sptr sx_make_complex_to_arg(unsigned int vlen);
    explicit sx_complex_to_arg(unsigned int vlen);

    const unsigned int d_vlen;
};
