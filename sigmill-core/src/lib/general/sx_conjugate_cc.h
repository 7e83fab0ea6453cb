#pragma once
// Complex conjugation.

#include <sx_sync_block.h>

#include <memory>

class sx_conjugate_cc;
typedef std::shared_ptr<sx_conjugate_cc> sx_conjugate_cc_sptr;

// Raises std::invalid_argument "sx_block::set_alignment_multiple" when the
// kernel library's alignment is below the size of one complex value.
sx_conjugate_cc_sptr sx_make_conjugate_cc();

// Conjugates each complex value: the real part is kept and the imaginary
// part's sign bit is flipped (so +0 becomes -0).
class sx_conjugate_cc : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_conjugate_cc_sptr sx_make_conjugate_cc();
    sx_conjugate_cc();
};
