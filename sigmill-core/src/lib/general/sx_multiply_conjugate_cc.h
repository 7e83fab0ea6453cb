#pragma once
// Product of one complex stream with the conjugate of another.

#include <sx_sync_block.h>

#include <memory>

class sx_multiply_conjugate_cc;
typedef std::shared_ptr<sx_multiply_conjugate_cc> sx_multiply_conjugate_cc_sptr;

// Raises std::invalid_argument "sx_block::set_alignment_multiple" when the
// kernel library's alignment is below the size of one complex value.
sx_multiply_conjugate_cc_sptr sx_make_multiply_conjugate_cc(unsigned int vlen);

// Writes in0[j] * conj(in1[j]) for each element of vectors of vlen complex
// values: input 0 is multiplied, input 1 conjugated.
class sx_multiply_conjugate_cc : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_multiply_conjugate_cc_sptr sx_make_multiply_conjugate_cc(unsigned int vlen);
    explicit sx_multiply_conjugate_cc(unsigned int vlen);

    const unsigned int d_vlen;
};
