#pragma once
// Complex values to interleaved 16-bit pairs.

#include <sx_sync_interpolator.h>

#include <memory>

class sx_complex_to_interleaved_short;
typedef std::shared_ptr<sx_complex_to_interleaved_short> sx_complex_to_interleaved_short_sptr;

sx_complex_to_interleaved_short_sptr sx_make_complex_to_interleaved_short();

// Turns each complex value into two 16-bit items, in-phase first: each part
// is rounded to nearest (ties to even) and saturated to [-32768, 32767],
// without scaling; a NaN part gives 0.
class sx_complex_to_interleaved_short : public sx_sync_interpolator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_complex_to_interleaved_short_sptr sx_make_complex_to_interleaved_short();
    sx_complex_to_interleaved_short();
};
