#pragma once
// Each byte as eight antipodal float symbols.

#include <sx_sync_interpolator.h>

class sx_bytes_to_syms;
typedef std::shared_ptr<sx_bytes_to_syms> sx_bytes_to_syms_sptr;

sx_bytes_to_syms_sptr sx_make_bytes_to_syms();

// Most significant bit first: a 1 bit is +1.0, a 0 bit -1.0.
class sx_bytes_to_syms : public sx_sync_interpolator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_bytes_to_syms_sptr sx_make_bytes_to_syms();
    sx_bytes_to_syms();
};
