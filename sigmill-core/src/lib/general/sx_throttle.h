#pragma once
// Pass-through block that holds a stream to an average item rate.

#include <sx_sync_block.h>

#include <cstddef>
#include <memory>

class sx_throttle;
typedef std::shared_ptr<sx_throttle> sx_throttle_sptr;

// A throttle for items of itemsize bytes at samples_per_sec items per
// second. A rate that is not a positive finite number raises
// std::invalid_argument.
sx_throttle_sptr sx_make_throttle(size_t itemsize, double samples_per_sec);

// Copies its input to its output unchanged and, before each copy, sleeps
// until the wall clock has caught up with the items already passed, so a
// graph without hardware runs at about the set rate. The schedule starts at
// the factory call or the last set_sample_rate. Stopping the graph ends a
// sleep at once; a downstream block that has finished ends it soon after,
// and the throttle then reports itself finished.
class sx_throttle : public virtual sx_sync_block {
  public:
    // Restarts the schedule from now at the new rate (items per second); may
    // be called while the graph runs.
    virtual void set_sample_rate(double rate) = 0;
    ~sx_throttle() override;

  protected:
    explicit sx_throttle(size_t itemsize);
};
