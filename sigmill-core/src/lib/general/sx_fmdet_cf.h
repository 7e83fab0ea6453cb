#pragma once
// Frequency detector by a five-point derivative.

#include <sx_sync_block.h>
#include <sx_types.h>

class sx_fmdet_cf;
typedef std::shared_ptr<sx_fmdet_cf> sx_fmdet_cf_sptr;

sx_fmdet_cf_sptr sx_make_fmdet_cf(float sample_rate, float low_edge, float high_edge, float scale);

// Differentiates the input with the five-point derivative
// scale * (s4 - 8 s3 + 8 s1 - x) centred on s2 and outputs the instantaneous
// frequency Im(conj(s2) d) / |s2|^2 less the bias
// 0.5 * scale * (high + low) / (high - low), with `scale` the derivative's
// factor and `low_edge` and `high_edge` (low and high) the band edges, as
// floats. A tone of w radians per sample gives
// scale * (16 sin w - 2 sin 2w) - bias once four samples are held. The
// four-sample history starts at 0.1 + 0j and carries over between calls;
// `sample_rate` is not used.
class sx_fmdet_cf : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_fmdet_cf_sptr sx_make_fmdet_cf(float sample_rate, float low_edge, float high_edge,
                                             float scale);
    sx_fmdet_cf(float sample_rate, float low_edge, float high_edge, float scale);

    sx_complex d_s1, d_s2, d_s3, d_s4; // s1 the newest
    // The band edges are kept as given; scale and bias carry them in work.
    [[maybe_unused]] float d_low, d_high;
    float d_scale, d_bias;
};
