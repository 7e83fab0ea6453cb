/*
 * Feeds up to eight parallel float streams to the oscilloscope engine, one sample of each at a
 * time. check_topology makes the number of connected inputs the channel count, and work then
 * gathers element i of each input into one array for process_sample.
 */
#include "sx_oscope_sink_f.h"

#include <sx_sptr_magic.h>

sx_oscope_sink_f_sptr sx_make_oscope_sink_f(double sampling_rate, sx_msg_queue_sptr msgq)
{
    return std::dynamic_pointer_cast<sx_oscope_sink_f>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_oscope_sink_f(sampling_rate, std::move(msgq))));
}

sx_oscope_sink_f::sx_oscope_sink_f(double sampling_rate, sx_msg_queue_sptr msgq)
    : sx_oscope_sink_x("oscope_sink_f", sx_make_io_signature(1, 8, sizeof(float)), sampling_rate),
      d_msgq(std::move(msgq))
{
    d_guts = new sx_oscope_guts(d_sampling_rate, d_msgq);
}

bool sx_oscope_sink_f::check_topology(int ninputs, int)
{
    return set_num_channels(ninputs);
}

int sx_oscope_sink_f::work(int noutput_items, std::vector<const void*>& input_items,
                           std::vector<void*>&)
{
    const size_t ni = input_items.size();
    float sample[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // channels without an input read 0.0
    // The engine does no locking, so d_lock is held for the whole call. process_sample reads as
    // many elements as it has channels, at most the eight that sample holds.
    std::lock_guard<std::mutex> guard(d_lock);
    for (int i = 0; i < noutput_items; i++) {
        for (size_t k = 0; k < ni && k < 8; k++)
            sample[k] = static_cast<const float*>(input_items[k])[i];
        d_guts->process_sample(sample);
    }
    return noutput_items;
}
