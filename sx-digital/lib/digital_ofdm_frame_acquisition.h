#pragma once
// OFDM frame acquisition: integer carrier offset and equaliser from a known
// symbol.

#include <sx_block.h>
#include <sx_types.h>

#include <vector>

class digital_ofdm_frame_acquisition;
typedef std::shared_ptr<digital_ofdm_frame_acquisition> digital_ofdm_frame_acquisition_sptr;

digital_ofdm_frame_acquisition_sptr
digital_make_ofdm_frame_acquisition(unsigned occupied_carriers, unsigned fft_length,
                                    unsigned cp_length, const std::vector<sx_complex>& known_symbol,
                                    unsigned max_shift);

// Input 0: frequency-domain symbols of fft_length values; input 1: one
// vector of fft_length bytes per symbol whose first byte marks a frame's
// first symbol, which carries the known symbol. On that symbol the integer
// carrier offset is found by correlating neighbour differences with the
// known symbol's, over the shifts -max_shift ... max_shift - 1 that keep the
// occupied block inside the symbol, and one tap per carrier is derived. Every
// symbol then goes out as its occupied carriers at that offset, turned back
// by the phase the offset builds up over the cyclic prefixes and
// equalised; output 1 flags the frame's first symbol. occupied_carriers
// above fft_length and a known symbol of other than occupied_carriers values
// are refused with std::invalid_argument.
class digital_ofdm_frame_acquisition : public sx_block {
  public:
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

    sx_complex coarse_freq_comp(int freq_delta, int count);
    void correlate(const sx_complex* symbol, int zeros_on_left);
    void calculate_equalizer(const sx_complex* symbol, int zeros_on_left);

    int coarse_offset() const { return d_coarse_freq; }
    const std::vector<sx_complex>& taps() const { return d_hestimate; }

  private:
    friend digital_ofdm_frame_acquisition_sptr digital_make_ofdm_frame_acquisition(
        unsigned occupied_carriers, unsigned fft_length, unsigned cp_length,
        const std::vector<sx_complex>& known_symbol, unsigned max_shift);
    digital_ofdm_frame_acquisition(unsigned occupied_carriers, unsigned fft_length,
                                   unsigned cp_length, const std::vector<sx_complex>& known_symbol,
                                   unsigned max_shift);

    unsigned d_occupied_carriers;
    unsigned d_fft_length;
    unsigned d_cplen;
    unsigned d_freq_shift_len;
    std::vector<sx_complex> d_known_symbol;
    std::vector<float> d_known_diff;
    std::vector<float> d_symbol_diff;
    std::vector<sx_complex> d_hestimate;
    int d_coarse_freq;
    unsigned d_phase_count;
};
