#pragma once
// Trigger and record engine of the oscilloscope sinks.

#include <sx_msg_queue.h>

#include <vector>

typedef int sx_trigger_mode;
constexpr sx_trigger_mode SX_TRIGGER_FREE_RUN = 0;
constexpr sx_trigger_mode SX_TRIGGER_AUTO = 1; // forced trigger after 512 samples without one
constexpr sx_trigger_mode SX_TRIGGER_NORMAL = 2;
constexpr sx_trigger_mode SX_TRIGGER_STRIPCHART = 3;

typedef int sx_trigger_slope;
constexpr sx_trigger_slope SX_TRIGGER_SLOPE_POSITIVE = 0;
constexpr sx_trigger_slope SX_TRIGGER_SLOPE_NEGATIVE = 1;

// Sees one multi-channel sample at a time: keeps a 1024-sample history per
// channel, waits out a hold-off (sample rate / update rate / decimation
// samples), looks for the trigger on one channel and, 512 samples after it,
// sends a frame: code 0, param1 the channel count, param2 the samples per
// channel (1024; 8192 in strip-chart mode), payload each channel's window
// oldest first and then the trigger fraction (the level crossing lies at
// sample 511 + fraction). A full queue drops the frame. No locking: the
// owner serialises process_sample and the setters.
class sx_oscope_guts {
  public:
    sx_oscope_guts(double sample_rate, sx_msg_queue_sptr msgq);

    // channel k's value at element k, for every channel of num_channels().
    void process_sample(const float* channel_data);

    bool set_update_rate(double update_rate);
    bool set_decimation_count(int decimation_count);
    bool set_num_channels(int nchannels);
    bool set_sample_rate(double sample_rate);
    bool set_trigger_channel(int channel);
    bool set_trigger_mode(sx_trigger_mode mode);
    bool set_trigger_slope(sx_trigger_slope slope);
    bool set_trigger_level(double trigger_level);
    bool set_trigger_level_auto();

    int num_channels() const { return d_nchannels; }
    double sample_rate() const { return d_sample_rate; }
    double update_rate() const { return d_update_rate; }
    int get_decimation_count() const { return d_decimator_count_init; }
    int get_trigger_channel() const { return d_trigger_channel; }
    sx_trigger_mode get_trigger_mode() const { return d_trigger_mode; }
    sx_trigger_slope get_trigger_slope() const { return d_trigger_slope; }
    double get_trigger_level() const { return d_trigger_level; }
    int get_samples_per_output_record() const;

  private:
    enum { HOLD_OFF = 0, LOOK_FOR_TRIGGER = 1, POST_TRIGGER = 2 };
    static constexpr int MAX_CHANNELS = 8;
    static constexpr int OUTPUT_RECORD_SIZE = 1024;
    static constexpr int STRIPCHART_RECORD_SIZE = 8192;

    void enter_hold_off();
    void enter_look_for_trigger();
    void enter_post_trigger();
    bool found_trigger();
    void write_output_records();
    void update_rate_or_decimation_changed();
    void trigger_changed() { enter_look_for_trigger(); }

    int d_nchannels;
    sx_msg_queue_sptr d_msgq;
    sx_trigger_mode d_trigger_mode;
    sx_trigger_slope d_trigger_slope;
    int d_trigger_channel;
    double d_sample_rate;
    double d_update_rate;
    double d_trigger_level;
    int d_obi; // write index, 0 .. 1023
    std::vector<std::vector<float>> d_buffer;
    int d_state;
    int d_decimator_count;
    int d_decimator_count_init;
    int d_hold_off_count;
    int d_hold_off_count_init;
    int d_pre_trigger_count;
    int d_post_trigger_count;
    int d_post_trigger_count_init;
    float d_trigger_off;
};
