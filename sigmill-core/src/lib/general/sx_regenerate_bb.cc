/*
 * Copies input pulses to the output and adds a limited train of further pulses after each one. A
 * countdown and a pulse count drive the train and persist between work calls. The setters leave
 * both alone and post new settings to d_update, which work takes up at the start of a call.
 */
#include "sx_regenerate_bb.h"

#include <sx_sptr_magic.h>

sx_regenerate_bb_sptr sx_make_regenerate_bb(int period, unsigned int max_regen)
{
    return std::dynamic_pointer_cast<sx_regenerate_bb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_regenerate_bb(period, max_regen)));
}

// A count that starts at max_regen keeps the regeneration branch closed until the first input
// pulse.
sx_regenerate_bb::sx_regenerate_bb(int period, unsigned int max_regen)
    : sx_sync_block("regenerate_bb", sx_make_io_signature(1, 1, 1), sx_make_io_signature(1, 1, 1)),
      d_period(period), d_countdown(0), d_max_regen(max_regen), d_regen_count(max_regen),
      d_update(settings{period, max_regen})
{
}

void sx_regenerate_bb::set_max_regen(unsigned int max_regen)
{
    std::lock_guard<std::mutex> lock(d_setter_mutex);
    settings s = d_update.get();
    s.max_regen = max_regen;
    d_update.set(s);
}

void sx_regenerate_bb::set_period(int period)
{
    std::lock_guard<std::mutex> lock(d_setter_mutex);
    settings s = d_update.get();
    s.period = period;
    d_update.set(s);
}

int sx_regenerate_bb::work(int noutput_items, std::vector<const void*>& input_items,
                           std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    settings s;
    if (d_update.take(s)) {
        // Either setter stops regeneration until the next input pulse.
        d_period = s.period;
        d_max_regen = s.max_regen;
        d_countdown = 0;
        d_regen_count = s.max_regen;
    }
    for (int i = 0; i < noutput_items; i++) {
        out[i] = 0;
        if (d_regen_count < d_max_regen) {
            d_countdown--;
            if (d_countdown == 0) {
                out[i] = 1;
                d_countdown = d_period;
                d_regen_count++;
            }
        }
        // Comes after the regeneration step, so an input pulse restarts both period and count even
        // where a regenerated pulse falls due. With period 3 and max_regen 2, a pulse at item 0
        // gives 1s at 0, 3 and 6.
        if (in[i] == 1) {
            d_countdown = d_period;
            out[i] = 1;
            d_regen_count = 0;
        }
    }
    return noutput_items;
}
