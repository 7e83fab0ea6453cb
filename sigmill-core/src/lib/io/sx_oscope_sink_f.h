#pragma once
// Oscilloscope sink of 1 to 8 float streams.

#include <sx_oscope_sink_x.h>

class sx_oscope_sink_f;
typedef std::shared_ptr<sx_oscope_sink_f> sx_oscope_sink_f_sptr;

// A scope of float inputs sampled at `sampling_rate` samples per second
// (Hz) that posts its frames on `msgq` (see sx_oscope_guts): code 0, param1
// the channel count, param2 the samples per channel (1024, or 8192 in
// strip-chart mode), payload each channel's samples oldest first, then the
// trigger fraction, all floats. It has no output; a full queue drops the
// frame.
sx_oscope_sink_f_sptr sx_make_oscope_sink_f(double sampling_rate, sx_msg_queue_sptr msgq);

// Feeds its engine one sample of every input at a time; the connected
// input count becomes the channel count (more than 8 fail validation), and
// channels beyond the connected inputs read 0.0.
class sx_oscope_sink_f : public sx_oscope_sink_x {
  public:
    bool check_topology(int ninputs, int noutputs) override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_oscope_sink_f_sptr sx_make_oscope_sink_f(double sampling_rate,
                                                       sx_msg_queue_sptr msgq);
    sx_oscope_sink_f(double sampling_rate, sx_msg_queue_sptr msgq);

    sx_msg_queue_sptr d_msgq;
};
