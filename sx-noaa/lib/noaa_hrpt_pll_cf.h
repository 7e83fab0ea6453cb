#pragma once
// Carrier loop of the HRPT receiver.

#include <sx_sync_block.h>
#include <sx_types.h>

#include <atomic>

class noaa_hrpt_pll_cf;
typedef std::shared_ptr<noaa_hrpt_pll_cf> noaa_hrpt_pll_cf_sptr;

noaa_hrpt_pll_cf_sptr noaa_make_hrpt_pll_cf(float alpha, float beta, float max_offset);

// x brought into [-pi, pi]: 2 pi added while below -pi, then subtracted
// while above pi, each step in double precision and stored as a float. A
// value too large for a step to change it is first reduced modulo 2 pi; an
// infinity gives NaN.
float phase_wrap(float x);

// Tracks the carrier phase of complex baseband samples with a second-order
// loop (phase gain `alpha` and frequency gain `beta` on the phase error in
// radians, frequency held within +-`max_offset` radians per sample) and puts
// out, as floats, each sample's component in quadrature to the tracked
// carrier. The gains and the limit may be changed
// from another thread while the graph runs; a new value is used from some
// following sample on.
class noaa_hrpt_pll_cf : public sx_sync_block {
  public:
    // The phase gain `alpha`: the part of each phase error (radians) added
    // to the phase.
    void set_alpha(float alpha) { d_alpha.store(alpha, std::memory_order_relaxed); }
    // The frequency gain `beta`: the part of each phase error (radians)
    // added to the frequency (radians per sample).
    void set_beta(float beta) { d_beta.store(beta, std::memory_order_relaxed); }
    // The frequency limit `max_offset` in radians per sample: the loop's
    // frequency is held within +-max_offset.
    void set_max_offset(float max_offset)
    {
        d_max_offset.store(max_offset, std::memory_order_relaxed);
    }

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend noaa_hrpt_pll_cf_sptr noaa_make_hrpt_pll_cf(float alpha, float beta, float max_offset);
    noaa_hrpt_pll_cf(float alpha, float beta, float max_offset);

    std::atomic<float> d_alpha;
    std::atomic<float> d_beta;
    std::atomic<float> d_max_offset;
    float d_phase; // radians, in [-pi, pi]
    float d_freq;  // radians per sample, in [-max_offset, max_offset]
};
