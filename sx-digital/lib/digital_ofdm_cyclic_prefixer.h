#pragma once
// Cyclic prefix for OFDM symbols in the time domain.

#include <sx_sync_interpolator.h>

class digital_ofdm_cyclic_prefixer;
typedef std::shared_ptr<digital_ofdm_cyclic_prefixer> digital_ofdm_cyclic_prefixer_sptr;

digital_ofdm_cyclic_prefixer_sptr digital_make_ofdm_cyclic_prefixer(unsigned symbol_size,
                                                                    unsigned prefixed_size);

// Turns each vector of symbol_size complex values into prefixed_size single
// samples: the vector's last prefixed_size - symbol_size values, then the
// whole vector. symbol_size <= prefixed_size <= 2 symbol_size, else
// std::invalid_argument. A call offered fewer than prefixed_size items (a
// graph run with a smaller max_noutput_items) ends the block with a message
// on the standard error stream.
class digital_ofdm_cyclic_prefixer : public sx_sync_interpolator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend digital_ofdm_cyclic_prefixer_sptr
    digital_make_ofdm_cyclic_prefixer(unsigned symbol_size, unsigned prefixed_size);
    digital_ofdm_cyclic_prefixer(unsigned symbol_size, unsigned prefixed_size);

    unsigned d_input_size;
    unsigned d_output_size;
};
