#pragma once
// Fractional interpolators: resample a float or complex stream by an
// arbitrary ratio with an MMSE fractional-delay interpolator.

#include <atomic>
#include <sx_block.h>
#include <sx_types.h>
#include <sxi_mmse_fir_interpolator.h>
#include <sxi_mmse_fir_interpolator_cc.h>

#include <memory>
#include <vector>

template <class T> struct sx_fractional_interpolator_traits;

template <> struct sx_fractional_interpolator_traits<float> {
    typedef sxi_mmse_fir_interpolator interpolator;
};

template <> struct sx_fractional_interpolator_traits<sx_complex> {
    typedef sxi_mmse_fir_interpolator_cc interpolator;
};

// Resamples a stream by an arbitrary ratio with an MMSE fractional-delay
// interpolator: interp_ratio input items per output item, starting
// phase_shift of an item late. Output o is the input estimated at position
// 3 + phase_shift + o * interp_ratio, so the stream comes out advanced by
// 3 + phase_shift items, not delayed: at ratio 1 and phase 0 output o is
// input o + 3, and the first 3 input items never reach the output. The
// fractional phase carries over between calls, so the output does not
// depend on how the work is split.
template <class T> class sx_fractional_interpolator : public sx_block {
  public:
    typedef typename sx_fractional_interpolator_traits<T>::interpolator interpolator_type;

    sx_fractional_interpolator(float phase_shift, float interp_ratio);
    ~sx_fractional_interpolator() override;

    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

    // Input items per output item.
    float interp_ratio() const { return d_mu_inc.load(std::memory_order_relaxed); }
    // The new ratio `interp_ratio`, input items per output item: it applies
    // from the next call on and leaves the relative rate as constructed;
    // std::out_of_range "interpolation ratio must be > 0" unless it is > 0,
    // "interpolation ratio must be finite" for infinity, and nothing changes
    // then. May be called from any thread while the graph runs.
    void set_interp_ratio(float interp_ratio);

  private:
    float d_mu;                  // fractional phase, in [0, 1) once running
    std::atomic<float> d_mu_inc; // input items per output item, > 0
    std::unique_ptr<interpolator_type> d_interp;
};

extern template class sx_fractional_interpolator<float>;
extern template class sx_fractional_interpolator<sx_complex>;

typedef sx_fractional_interpolator<float> sx_fractional_interpolator_ff;
typedef sx_fractional_interpolator<sx_complex> sx_fractional_interpolator_cc;
typedef std::shared_ptr<sx_fractional_interpolator_ff> sx_fractional_interpolator_ff_sptr;
typedef std::shared_ptr<sx_fractional_interpolator_cc> sx_fractional_interpolator_cc_sptr;

// std::out_of_range "interpolation ratio must be > 0" unless interp_ratio > 0,
// "interpolation ratio must be finite" for infinity, then "phase shift ratio
// must be > 0 and < 1" unless 0 <= phase_shift <= 1.
sx_fractional_interpolator_ff_sptr sx_make_fractional_interpolator_ff(float phase_shift,
                                                                      float interp_ratio);
sx_fractional_interpolator_cc_sptr sx_make_fractional_interpolator_cc(float phase_shift,
                                                                      float interp_ratio);
