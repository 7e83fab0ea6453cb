#pragma once
// DC blockers: the input delayed by the group delay of a cascade of moving
// averages, minus that cascade's output, a linear-phase high pass with a
// zero at 0 Hz.

#include <sx_sync_block.h>
#include <sx_types.h>

#include <memory>
#include <vector>

// Mean of the last D inputs (zeros before the first), kept as a running sum
// that is updated, never recomputed: each call adds the new item and takes
// away the one the previous call let out of the delay line. delayed_value()
// is the input D - 1 items back. Float arithmetic, each part on its own for
// complex items.
template <class T> class moving_averager {
  public:
    // D below 1 raises std::invalid_argument.
    explicit moving_averager(int D);

    T filter(T x)
    {
        d_delayed_prev = d_delayed;
        if (d_line.empty()) {
            d_delayed = x;
        } else {
            d_delayed = d_line[d_pos];
            d_line[d_pos] = x;
            if (++d_pos == d_line.size())
                d_pos = 0;
        }
        d_sum = (x - d_delayed_prev) + d_sum;
        return d_sum / static_cast<float>(d_length);
    }

    T delayed_value() const { return d_delayed; }

  private:
    int d_length;
    T d_delayed = T(0);
    T d_delayed_prev = T(0);
    T d_sum = T(0);
    std::vector<T> d_line; // the D - 1 items before the newest, as a ring
    size_t d_pos = 0;      // the oldest item of the ring
};

typedef moving_averager<float> moving_averager_f;
typedef moving_averager<sx_complex> moving_averager_c;

template <class T> class sx_dc_blocker;

template <class T> std::shared_ptr<sx_dc_blocker<T>> sx_make_dc_blocker(int D, bool long_form);

// Short form (`long_form` false): x[n - (D-1)] minus two cascaded averages
// of length `D` items; long form: x[n - 2(D-1)] minus four.
// get_group_delay() is that delay. A length below 1 raises
// std::invalid_argument.
template <class T> class sx_dc_blocker : public sx_sync_block {
  public:
    ~sx_dc_blocker() override;

    int get_group_delay() const { return d_long_form ? 2 * (d_length - 1) : d_length - 1; }

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_dc_blocker<T>> sx_make_dc_blocker<T>(int D, bool long_form);
    sx_dc_blocker(int D, bool long_form);

    int d_length;
    bool d_long_form;
    moving_averager<T>* d_ma_0; // owned, all four of length D; 2 and 3 only
    moving_averager<T>* d_ma_1; // in the long form
    moving_averager<T>* d_ma_2;
    moving_averager<T>* d_ma_3;
    std::vector<T> d_delay_line; // long form: D - 1 items, as a ring
    size_t d_delay_pos = 0;
};

typedef sx_dc_blocker<float> sx_dc_blocker_ff;
typedef sx_dc_blocker<sx_complex> sx_dc_blocker_cc;
typedef std::shared_ptr<sx_dc_blocker_ff> sx_dc_blocker_ff_sptr;
typedef std::shared_ptr<sx_dc_blocker_cc> sx_dc_blocker_cc_sptr;

sx_dc_blocker_ff_sptr sx_make_dc_blocker_ff(int D, bool long_form);
sx_dc_blocker_cc_sptr sx_make_dc_blocker_cc(int D, bool long_form);
