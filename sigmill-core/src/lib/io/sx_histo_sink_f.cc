/*
 * Turns a float stream into one histogram message per full frame. work stores samples until the
 * frame is full, then has send_frame find the range, round its bounds with get_clean_num, count
 * the bins and post the shares; clear readies the next frame. The setters replace the buffers
 * under the d_lock that work holds, so a frame never mixes two sizes.
 */
#include "sx_histo_sink_f.h"

#include <sx_sptr_magic.h>

#include <boost/math/special_functions/round.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

sx_histo_sink_f_sptr sx_make_histo_sink_f(sx_msg_queue_sptr msgq)
{
    return std::dynamic_pointer_cast<sx_histo_sink_f>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_histo_sink_f(std::move(msgq))));
}

sx_histo_sink_f::sx_histo_sink_f(sx_msg_queue_sptr msgq)
    : sx_sync_block("histo_sink_f", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature(0, 0, 0)),
      d_msgq(std::move(msgq)), d_num_bins(11), d_frame_size(1000), d_sample_count(0)
{
    // The initialiser list sets only the numbers; these calls give d_bins and d_samples their
    // storage, which work and send_frame index unchecked.
    set_num_bins(11);
    set_frame_size(1000);
}

// For 37 the power of ten is 10 and the candidates are 100, 10, 20 and 50; 50 wins, 13 away
// against 17 for 20. Zero returns early because it has no finite logarithm.
float sx_histo_sink_f::get_clean_num(float x)
{
    if (x == 0)
        return 0;
    const float a = std::fabs(x);
    const float p = float(std::floor(std::log10(double(a))));
    const double pw = std::pow(10.0, double(p));
    const float candidates[4] = {float(pw * 10), float(pw), float(2 * pw), float(5 * pw)};
    float best = candidates[0];
    for (int i = 1; i < 4; i++)
        if (double(std::fabs(candidates[i] - a)) < double(std::fabs(best - a)))
            best = candidates[i];
    return x < 0 ? -best : best;
}

void sx_histo_sink_f::set_num_bins(unsigned int num_bins)
{
    if (num_bins == 0)
        throw std::invalid_argument("sx_histo_sink_f: num_bins must be at least 1");
    std::lock_guard<std::mutex> guard(d_lock);
    d_num_bins = num_bins;
    d_bins.assign(num_bins, 0);
    clear();
}

void sx_histo_sink_f::set_frame_size(unsigned int frame_size)
{
    if (frame_size == 0)
        throw std::invalid_argument("sx_histo_sink_f: frame_size must be at least 1");
    std::lock_guard<std::mutex> guard(d_lock);
    d_frame_size = frame_size;
    d_samples.assign(frame_size, 0.0f);
    // Restarting the count keeps it below the new size: work tests for equality, so shrinking from
    // 1000 to 100 at sample 500 would otherwise run past the buffer.
    clear();
}

void sx_histo_sink_f::clear()
{
    d_sample_count = 0;
    std::fill(d_bins.begin(), d_bins.end(), 0u);
}

void sx_histo_sink_f::send_frame()
{
    if (d_msgq->full_p())
        return;
    const unsigned nbins = unsigned(d_bins.size());
    // Samples that are not finite have no place on the axis: they count in
    // no bin and leave the range alone.
    bool any = false;
    float smallest = 0, largest = 0;
    for (float x : d_samples) {
        if (!std::isfinite(x))
            continue;
        if (!any || x < smallest)
            smallest = x;
        if (!any || x > largest)
            largest = x;
        any = true;
    }
    if (!any)
        return;
    const float lower = get_clean_num(smallest);
    const float upper = get_clean_num(largest);
    // Samples from 0.9 to 1.2 clean to 1 at both ends, which would leave the bins no width.
    if (!(lower < upper))
        return;
    const float width = (upper - lower) / float(nbins - 1);
    for (float x : d_samples) {
        if (!std::isfinite(x))
            continue;
        // Rounded bounds can leave samples outside them: with bounds 0 and 5 and 11 bins, width is
        // 0.5 and 7.4 gives index 15, clamped to bin 10.
        int index = boost::math::iround((x - lower) / width);
        if (index < 0)
            index = 0;
        if (index >= int(nbins))
            index = int(nbins) - 1;
        d_bins[size_t(index)]++;
    }
    sx_message_sptr msg = sx_make_message(0, lower, upper, nbins * sizeof(float));
    float* out = reinterpret_cast<float*>(msg->payload());
    // The divisor counts non-finite samples too, so 4 NaNs in 1000 make the shares add up to
    // 0.996.
    for (unsigned i = 0; i < nbins; i++)
        out[i] = float(d_bins[i]) / float(d_samples.size());
    d_msgq->handle(msg);
}

int sx_histo_sink_f::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>&)
{
    const float* in = static_cast<const float*>(input_items[0]);
    std::lock_guard<std::mutex> guard(d_lock);
    for (int i = 0; i < noutput_items; i++) {
        d_samples[d_sample_count++] = in[i];
        if (d_sample_count == d_samples.size()) {
            send_frame();
            clear();
        }
    }
    return noutput_items;
}
