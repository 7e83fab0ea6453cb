#pragma once
// Squelch base blocks: a fading state machine over a signal-present test
// that the derived block supplies.

#include <sx_block.h>
#include <sx_types.h>

#include <vector>

// Passes its input while mute() says a signal is present and silences it
// otherwise, fading in and out over ramp samples with a raised cosine (ramp
// 0: hard switching). Silenced samples become zeros, or with gate set are
// dropped. update_state(sample) runs for every input sample before the
// state machine looks at it; a fade once begun runs to its end before mute()
// is asked again. All state belongs to the block's scheduler thread.
template <typename T> class sx_squelch_base : public sx_block {
  public:
    enum { squelch_closed = 0, squelch_opening = 1, squelch_open = 2, squelch_closing = 3 };

    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

    virtual void update_state(const T& sample);
    virtual bool mute() const;
    // {minimum, maximum, step} of the derived block's squelch setting.
    virtual std::vector<float> squelch_range() const = 0;

  protected:
    sx_squelch_base(const char* name, int ramp, bool gate);

  private:
    int d_ramp;
    int d_ramped;
    bool d_gate;
    double d_envelope;
    int d_state;
};

typedef sx_squelch_base<sx_complex> sx_squelch_base_cc;
typedef sx_squelch_base<float> sx_squelch_base_ff;
