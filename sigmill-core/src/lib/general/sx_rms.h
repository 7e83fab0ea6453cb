#pragma once
// Smoothed root-mean-square level of a complex or float stream.

#include <alpha_pair.h>
#include <sx_sync_block.h>
#include <sx_types.h>

template <typename T> class sx_rms;

typedef sx_rms<sx_complex> sx_rms_cf;
typedef sx_rms<float> sx_rms_ff;

typedef std::shared_ptr<sx_rms_cf> sx_rms_cf_sptr;
typedef std::shared_ptr<sx_rms_ff> sx_rms_ff_sptr;

template <typename T> std::shared_ptr<sx_rms<T>> sx_make_rms(double alpha);

sx_rms_cf_sptr sx_make_rms_cf(double alpha);
sx_rms_ff_sptr sx_make_rms_ff(double alpha);

// Outputs, as floats, for every input item x the square root of the
// running mean square ms = (1 - `alpha`) * ms + alpha * |x|^2 (ms starts at
// 0). An alpha outside [0, 1] is refused with std::out_of_range "Alpha must
// be in [0, 1]\n". set_alpha may be called from any thread while the graph
// runs; the new weight applies from the next work call.
template <typename T> class sx_rms : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // The averaging weight `alpha` of the newest item, within [0, 1]
    // (std::out_of_range otherwise).
    void set_alpha(double alpha);

  private:
    friend std::shared_ptr<sx_rms<T>> sx_make_rms<T>(double alpha);
    explicit sx_rms(double alpha);

    sigmill::detail::alpha_pair d_alpha;
    double d_avg; // running mean square; touched by the constructor and work only
};
