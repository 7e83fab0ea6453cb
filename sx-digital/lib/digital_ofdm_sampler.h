#pragma once
// Cuts a received OFDM sample stream into symbols at timing marks.

#include <sx_block.h>

class digital_ofdm_sampler;
typedef std::shared_ptr<digital_ofdm_sampler> digital_ofdm_sampler_sptr;

digital_ofdm_sampler_sptr digital_make_ofdm_sampler(unsigned fft_length, unsigned symbol_spacing,
                                                    unsigned timeout);

// Input 0: complex samples; input 1: one byte per sample, non-zero on the
// last sample of a symbol's window (a timing mark). Each call scans the
// timing bytes fft_length ... fft_length + symbol_spacing; at the first mark
// it sends the fft_length samples ending there (first byte of output 1's
// vector 1); without a mark after a lock it sends the window one symbol
// spacing on (flag 0), up to timeout + 1 times, the last printing "TIMEOUT".
class digital_ofdm_sampler : public sx_block {
  public:
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend digital_ofdm_sampler_sptr
    digital_make_ofdm_sampler(unsigned fft_length, unsigned symbol_spacing, unsigned timeout);
    digital_ofdm_sampler(unsigned fft_length, unsigned symbol_spacing, unsigned timeout);

    enum state_t { STATE_NO_SIG, STATE_PREAMBLE };

    state_t d_state;
    unsigned d_timeout_max;
    unsigned d_timeout;
    unsigned d_fft_length;
    unsigned d_symbol_length;
};
