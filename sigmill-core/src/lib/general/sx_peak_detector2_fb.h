#pragma once
// Peak detector that flags peaks of a float stream against its running average.

#include <sx_sync_block.h>

#include <cstdint>

class sx_peak_detector2_fb;
typedef std::shared_ptr<sx_peak_detector2_fb> sx_peak_detector2_fb_sptr;

sx_peak_detector2_fb_sptr sx_make_peak_detector2_fb(float threshold_factor_rise, int look_ahead,
                                                    float alpha);

// Watches a float stream against a running average that starts at 0 and,
// outside searches, becomes average * (1 - `alpha`) + x * `alpha` with each
// item x. An item above average * (`threshold_factor_rise` + 1) starts a
// search, so the first positive item starts one. The item that starts a
// search is not itself a candidate: the candidate is the largest of the
// items after it. Once at least `look_ahead` + 1 further items have been
// examined, the first one that does not exceed the candidate ends the
// search and a 1 is written in byte output 0 at the candidate (0
// elsewhere): a burst 8, 5, 3 is flagged on the 5, and a burst 9, 2 with
// look-ahead 0 on the 2, never on the larger item that started the search.
// The average is left as it was during a search and restarts from the
// value of the item that ends it. A search
// still running at the end of a call is handed to the next call, which is
// offered the items from the one before the candidate on again. An
// optional float output 1 carries the running average.
class sx_peak_detector2_fb : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_peak_detector2_fb_sptr sx_make_peak_detector2_fb(float threshold_factor_rise,
                                                               int look_ahead, float alpha);
    sx_peak_detector2_fb(float threshold_factor_rise, int look_ahead, float alpha);

    // The result of a call that has examined noutput_items items; moves the
    // candidate index to where the candidate stands in the next call.
    int items_to_produce(int noutput_items);

    float d_threshold_factor_rise;
    int32_t d_look_ahead;
    int32_t d_look_ahead_remaining;
    int32_t d_peak_ind;
    float d_peak_val;
    float d_alpha;
    float d_avg;
    bool d_found;
    // True once an item of the running search has become the candidate, so
    // that d_peak_ind is never taken from an earlier search.
    bool d_have_candidate;
    // Flag owed to a later call: set when a search ended while its
    // candidate lay past the last output item of the call; the index of
    // the candidate counted from the first item of the next call.
    bool d_flag_pending;
    int32_t d_pending_ind;
};
