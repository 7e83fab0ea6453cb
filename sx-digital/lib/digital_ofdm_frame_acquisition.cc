/*
 * A flagged symbol sets the state that the symbols after it use: correlate finds the carrier
 * offset, then calculate_equalizer derives the taps at that offset. general_work applies both to
 * each symbol, flagged or not, along with a phase correction that grows with d_phase_count. Until
 * a first flag arrives the taps are zero.
 */
#include "digital_ofdm_frame_acquisition.h"

#include <sx_io_signature.h>
#include <sx_sincos.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
constexpr unsigned MAX_NUM_SYMBOLS = 1000;

inline float mag_sqrd(const sx_complex& v)
{
    const float m = std::abs(v);
    return m * m;
}
} // namespace

digital_ofdm_frame_acquisition_sptr
digital_make_ofdm_frame_acquisition(unsigned occupied_carriers, unsigned fft_length,
                                    unsigned cp_length, const std::vector<sx_complex>& known_symbol,
                                    unsigned max_shift)
{
    return std::dynamic_pointer_cast<digital_ofdm_frame_acquisition>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new digital_ofdm_frame_acquisition(
            occupied_carriers, fft_length, cp_length, known_symbol, max_shift)));
}

digital_ofdm_frame_acquisition::digital_ofdm_frame_acquisition(
    unsigned occupied_carriers, unsigned fft_length, unsigned cp_length,
    const std::vector<sx_complex>& known_symbol, unsigned max_shift)
    : sx_block(
          "ofdm_frame_acquisition",
          sx_make_io_signature2(2, 2, int(sizeof(sx_complex) * fft_length),
                                int(sizeof(char) * fft_length)),
          sx_make_io_signature2(2, 2, int(sizeof(sx_complex) * occupied_carriers), sizeof(char))),
      d_occupied_carriers(occupied_carriers), d_fft_length(fft_length), d_cplen(cp_length),
      d_freq_shift_len(max_shift), d_known_symbol(known_symbol), d_coarse_freq(0), d_phase_count(0)
{
    // Every carrier read and every tap written must exist.
    if (occupied_carriers > fft_length)
        throw std::invalid_argument(
            "digital_ofdm_frame_acquisition: occupied_carriers must be <= fft_length");
    if (known_symbol.size() != occupied_carriers)
        throw std::invalid_argument(
            "digital_ofdm_frame_acquisition: the known symbol must have occupied_carriers values");
    d_symbol_diff.assign(fft_length, 0.0f);
    d_known_diff.assign(occupied_carriers, 0.0f);
    d_hestimate.assign(occupied_carriers, sx_complex(0, 0));
    // Only even entries are filled, so odd carriers add nothing to the sums in correlate. Writing
    // the bound as i + 2 avoids unsigned wraparound for a symbol of fewer than two values.
    for (size_t i = 0; i + 2 < d_known_symbol.size(); i += 2)
        d_known_diff[i] = mag_sqrd(d_known_symbol[i] - d_known_symbol[i + 2]);
}

void digital_ofdm_frame_acquisition::forecast(int, std::vector<int>& ninput_items_required)
{
    // general_work handles one symbol per call, however many outputs are requested.
    for (int& n : ninput_items_required)
        n = 1;
}

sx_complex digital_ofdm_frame_acquisition::coarse_freq_comp(int freq_delta, int symbol_count)
{
    // An offset of 2 carriers with a prefix of 16 and a length of 64 turns by -pi per symbol. The
    // double constant stands first so that a negative freq_delta is not converted to unsigned when
    // multiplied by d_cplen.
    const float angle =
        static_cast<float>(-6.283185307179586 * freq_delta * d_cplen / d_fft_length * symbol_count);
    float s, c;
    sx_sincosf(angle, &s, &c);
    return sx_complex(c, s);
}

