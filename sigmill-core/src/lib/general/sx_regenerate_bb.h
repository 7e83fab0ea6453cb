#pragma once
// Passes pulses on and regenerates further ones at a fixed period.

#include <pending_update.h>
#include <sx_sync_block.h>

#include <mutex>

class sx_regenerate_bb;
typedef std::shared_ptr<sx_regenerate_bb> sx_regenerate_bb_sptr;

sx_regenerate_bb_sptr sx_make_regenerate_bb(int period, unsigned int max_regen);

// Outputs 1 for every input byte equal to 1 and, after it, up to `max_regen`
// further 1s at `period`, 2 period, ... items, until the next input pulse;
// 0 elsewhere. The setters may be called from any thread while the graph
// runs: the next work call takes the new values up, and no pulse is then
// regenerated until the next input pulse.
class sx_regenerate_bb : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // At most `max_regen` regenerated pulses after each input pulse.
    void set_max_regen(unsigned int max_regen);
    // Regenerated pulses every `period` items.
    void set_period(int period);

  private:
    friend sx_regenerate_bb_sptr sx_make_regenerate_bb(int period, unsigned int max_regen);
    sx_regenerate_bb(int period, unsigned int max_regen);

    struct settings {
        int period;
        unsigned int max_regen;
    };

    int d_period;
    int d_countdown;
    unsigned int d_max_regen;
    unsigned int d_regen_count;
    std::mutex d_setter_mutex; // serialises read-modify-write of the settings
    pending_update<settings> d_update;
};
