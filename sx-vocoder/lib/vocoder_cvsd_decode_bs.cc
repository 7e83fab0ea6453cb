/*
 * Wraps the CVSD core as a block that produces eight samples for each input byte. The core is
 * built from the caller's parameters and lives as long as the block, so decoding continues from
 * one call to the next.
 */
#include "vocoder_cvsd_decode_bs.h"

#include "cvsd_core.h"

#include <sx_sptr_magic.h>

vocoder_cvsd_decode_bs_sptr vocoder_make_cvsd_decode_bs(short step_min, short step_max,
                                                        double step_decay, double accum_decay,
                                                        int counter_limit, int run_length,
                                                        short accum_max, short accum_min)
{
    // The order is accum_max before accum_min; both are shorts, so swapped arguments compile
    // without complaint.
    return std::dynamic_pointer_cast<vocoder_cvsd_decode_bs>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new vocoder_cvsd_decode_bs(step_min, step_max, step_decay, accum_decay, counter_limit,
                                       run_length, accum_max, accum_min)));
}

vocoder_cvsd_decode_bs::vocoder_cvsd_decode_bs(short step_min, short step_max, double step_decay,
                                               double accum_decay, int counter_limit,
                                               int run_length, short accum_max, short accum_min)
    : sx_sync_interpolator("vocoder_cvsd_decode_bs",
                           sx_make_io_signature(1, 1, sizeof(unsigned char)),
                           sx_make_io_signature(1, 1, sizeof(short)), 8),
      d_core(new cvsd_core("vocoder_cvsd_decode_bs", step_min, step_max, step_decay, accum_decay,
                           counter_limit, run_length, accum_max, accum_min))
{
}

// Defined here, where cvsd_core is a complete type; the header just declares it, and unique_ptr
// cannot delete an incomplete type.
vocoder_cvsd_decode_bs::~vocoder_cvsd_decode_bs() {}

// noutput_items is a multiple of 8, the output multiple of the base.
int vocoder_cvsd_decode_bs::work(int noutput_items, std::vector<const void*>& input_items,
                                 std::vector<void*>& output_items)
{
    // The core is given a count of bytes, not samples: 16 output samples take 2 input bytes.
    d_core->decode(static_cast<const unsigned char*>(input_items[0]),
                   static_cast<short*>(output_items[0]), noutput_items / 8);
    return noutput_items;
}
