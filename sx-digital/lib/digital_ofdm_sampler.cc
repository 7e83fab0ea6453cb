/*
 * Cuts fft_length-sample vectors out of a stream at the places its timing bytes mark, sending at
 * most one vector per call. A mark found by general_work's scan fixes the vector's place and
 * starts a lock; while the lock lasts, missed marks are bridged by stepping one symbol on. After
 * an output the read position is the first sample of the vector just sent, and the next call
 * measures the symbol spacing from there.
 */
#include "digital_ofdm_sampler.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>
#include <sx_types.h>

#include <cstdio>
#include <cstring>

digital_ofdm_sampler_sptr digital_make_ofdm_sampler(unsigned fft_length, unsigned symbol_spacing,
                                                    unsigned timeout)
{
    return std::dynamic_pointer_cast<digital_ofdm_sampler>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_ofdm_sampler(fft_length, symbol_spacing, timeout)));
}

digital_ofdm_sampler::digital_ofdm_sampler(unsigned fft_length, unsigned symbol_spacing,
                                           unsigned timeout)
    : sx_block("ofdm_sampler", sx_make_io_signature2(2, 2, sizeof(sx_complex), sizeof(char)),
               sx_make_io_signature2(2, 2, int(sizeof(sx_complex) * fft_length),
                                     int(sizeof(char) * fft_length))),
      d_state(STATE_NO_SIG), d_timeout_max(timeout), d_timeout(0), d_fft_length(fft_length),
      d_symbol_length(symbol_spacing)
{
    set_relative_rate(1.0 / fft_length);
}

void digital_ofdm_sampler::forecast(int, std::vector<int>& ninput_items_required)
{
    // The scan's last index is fft_length + symbol_length, so both inputs need one item more than
    // that sum.
    for (int& n : ninput_items_required)
        n = int(d_fft_length + d_symbol_length + 1);
}

int digital_ofdm_sampler::general_work(int, std::vector<int>&,
                                       std::vector<const void*>& input_items,
                                       std::vector<void*>& output_items)
{
    const sx_complex* iptr = static_cast<const sx_complex*>(input_items[0]);
    const unsigned char* trigger = static_cast<const unsigned char*>(input_items[1]);
    sx_complex* optr = static_cast<sx_complex*>(output_items[0]);
    unsigned char* outsig = static_cast<unsigned char*>(output_items[1]);

    outsig[0] = 0;
    unsigned index = d_fft_length;
    const unsigned end = d_fft_length + d_symbol_length;
    while (index <= end && trigger[index] == 0)
        index++;

    if (index <= end) {
        outsig[0] = 1;
        // With fft_length 4, a mark at index 6 sends samples 3 to 6 and consumes 3. The mark then
        // lies at index 3, one below the start of the next scan, so it is not found twice.
        std::memcpy(optr, &iptr[index - d_fft_length + 1], d_fft_length * sizeof(sx_complex));
        d_timeout = d_timeout_max;
        d_state = STATE_PREAMBLE;
        consume_each(int(index - d_fft_length + 1));
        return 1;
    }
    if (d_state == STATE_NO_SIG) {
        // Without a lock there is no place to step on from; the next scan starts at the first byte
        // not yet looked at.
        consume_each(int(d_symbol_length + 1));
        return 0;
    }
    std::memcpy(optr, &iptr[d_symbol_length], d_fft_length * sizeof(sx_complex));
    if (d_timeout == 0) {
        // The vector copied above still goes out. With a timeout of 2, this is the third miss in a
        // row.
        printf("TIMEOUT\n");
        d_state = STATE_NO_SIG;
    } else {
        d_timeout--;
    }
    consume_each(int(d_symbol_length));
    return 1;
}
