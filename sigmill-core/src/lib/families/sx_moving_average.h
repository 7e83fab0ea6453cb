#pragma once
// Moving sums over a window of the last `length` items, scaled.

#include <sx_sync_block.h>
#include <sx_types.h>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

template <typename T> class sx_moving_average;

typedef sx_moving_average<sx_complex> sx_moving_average_cc;
typedef std::shared_ptr<sx_moving_average_cc> sx_moving_average_cc_sptr;

template <typename T>
std::shared_ptr<sx_moving_average<T>> sx_make_moving_average(int length, T scale, int max_per_call);

sx_moving_average_cc_sptr sx_make_moving_average_cc(int length, sx_complex scale, int max_per_call);

// Outputs scale times the sum of the last `length` input items, kept as a
// running sum that is rebuilt from the window at the start of every call,
// and produces at most max_per_call items per call. set_length_and_scale may
// be called from any thread: the next call applies the request and returns
// 0. A length or max_per_call below 1 is refused with std::invalid_argument.
template <typename T> class sx_moving_average : public sx_sync_block {
  public:
    ~sx_moving_average() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    void set_length_and_scale(int length, T scale);

  private:
    friend std::shared_ptr<sx_moving_average<T>> sx_make_moving_average<T>(int length, T scale,
                                                                           int max_per_call);
    sx_moving_average(int length, T scale, int max_per_call);

    int d_length;
    T d_scale;
    int d_max_iter;
    boost::mutex d_mutex; // guards the pending request below
    int d_new_length;
    T d_new_scale;
    bool d_updated;
};
