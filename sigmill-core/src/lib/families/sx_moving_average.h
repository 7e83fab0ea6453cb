#pragma once
// Moving sums over a window of the last `length` items, scaled.

#include <generated_ops.h>
#include <pending_update.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <cstdint>
#include <utility>

// Outputs scale times the sum of the last `length` input items, kept as a
// running sum that is rebuilt from the window at the start of every call,
// and produces at most max_per_call items per call. Integer sums wrap at
// the item's width after every addition and subtraction, and the output is
// the low bits of sum times scale. set_length_and_scale may be called from
// any thread: the pair is handed over whole, and the next call installs it
// (history included) and returns 0. A length or max_per_call below 1 is
// refused with std::invalid_argument.
template <typename T> class sx_moving_average : public sx_sync_block {
  public:
    ~sx_moving_average() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // The window `length` in items (at least 1, std::invalid_argument
    // otherwise) and the factor `scale` of the sum, taken up together by the
    // next work call.
    void set_length_and_scale(int length, T scale);

  private:
    template <typename B, typename... A>
    friend std::shared_ptr<B> sigmill::detail::make_generated(A&&... args);
    sx_moving_average(int length, T scale, int max_per_call);

    int d_length;
    T d_scale;
    const int d_max_iter;
    pending_update<std::pair<int, T>> d_pending;
};

typedef sx_moving_average<sx_complex> sx_moving_average_cc;
typedef sx_moving_average<float> sx_moving_average_ff;
typedef sx_moving_average<int32_t> sx_moving_average_ii;
typedef sx_moving_average<int16_t> sx_moving_average_ss;
typedef std::shared_ptr<sx_moving_average_cc> sx_moving_average_cc_sptr;
typedef std::shared_ptr<sx_moving_average_ff> sx_moving_average_ff_sptr;
typedef std::shared_ptr<sx_moving_average_ii> sx_moving_average_ii_sptr;
typedef std::shared_ptr<sx_moving_average_ss> sx_moving_average_ss_sptr;

sx_moving_average_cc_sptr sx_make_moving_average_cc(int length, sx_complex scale, int max_per_call);
sx_moving_average_ff_sptr sx_make_moving_average_ff(int length, float scale, int max_per_call);
sx_moving_average_ii_sptr sx_make_moving_average_ii(int length, int scale, int max_per_call);
sx_moving_average_ss_sptr sx_make_moving_average_ss(int length, short scale, int max_per_call);