void digital_ofdm_frame_acquisition::correlate(const sx_complex* symbol, int zeros_on_left)
{
    std::fill(d_symbol_diff.begin(), d_symbol_diff.end(), 0.0f);
    // The squared magnitude of a difference is unchanged by a phase common to both carriers, so
    // the match works before the phase is known. The last two entries have no partner and stay 0.
    for (unsigned i = 0; i + 2 < d_fft_length; i++)
        d_symbol_diff[i] = mag_sqrd(symbol[i] - symbol[i + 2]);

    // Shifts from -max_shift to max_shift - 1 that keep the occupied block
    // inside the symbol.
    const long z = zeros_on_left;
    // Signed arithmetic lets the lower bound go negative before it is clamped. With 64 carriers,
    // 48 occupied, 8 zeros on the left and max_shift 10, i runs from 0 to 16, that is shifts -8 to
    // 8.
    const long first = std::max(0L, z - long(d_freq_shift_len));
    const long last =
        std::min(z + long(d_freq_shift_len) - 1, long(d_fft_length) - long(d_occupied_carriers));
    float max_sum = 0.0f;
    long index = 0;
    for (long i = first; i <= last; i++) {
        float sum = 0.0f;
        for (unsigned j = 0; j < d_occupied_carriers; j++)
            sum += d_known_diff[j] * d_symbol_diff[size_t(i) + j];
        // On equal sums the lowest shift stays.
        if (sum > max_sum) {
            max_sum = sum;
            index = i;
        }
    }
    d_coarse_freq = int(index - z);
}

void digital_ofdm_frame_acquisition::calculate_equalizer(const sx_complex* symbol,
                                                         int zeros_on_left)
{
    // The count of 1 matches the one general_work uses for a flagged symbol, so its even carriers
    // come out as the known values, up to rounding.
    const sx_complex coarse = coarse_freq_comp(d_coarse_freq, 1);
    const int s = zeros_on_left + d_coarse_freq;
    d_hestimate[0] = d_known_symbol[0] / (coarse * symbol[s]);
    unsigned i = 2;
    for (; i < d_occupied_carriers; i += 2) {
        d_hestimate[i] = d_known_symbol[i] / (coarse * symbol[s + int(i)]);
        // Odd carriers are not measured but take the mean of their neighbours: taps 1 and 3 give 2
        // between them. The right neighbour must therefore be computed first.
        d_hestimate[i - 1] = (d_hestimate[i] + d_hestimate[i - 2]) / sx_complex(2.0f, 0.0f);
    }
    // With an even number of carriers the last one has no right neighbour and copies the left;
    // with 48, tap 47 takes tap 46.
    if (d_occupied_carriers % 2 == 0)
        d_hestimate[d_occupied_carriers - 1] = d_hestimate[d_occupied_carriers - 2];
}

int digital_ofdm_frame_acquisition::general_work(int, std::vector<int>&,
                                                 std::vector<const void*>& input_items,
                                                 std::vector<void*>& output_items)
{
    const sx_complex* symbol = static_cast<const sx_complex*>(input_items[0]);
    const unsigned char* signal_in = static_cast<const unsigned char*>(input_items[1]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    unsigned char* signal_out = static_cast<unsigned char*>(output_items[1]);

    const int unoccupied = int(d_fft_length) - int(d_occupied_carriers);
    // An odd remainder puts the extra carrier on the left: 64 less 49 leaves 15, split as 8 and 7.
    const int zeros_on_left = int(std::ceil(unoccupied * 0.5));

    if (signal_in[0]) {
        // Restarts the phase at the frame's first symbol, the reference for the taps derived
        // below.
        d_phase_count = 1;
        correlate(symbol, zeros_on_left);
        calculate_equalizer(symbol, zeros_on_left);
        signal_out[0] = 1;
    } else {
        signal_out[0] = 0;
    }

    // Must follow the branch above, so that a flagged symbol is already corrected with its own
    // offset and count.
    const sx_complex comp = coarse_freq_comp(d_coarse_freq, int(d_phase_count));
    const int s = zeros_on_left + d_coarse_freq;
    for (unsigned i = 0; i < d_occupied_carriers; i++)
        out[i] = (d_hestimate[i] * comp) * symbol[s + int(i)];

    d_phase_count++;
    // Keeps the count, and with it the angle passed to the sine and cosine, bounded when no new
    // frame arrives; 999 is followed by 1.
    if (d_phase_count == MAX_NUM_SYMBOLS)
        d_phase_count = 1;
    // Both inputs advance together, which keeps each flag vector paired with its symbol.
    consume_each(1);
    return 1;
}
