#pragma once
// A gain of an equaliser that another thread may change while it runs.

#include <pending_update.h>

namespace sigmill {
namespace detail {

// The value in force belongs to the work thread; set() hands a new one over
// and take() (at the start of each work call) puts it in force. get()
// reports the last value set.
class equalizer_gain {
  public:
    explicit equalizer_gain(float v) : d_value(v), d_pending(v) {}
    void set(float v) { d_pending.set(v); }
    float get() const { return d_pending.get(); }
    void take() { d_pending.take(d_value); }
    float value() const { return d_value; }

  private:
    float d_value;
    pending_update<float> d_pending;
};

// v limited to [-1, 1] by comparison.
inline float clip1(float v)
{
    return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
}

} // namespace detail
} // namespace sigmill
