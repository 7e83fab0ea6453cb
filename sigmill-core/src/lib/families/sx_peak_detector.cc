/*
 * Scans a sample stream for excursions above a moving threshold and flags their largest items in a
 * byte stream. work alternates between two states: outside an excursion it tests items against the
 * rise threshold, and inside one it tracks the maximum until an item drops to the fall threshold.
 * Both thresholds are multiples of d_avg, which is updated as the scan passes items, so the result
 * depends on what earlier calls have read. peak_traits supplies the block name and the value the
 * maximum starts from for each item type.
 */
#include "sx_peak_detector.h"

#include <sx_sptr_magic.h>

#include <cstring>
#include <limits>

namespace {
template <typename T> struct peak_traits;
template <> struct peak_traits<float> {
    static const char* name() { return "peak_detector_fb"; }
    // An item that passed the rise test is greater than negative infinity, so the item that opens
    // a float excursion becomes its first maximum.
    static float start() { return -std::numeric_limits<float>::infinity(); }
};
// The integer start values lie below every item that can open a peak; the
// two lowest values of each type are not above them.
template <> struct peak_traits<int> {
    static const char* name() { return "peak_detector_ib"; }
    static int start() { return -2147483647; }
};
template <> struct peak_traits<short> {
    static const char* name() { return "peak_detector_sb"; }
    static short start() { return -32767; }
};
} // namespace

template <typename T>
std::shared_ptr<sx_peak_detector<T>> sx_make_peak_detector(float threshold_factor_rise,
                                                           float threshold_factor_fall,
                                                           int look_ahead, float alpha)
{
    return std::dynamic_pointer_cast<sx_peak_detector<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_peak_detector<T>(
            threshold_factor_rise, threshold_factor_fall, look_ahead, alpha)));
}

// The average starts at 0, which makes the first rise threshold 0 for any finite factor: a
// positive first item opens an excursion in a new detector.
template <typename T>
sx_peak_detector<T>::sx_peak_detector(float threshold_factor_rise, float threshold_factor_fall,
                                      int look_ahead, float alpha)
    : sx_sync_block(peak_traits<T>::name(), sx_make_io_signature(1, 1, sizeof(T)),
                    sx_make_io_signature(1, 1, sizeof(char))),
      d_threshold_factor_rise(threshold_factor_rise),
      d_threshold_factor_fall(threshold_factor_fall), d_look_ahead(look_ahead), d_avg_alpha(alpha),
      d_avg(0.0f)
{
}

template <typename T> sx_peak_detector<T>::~sx_peak_detector() = default;

template <typename T>
int sx_peak_detector<T>::work(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>& output_items)
{
    // Also protects the memset below, where a negative count would turn into a huge size_t.
    if (noutput_items <= 0)
        return 0;
    const T* in = static_cast<const T*>(input_items[0]);
    char* out = static_cast<char*>(output_items[0]);
    // Clears the whole output at once, so the scan has to write nothing but the peak marks.
    std::memset(out, 0, size_t(noutput_items));

    const float one_minus_alpha = 1.0f - d_avg_alpha;
    // Single-pole step: with alpha = 0.25, an average of 4 and an item of 8 give 4 * 0.75 + 8 *
    // 0.25 = 5.
    auto update_average = [&](float x) {
        const float a = d_avg * one_minus_alpha;
        const float b = x * d_avg_alpha;
        d_avg = a + b;
    };

    bool above = false;
    bool have_peak = false; // an item of the open excursion became the peak
    T peak_val = peak_traits<T>::start();
    int peak_ind = 0;
    int i = 0;
    // Example with alpha 0.5, rise 1.5, fall 1 and a new detector: 2 exceeds 0 and opens, the
    // average becomes 1; 6 is the new maximum, the average becomes 3.5; 3 is not above 3.5, so
    // index 1 is marked. The 3 is then tested again from outside, stays below 5.25 and moves the
    // average to 3.25.
    while (i < noutput_items) {
        const T x = in[i];
        const float xf = static_cast<float>(x);
        if (!above) {
            const float rise = d_avg * d_threshold_factor_rise;
            if (xf > rise) {
                // i stays put, so the opening item goes through the other branch next and can
                // itself be the maximum.
                above = true;
            } else {
                update_average(xf);
                i++;
            }
        } else {
            // Compared in the item type, not in float, because large ints that differ can round to
            // the same float: 16777217 becomes 16777216.
            if (x > peak_val) {
                peak_val = x;
                peak_ind = i;
                have_peak = true;
                update_average(xf);
                i++;
            } else {
                // Uses an average that already includes the items of this excursion, so the
                // closing level moves while the excursion lasts.
                const float fall = d_avg * d_threshold_factor_fall;
                if (xf > fall) {
                    update_average(xf);
                    i++;
                } else if (have_peak) {
                    // i does not advance here either: the closing item is tested again as an
                    // outside item, which adds it to the average or lets it open the next
                    // excursion. Resetting peak_val keeps the old maximum from hiding a lower new
                    // one.
                    out[peak_ind] = 1;
                    above = false;
                    have_peak = false;
                    peak_val = peak_traits<T>::start();
                } else {
                    // An excursion opened by an item not above the start
                    // value (the lowest integers under a negative average)
                    // has no peak; step past the item, or it would reopen
                    // the excursion for ever.
                    above = false;
                    update_average(xf);
                    i++;
                }
            }
        }
    }
    return above ? peak_ind + 1 : noutput_items;
}

template class sx_peak_detector<float>;
template class sx_peak_detector<int>;
template class sx_peak_detector<short>;

sx_peak_detector_fb_sptr sx_make_peak_detector_fb(float threshold_factor_rise,
                                                  float threshold_factor_fall, int look_ahead,
                                                  float alpha)
{
    return sx_make_peak_detector<float>(threshold_factor_rise, threshold_factor_fall, look_ahead,
                                        alpha);
}

sx_peak_detector_ib_sptr sx_make_peak_detector_ib(float threshold_factor_rise,
                                                  float threshold_factor_fall, int look_ahead,
                                                  float alpha)
{
    return sx_make_peak_detector<int>(threshold_factor_rise, threshold_factor_fall, look_ahead,
                                      alpha);
}

sx_peak_detector_sb_sptr sx_make_peak_detector_sb(float threshold_factor_rise,
                                                  float threshold_factor_fall, int look_ahead,
                                                  float alpha)
{
    return sx_make_peak_detector<short>(threshold_factor_rise, threshold_factor_fall, look_ahead,
                                        alpha);
}
