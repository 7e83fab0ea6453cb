#pragma once
// Measuring end of a stepped spectrum scan: per-bin maxima per step.

#include <sx_feval.h>
#include <sx_msg_queue.h>
#include <sx_sync_block.h>

#include <cstddef>
#include <vector>

class sx_bin_statistics_f;
typedef std::shared_ptr<sx_bin_statistics_f> sx_bin_statistics_f_sptr;

sx_bin_statistics_f_sptr sx_make_bin_statistics_f(unsigned int vlen, sx_msg_queue_sptr msgq,
                                                  sx_feval_dd* tune, size_t tune_delay,
                                                  size_t dwell_delay);

// Consumes vectors of `vlen` floats (one value per bin). After each retune
// (`tune`->calleval(0.0), which returns the new centre frequency) it
// discards `tune_delay` vectors, then keeps the largest value of every bin
// over `dwell_delay` vectors and posts them on the queue `msgq`: code 0,
// param1 the centre frequency, param2 vlen, payload vlen floats in host
// byte order; it has no output. A report finding the queue full is
// dropped. The callback is not owned and must outlive the block. At least
// one of the delays must be positive, and the queue and the callback must
// be given (std::invalid_argument otherwise).
// A derived class may keep other statistics by replacing reset_stats,
// accrue_stats and send_stats.
// Once its graph is asked to stop, work begins no further retune and
// returns with the vectors it has used; a pending retune then begins the
// next call.
class sx_bin_statistics_f : public sx_sync_block {
  public:
    ~sx_bin_statistics_f() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  protected:
    sx_bin_statistics_f(unsigned int vlen, sx_msg_queue_sptr msgq, sx_feval_dd* tune,
                        size_t tune_delay, size_t dwell_delay);

    enum state_t { ST_INIT = 0, ST_TUNE_DELAY = 1, ST_DWELL_DELAY = 2 };

    void enter_init();
    void enter_tune_delay();
    void enter_dwell_delay();
    void leave_dwell_delay();

    virtual void reset_stats();
    virtual void accrue_stats(const float* input);
    virtual void send_stats();

    unsigned int vlen() const { return d_vlen; }
    double center_freq() const { return d_center_freq; }
    sx_msg_queue_sptr msgq() const { return d_msgq; }

    // Per-bin maxima of the running dwell; -infinity until a value arrives.
    std::vector<float> d_max;

  private:
    friend sx_bin_statistics_f_sptr sx_make_bin_statistics_f(unsigned int vlen,
                                                             sx_msg_queue_sptr msgq,
                                                             sx_feval_dd* tune, size_t tune_delay,
                                                             size_t dwell_delay);

    unsigned int d_vlen;
    sx_msg_queue_sptr d_msgq;
    sx_feval_dd* d_tune;
    size_t d_tune_delay;
    size_t d_dwell_delay;
    double d_center_freq;
    state_t d_state;
    size_t d_delay; // vectors left in the current phase
};
