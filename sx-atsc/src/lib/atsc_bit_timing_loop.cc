/*
 * Turns a float stream into one sample per symbol with a tag beside it, working as a feedback
 * loop: d_interp produces a sample, and d_sssr takes it and gives back the tag's values and the
 * timing adjustment for the next sample. general_work delegates to work, which leaves the input
 * position it reached in d_si for consume_each.
 */
#include "atsc_bit_timing_loop.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <iostream>

atsc_bit_timing_loop_sptr atsc_make_bit_timing_loop()
{
    return std::dynamic_pointer_cast<atsc_bit_timing_loop>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_bit_timing_loop()));
}

atsc_bit_timing_loop::atsc_bit_timing_loop()
    : sx_block("atsc_bit_timing_loop", sx_make_io_signature(1, 1, sizeof(float)),
               sx_make_io_signature(2, 2, sizeof(float))),
      d_interp(ratio_of_rx_clock_to_symbol_freq),
      d_rx_clock_to_symbol_freq(ratio_of_rx_clock_to_symbol_freq), d_si(0)
{
}

void atsc_bit_timing_loop::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    const int n = static_cast<int>(noutput_items * d_rx_clock_to_symbol_freq) + 1499;
    for (int& r : ninput_items_required)
        r = n;
}

int atsc_bit_timing_loop::general_work(int noutput_items, std::vector<int>&,
                                       std::vector<const void*>& input_items,
                                       std::vector<void*>& output_items)
{
    const int r = work(noutput_items, input_items, output_items);
    if (r > 0)
        consume_each(d_si);
    return r;
}

int atsc_bit_timing_loop::work(int noutput_items, std::vector<const void*>& input_items,
                               std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    float* out_sample = static_cast<float*>(output_items[0]);
    atsc::syminfo* out_tag = static_cast<atsc::syminfo*>(output_items[1]);

    d_si = 0;
    // This is the same bound that forecast requests, 1499 items on top of the rate-scaled count,
    // so zero outputs would give 1499. The interpolator is told this figure because work receives
    // no input counts.
    const int available = static_cast<int>(
        static_cast<unsigned>(1500.0 + noutput_items * d_rx_clock_to_symbol_freq - 1.0));
    double timing_adjustment = 0.0;
    int k;
    for (k = 0; k < noutput_items; k++) {
        float sample;
        // Leaving before anything is stored at k makes k the number of complete sample and tag
        // pairs.
        if (!d_interp.update(in, available, &d_si, timing_adjustment, &sample)) {
            std::cerr << "SxAtscBitTimingLoop3: ran short on data...\n";
            break;
        }
        bool seg_locked;
        int symbol_index;
        d_sssr.update(sample, &seg_locked, &symbol_index, &timing_adjustment);
        out_sample[k] = sample;
        atsc::syminfo tag{};
        tag.symbol_index = static_cast<unsigned>(symbol_index);
        tag.locked = seg_locked ? 1 : 0;
        out_tag[k] = tag;
    }
    return k;
}
