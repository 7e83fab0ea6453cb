/*
 * Wraps the CVSD core as a block that turns eight samples into one byte. Parameters go straight to
 * the core when the block is made, and the same core then serves each call. A decoder needs the
 * same parameters to follow the encoder's steps.
 */
#include "vocoder_cvsd_encode_sb.h"

#include "cvsd_core.h"

#include <sx_sptr_magic.h>

vocoder_cvsd_encode_sb_sptr vocoder_make_cvsd_encode_sb(short step_min, short step_max,
                                                        double step_decay, double accum_decay,
                                                        int counter_limit, int run_length,
                                                        short accum_max, short accum_min)
{
    return std::dynamic_pointer_cast<vocoder_cvsd_encode_sb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new vocoder_cvsd_encode_sb(step_min, step_max, step_decay, accum_decay, counter_limit,
                                       run_length, accum_max, accum_min)));
}

vocoder_cvsd_encode_sb::vocoder_cvsd_encode_sb(short step_min, short step_max, double step_decay,
                                               double accum_decay, int counter_limit,
                                               int run_length, short accum_max, short accum_min)
    : sx_sync_decimator("vocoder_cvsd_encode_sb", sx_make_io_signature(1, 1, sizeof(short)),
                        sx_make_io_signature(1, 1, sizeof(unsigned char)), 8),
      d_core(new cvsd_core("vocoder_cvsd_encode_sb", step_min, step_max, step_decay, accum_decay,
                           counter_limit, run_length, accum_max, accum_min))
{
}

// Has to stay in this file: destroying the unique_ptr needs the full definition of cvsd_core,
// which the header leaves out.
vocoder_cvsd_encode_sb::~vocoder_cvsd_encode_sb() {}

int vocoder_cvsd_encode_sb::work(int noutput_items, std::vector<const void*>& input_items,
                                 std::vector<void*>& output_items)
{
    // The count passed is in output bytes, and the input holds eight times as many samples: 3
    // bytes come from 24 samples.
    d_core->encode(static_cast<const short*>(input_items[0]),
                   static_cast<unsigned char*>(output_items[0]), noutput_items);
    return noutput_items;
}
