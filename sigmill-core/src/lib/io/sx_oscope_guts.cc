/*
 * Runs a per-sample state machine that cuts triggered frames out of a ring buffer. process_sample
 * decimates, stores the sample at d_obi and steps from hold-off through the trigger search to the
 * post-trigger count, which ends in write_output_records and a new hold-off. Strip-chart mode
 * bypasses these states and tries to send a record for each kept sample. The setters change the
 * same state directly, and those for the trigger restart the search.
 */
#include "sx_oscope_guts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Starting in HOLD_OFF with a count of 511 puts 511 samples in the history before the first
// search. The buffers are sized for 8 channels and the longer strip-chart record, so later changes
// of mode or channel count need no reallocation.
sx_oscope_guts::sx_oscope_guts(double sample_rate, sx_msg_queue_sptr msgq)
    : d_nchannels(1), d_msgq(std::move(msgq)), d_trigger_mode(SX_TRIGGER_AUTO),
      d_trigger_slope(SX_TRIGGER_SLOPE_POSITIVE), d_trigger_channel(0), d_sample_rate(sample_rate),
      d_update_rate(20), d_trigger_level(0), d_obi(0),
      d_buffer(MAX_CHANNELS, std::vector<float>(STRIPCHART_RECORD_SIZE, 0.0f)), d_state(HOLD_OFF),
      d_decimator_count(0), d_decimator_count_init(1), d_hold_off_count(OUTPUT_RECORD_SIZE / 2 - 1),
      d_hold_off_count_init(0), d_pre_trigger_count(0), d_post_trigger_count(0),
      d_post_trigger_count_init(OUTPUT_RECORD_SIZE / 2), d_trigger_off(0)
{
    update_rate_or_decimation_changed();
}

void sx_oscope_guts::process_sample(const float* channel_data)
{
    // The count starts at 0, so the first sample is kept; with a decimation of 4, samples 1, 5, 9
    // and so on follow.
    d_decimator_count--;
    if (d_decimator_count > 0)
        return;
    d_decimator_count = d_decimator_count_init;

    if (d_trigger_mode == SX_TRIGGER_STRIPCHART) {
        for (int c = 0; c < d_nchannels; c++) {
            std::vector<float>& h = d_buffer[size_t(c)];
            // The two ranges overlap, which memmove allows and memcpy does not.
            std::memmove(h.data() + 1, h.data(), (STRIPCHART_RECORD_SIZE - 1) * sizeof(float));
            h[0] = channel_data[c];
        }
        d_trigger_off = 0;
        write_output_records();
        return;
    }

    for (int c = 0; c < d_nchannels; c++)
        d_buffer[size_t(c)][size_t(d_obi)] = channel_data[c];

    switch (d_state) {
    case LOOK_FOR_TRIGGER:
        if (found_trigger())
            enter_post_trigger();
        break;
    case POST_TRIGGER:
        if (--d_post_trigger_count <= 0) {
            write_output_records();
            enter_hold_off();
        }
        break;
    case HOLD_OFF:
        if (--d_hold_off_count <= 0)
            enter_look_for_trigger();
        break;
    }
    // Advancing only after the switch leaves d_obi on the newest sample while a frame is written,
    // so d_obi + 1 is the oldest of the 1024. The mask wraps 1023 to 0.
    d_obi = (d_obi + 1) & (OUTPUT_RECORD_SIZE - 1);
}

