#pragma once
// Peak detectors against an adaptive threshold, for float, int and short input.

#include <sx_sync_block.h>

template <typename T> class sx_peak_detector;

typedef sx_peak_detector<float> sx_peak_detector_fb;
typedef sx_peak_detector<int> sx_peak_detector_ib;
typedef sx_peak_detector<short> sx_peak_detector_sb;

typedef std::shared_ptr<sx_peak_detector_fb> sx_peak_detector_fb_sptr;
typedef std::shared_ptr<sx_peak_detector_ib> sx_peak_detector_ib_sptr;
typedef std::shared_ptr<sx_peak_detector_sb> sx_peak_detector_sb_sptr;

template <typename T>
std::shared_ptr<sx_peak_detector<T>> sx_make_peak_detector(float threshold_factor_rise,
                                                           float threshold_factor_fall,
                                                           int look_ahead, float alpha);

sx_peak_detector_fb_sptr sx_make_peak_detector_fb(float threshold_factor_rise,
                                                  float threshold_factor_fall, int look_ahead,
                                                  float alpha);
sx_peak_detector_ib_sptr sx_make_peak_detector_ib(float threshold_factor_rise,
                                                  float threshold_factor_fall, int look_ahead,
                                                  float alpha);
sx_peak_detector_sb_sptr sx_make_peak_detector_sb(float threshold_factor_rise,
                                                  float threshold_factor_fall, int look_ahead,
                                                  float alpha);

// Writes a byte stream as long as its input: 1 at the largest item of each
// excursion above `threshold_factor_rise` times the running average (closed
// by an item at or below `threshold_factor_fall` times it), 0 elsewhere. The
// average is single-pole with weight `alpha` for the newest item;
// `look_ahead` is kept but not used. A call that ends inside
// an excursion produces the items up to its largest one and leaves the rest
// to the next call. Only the running average carries between calls.
template <typename T> class sx_peak_detector : public sx_sync_block {
  public:
    ~sx_peak_detector() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_peak_detector<T>>
    sx_make_peak_detector<T>(float threshold_factor_rise, float threshold_factor_fall,
                             int look_ahead, float alpha);
    sx_peak_detector(float threshold_factor_rise, float threshold_factor_fall, int look_ahead,
                     float alpha);

    float d_threshold_factor_rise;
    float d_threshold_factor_fall;
    int d_look_ahead;
    float d_avg_alpha;
    float d_avg;
};
