#pragma once
// The implementation of the throttle.

#include <sx_throttle.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <cstdint>

// The throttle's state and work. work and set_sample_rate share the
// schedule under a mutex; a sleeping work waits on a condition that
// set_sample_rate signals, so a new rate applies to a sleep in progress.
// A sleeping work also ends, reporting the block finished, once its output
// buffer is marked done (its reader has finished), so a graph whose
// downstream is done does not wait for the rest of a sleep. Lock order: the
// throttle's mutex, then the output buffer's.
class sx_throttle_impl : public sx_throttle {
  public:
    explicit sx_throttle_impl(size_t itemsize);
    void set_sample_rate(double rate) override;
    ~sx_throttle_impl() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    // Sleeps while more items have passed than the schedule allows by now;
    // false when the sleep ended because the downstream is done.
    bool wait_for_schedule(boost::unique_lock<boost::mutex>& lock);
    // True when the output buffer is marked done.
    bool downstream_done() const;

    const size_t d_itemsize;
    boost::mutex d_mutex;
    boost::condition_variable d_restarted;
    boost::posix_time::ptime d_start; // UTC, microsecond resolution
    uint64_t d_total_samples;         // items passed since d_start
    double d_samples_per_us;          // the rate per microsecond
    uint64_t d_generation;            // counts set_sample_rate calls
};
