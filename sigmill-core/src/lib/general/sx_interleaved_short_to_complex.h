#pragma once
// Interleaved 16-bit pairs to complex values.

#include <sx_sync_decimator.h>

#include <memory>

class sx_interleaved_short_to_complex;
typedef std::shared_ptr<sx_interleaved_short_to_complex> sx_interleaved_short_to_complex_sptr;

sx_interleaved_short_to_complex_sptr sx_make_interleaved_short_to_complex();

// Turns each pair of 16-bit items, in-phase first, into one complex value,
// without scaling.
class sx_interleaved_short_to_complex : public sx_sync_decimator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_interleaved_short_to_complex_sptr sx_make_interleaved_short_to_complex();
    sx_interleaved_short_to_complex();
};
