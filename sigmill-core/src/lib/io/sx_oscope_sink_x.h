#pragma once
// Abstract oscilloscope sink: a block that owns a trigger engine.

#include <sx_oscope_guts.h>
#include <sx_sync_block.h>

#include <mutex>

class sx_oscope_sink_x;
typedef std::shared_ptr<sx_oscope_sink_x> sx_oscope_sink_x_sptr;

// Forwards every setting and reading to its engine under one lock, which
// work also holds over each call's samples: a display thread may change
// the settings while the graph runs, between samples of whole calls, and
// every frame is made under one setting.
class sx_oscope_sink_x : public sx_sync_block {
  public:
    ~sx_oscope_sink_x() override;

    // Frames per second `update_rate`, held within 0.1 and the sample rate;
    // true.
    bool set_update_rate(double update_rate);
    // Keeps one sample in `decimation_count` (values below 1 count as 1);
    // true.
    bool set_decimation_count(int decimation_count);
    // Triggers on channel `channel`, 0 up to the channel count less one;
    // false, changing nothing, for another value.
    bool set_trigger_channel(int channel);
    // Trigger mode `mode`: SX_TRIGGER_FREE_RUN, SX_TRIGGER_AUTO,
    // SX_TRIGGER_NORMAL or SX_TRIGGER_STRIPCHART; true.
    bool set_trigger_mode(sx_trigger_mode mode);
    // Trigger slope `slope`: SX_TRIGGER_SLOPE_POSITIVE or
    // SX_TRIGGER_SLOPE_NEGATIVE; true.
    bool set_trigger_slope(sx_trigger_slope slope);
    // Trigger level `trigger_level`, in the units of the input samples;
    // true.
    bool set_trigger_level(double trigger_level);
    // Trigger level halfway between the smallest and largest of the last
    // 1024 samples of the trigger channel; true.
    bool set_trigger_level_auto();
    // Input sample rate `sample_rate` in samples per second (Hz); the update
    // rate is held within it again; true.
    bool set_sample_rate(double sample_rate);
    // Channel count `nchannels`, 1 to 8; false, changing nothing, for
    // another value.
    bool set_num_channels(int nchannels);

    int num_channels() const;
    double sample_rate() const;
    double update_rate() const;
    int get_decimation_count() const;
    int get_trigger_channel() const;
    sx_trigger_mode get_trigger_mode() const;
    sx_trigger_slope get_trigger_slope() const;
    double get_trigger_level() const;
    int get_samples_per_output_record() const;

  protected:
    sx_oscope_sink_x(const std::string& name, sx_io_signature_sptr input_signature,
                     double sampling_rate);

    double d_sampling_rate;
    sx_oscope_guts* d_guts;    // made by the derived class, deleted here
    mutable std::mutex d_lock; // over the engine
};
