#include "sx_peak_detector2_fb.h"

#include <sx_sptr_magic.h>

#include <cstring>
#include <limits>

sx_peak_detector2_fb_sptr sx_make_peak_detector2_fb(float threshold_factor_rise, int look_ahead,
                                                    float alpha)
{
    return std::dynamic_pointer_cast<sx_peak_detector2_fb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_peak_detector2_fb(threshold_factor_rise, look_ahead, alpha)));
}

sx_peak_detector2_fb::sx_peak_detector2_fb(float threshold_factor_rise, int look_ahead, float alpha)
    : sx_sync_block("peak_detector2_fb", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature2(1, 2, sizeof(char), sizeof(float))),
      d_threshold_factor_rise(threshold_factor_rise), d_look_ahead(look_ahead),
      d_look_ahead_remaining(0), d_peak_ind(0), d_peak_val(0.0f), d_alpha(alpha), d_avg(0.0f),
      d_found(false), d_have_candidate(false), d_flag_pending(false), d_pending_ind(0)
{
}

int sx_peak_detector2_fb::work(int noutput_items, std::vector<const void*>& input_items,
                               std::vector<void*>& output_items)
{
    if (noutput_items <= 0)
        return 0;

    const float* in = static_cast<const float*>(input_items[0]);
    char* flags = static_cast<char*>(output_items[0]);
    float* avg_out = output_items.size() > 1 ? static_cast<float*>(output_items[1]) : nullptr;

    std::memset(flags, 0, size_t(noutput_items));

    // A flag owed by an earlier call lands on this call's items; it stays
    // owed until a call produces the item it marks.
    const bool owed = d_flag_pending;
    const int owed_ind = d_pending_ind;
    d_flag_pending = false;
    if (owed && owed_ind < noutput_items)
        flags[owed_ind] = 1;

    for (int i = 0; i < noutput_items; i++) {
        const float x = in[i];
        if (d_found) {
            if (x > d_peak_val) {
                d_peak_val = x;
                d_peak_ind = i;
                d_have_candidate = true;
            } else if (d_look_ahead_remaining <= 0) {
                if (d_have_candidate) {
                    if (d_peak_ind < noutput_items) {
                        flags[d_peak_ind] = 1;
                    } else {
                        d_flag_pending = true;
                        d_pending_ind = d_peak_ind;
                    }
                }
                d_avg = x;
                d_found = false;
                d_have_candidate = false;
            }
            d_look_ahead_remaining--;
        } else {
            if (x > d_avg * (d_threshold_factor_rise + 1.0f)) {
                d_found = true;
                d_have_candidate = false;
                d_look_ahead_remaining = d_look_ahead;
                d_peak_val = -std::numeric_limits<float>::infinity();
            } else {
                const float a = d_avg * (1.0f - d_alpha);
                const float b = x * d_alpha;
                d_avg = a + b;
            }
        }
        if (avg_out)
            avg_out[i] = d_avg;
    }

    const int produced = items_to_produce(noutput_items);
    if (owed && owed_ind >= produced) {
        d_flag_pending = true;
        d_pending_ind = owed_ind;
    }
    if (d_flag_pending)
        d_pending_ind -= produced;
    return produced;
}

int sx_peak_detector2_fb::items_to_produce(int noutput_items)
{
    if (!d_found)
        return noutput_items;

    // The call ends inside a search. Hand the items from the one before the
    // candidate on to the next call, so that the candidate stands at index 1
    // there. Without a candidate yet every item may go; with the candidate
    // at index 0 nothing can go and it stays at index 0.
    if (!d_have_candidate)
        return noutput_items;
    if (d_peak_ind >= 1) {
        const int keep_from = d_peak_ind - 1;
        d_peak_ind = 1;
        return keep_from;
    }
    return 0;
}