bool sx_oscope_guts::found_trigger()
{
    const std::vector<float>& h = d_buffer[size_t(d_trigger_channel)];
    // At d_obi 0 the mask turns -1 into 1023, the slot written just before.
    const float prev = h[size_t((d_obi - 1) & (OUTPUT_RECORD_SIZE - 1))];
    const float now = h[size_t(d_obi)];

    switch (d_trigger_mode) {
    case SX_TRIGGER_FREE_RUN:
        d_trigger_off = 0;
        return true;
    case SX_TRIGGER_AUTO:
        if (++d_pre_trigger_count > OUTPUT_RECORD_SIZE / 2) {
            d_trigger_off = 0; // forced
            return true;
        }
        [[fallthrough]]; // the slope test within the first 512 samples
    case SX_TRIGGER_NORMAL:
        if (d_trigger_slope == SX_TRIGGER_SLOPE_POSITIVE) {
            if (double(now) >= d_trigger_level && double(prev) < d_trigger_level) {
                // The strict test on prev guarantees that now differs from it, so the divisor is
                // not zero. With level 0.5, prev 0.2 and now 0.6 the fraction is 0.75.
                d_trigger_off = float((d_trigger_level - double(prev)) / double(now - prev));
                return true;
            }
        } else {
            if (double(now) <= d_trigger_level && double(prev) > d_trigger_level) {
                d_trigger_off = float((d_trigger_level - double(prev)) / double(now - prev));
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

void sx_oscope_guts::write_output_records()
{
    if (d_msgq->full_p())
        return; // the display is behind: drop the frame
    const int n = get_samples_per_output_record();
    const int mask = n - 1;
    // The extra float holds the trigger fraction: two channels of 1024 samples take 2049 floats.
    sx_message_sptr msg =
        sx_make_message(0, d_nchannels, n, (size_t(d_nchannels) * size_t(n) + 1) * sizeof(float));
    float* out = reinterpret_cast<float*>(msg->payload());
    for (int c = 0; c < d_nchannels; c++) {
        const std::vector<float>& h = d_buffer[size_t(c)];
        for (int k = 0; k < n; k++)
            *out++ = h[size_t((d_obi + 1 + k) & mask)];
    }
    *out = d_trigger_off;
    d_msgq->handle(msg);
}

void sx_oscope_guts::enter_hold_off()
{
    d_state = HOLD_OFF;
    d_hold_off_count = d_hold_off_count_init;
}

// The trigger setters also come here, so changing one cuts a hold-off short or abandons a frame
// still being collected.
void sx_oscope_guts::enter_look_for_trigger()
{
    d_pre_trigger_count = 0;
    d_state = LOOK_FOR_TRIGGER;
}

void sx_oscope_guts::enter_post_trigger()
{
    d_state = POST_TRIGGER;
    // A fraction of 0.75 becomes -0.25 and the count stays 512, placing prev at 510 and the
    // crossing at 510.75. A fraction of 0.25 is kept and the count drops to 511, placing prev at
    // 511 and the crossing at 511.25.
    d_post_trigger_count = d_post_trigger_count_init;
    // Keeps the crossing at 511 + fraction with the fraction in (-0.5, 0.5].
    if (d_trigger_off > 0.5f)
        d_trigger_off -= 1.0f;
    else
        d_post_trigger_count--;
}

void sx_oscope_guts::update_rate_or_decimation_changed()
{
    // Counted in kept samples: 48000 / 20 / 4 gives 600. A hold-off already running keeps its old
    // count.
    d_hold_off_count_init = int(lrint(d_sample_rate / d_update_rate / d_decimator_count_init));
}

bool sx_oscope_guts::set_update_rate(double update_rate)
{
    d_update_rate = std::min(std::max(0.1, update_rate), d_sample_rate);
    update_rate_or_decimation_changed();
    return true;
}

bool sx_oscope_guts::set_decimation_count(int decimation_count)
{
    d_decimator_count_init = std::max(1, decimation_count);
    update_rate_or_decimation_changed();
    return true;
}

bool sx_oscope_guts::set_num_channels(int nchannels)
{
    if (nchannels < 1 || nchannels > MAX_CHANNELS)
        return false;
    d_nchannels = nchannels;
    return true;
}

bool sx_oscope_guts::set_sample_rate(double sample_rate)
{
    d_sample_rate = sample_rate;
    // Applies the clamp again: at a sample rate of 10 an update rate of 20 becomes 10, and raising
    // the sample rate later does not bring 20 back.
    return set_update_rate(update_rate());
}

bool sx_oscope_guts::set_trigger_channel(int channel)
{
    // Checked against the current channel count, so set_num_channels has to come before selecting
    // a higher channel.
    if (channel < 0 || channel >= d_nchannels)
        return false;
    d_trigger_channel = channel;
    trigger_changed();
    return true;
}

bool sx_oscope_guts::set_trigger_mode(sx_trigger_mode mode)
{
    d_trigger_mode = mode;
    trigger_changed();
    return true;
}

bool sx_oscope_guts::set_trigger_slope(sx_trigger_slope slope)
{
    d_trigger_slope = slope;
    trigger_changed();
    return true;
}

bool sx_oscope_guts::set_trigger_level(double trigger_level)
{
    d_trigger_level = trigger_level;
    trigger_changed();
    return true;
}

bool sx_oscope_guts::set_trigger_level_auto()
{
    const std::vector<float>& h = d_buffer[size_t(d_trigger_channel)];
    // Takes the midpoint of the extremes, so -1 and 3 give 1; slots not yet written count as 0.
    auto mm = std::minmax_element(h.begin(), h.begin() + OUTPUT_RECORD_SIZE);
    return set_trigger_level(double(*mm.first + *mm.second) / 2.0);
}

int sx_oscope_guts::get_samples_per_output_record() const
{
    // Both sizes must stay powers of two, because write_output_records wraps its index with n - 1.
    return d_trigger_mode == SX_TRIGGER_STRIPCHART ? STRIPCHART_RECORD_SIZE : OUTPUT_RECORD_SIZE;
}
