#pragma once
// Puts known preamble symbols in front of every OFDM packet.

#include <sx_block.h>
#include <sx_types.h>

#include <vector>

class digital_ofdm_insert_preamble;
typedef std::shared_ptr<digital_ofdm_insert_preamble> digital_ofdm_insert_preamble_sptr;

digital_ofdm_insert_preamble_sptr
digital_make_ofdm_insert_preamble(int fft_length,
                                  const std::vector<std::vector<sx_complex>>& preamble);

// Input 0: symbols of fft_length complex values; input 1: one flag byte per
// symbol, bit 0 marking a packet's first symbol. Symbols before the first
// flagged one are dropped; each flagged symbol starts a frame: the preamble
// symbols, then the flagged symbol and those after it. The optional output 1
// flags each frame's first symbol. Every preamble symbol must have
// fft_length values (std::invalid_argument).
class digital_ofdm_insert_preamble : public sx_block {
  public:
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend digital_ofdm_insert_preamble_sptr
    digital_make_ofdm_insert_preamble(int fft_length,
                                      const std::vector<std::vector<sx_complex>>& preamble);
    digital_ofdm_insert_preamble(int fft_length,
                                 const std::vector<std::vector<sx_complex>>& preamble);

    enum state_t { ST_IDLE, ST_PREAMBLE, ST_FIRST_PAYLOAD, ST_PAYLOAD };

    void enter_idle();
    void enter_preamble();
    void enter_first_payload();
    void enter_payload();

    int d_fft_length;
    const std::vector<std::vector<sx_complex>> d_preamble;
    int d_state;
    int d_nsymbols_output;
    int d_pending_flag;
};
