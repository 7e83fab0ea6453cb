#pragma once
// Single-pole IIR filter blocks: one first-order smoother per position of a
// vector item.

#include <pending_update.h>
#include <sx_single_pole_iir.h>
#include <sx_sync_block.h>

#include <memory>
#include <vector>

template <class T> class sx_single_pole_iir_filter;

template <class T>
std::shared_ptr<sx_single_pole_iir_filter<T>> sx_make_single_pole_iir_filter(double alpha,
                                                                             unsigned int vlen);

// Items of `vlen` values T; position j of every item goes through filter j,
// y = `alpha` x + (1 - alpha) y_prev. set_taps may be called from any thread
// while the graph runs: the new alpha reaches every position together at
// the start of the next work call, and the previous outputs stay. An alpha
// outside [0, 1] or NaN raises std::out_of_range "Alpha must be in [0, 1]\n"
// and changes nothing.
template <class T> class sx_single_pole_iir_filter : public sx_sync_block {
  public:
    ~sx_single_pole_iir_filter() override;

    // The new weight `alpha` of the newest input, within [0, 1].
    void set_taps(double alpha);

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_single_pole_iir_filter<T>>
    sx_make_single_pole_iir_filter<T>(double alpha, unsigned int vlen);
    sx_single_pole_iir_filter(double alpha, unsigned int vlen);

    void install(double alpha);

    unsigned int d_vlen;
    std::vector<sx_single_pole_iir<T, T, double>> d_iir;
    pending_update<double> d_pending_alpha;
};

typedef sx_single_pole_iir_filter<float> sx_single_pole_iir_filter_ff;
typedef sx_single_pole_iir_filter<sx_complex> sx_single_pole_iir_filter_cc;
typedef std::shared_ptr<sx_single_pole_iir_filter_ff> sx_single_pole_iir_filter_ff_sptr;
typedef std::shared_ptr<sx_single_pole_iir_filter_cc> sx_single_pole_iir_filter_cc_sptr;

sx_single_pole_iir_filter_ff_sptr sx_make_single_pole_iir_filter_ff(double alpha,
                                                                    unsigned int vlen);
sx_single_pole_iir_filter_cc_sptr sx_make_single_pole_iir_filter_cc(double alpha,
                                                                    unsigned int vlen);
