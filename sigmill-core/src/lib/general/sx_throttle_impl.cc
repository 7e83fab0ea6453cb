#include "sx_throttle_impl.h"

#include <sx_block_detail.h>
#include <sx_buffer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

namespace pt = boost::posix_time;

// A single wait lasts at most an hour; a longer delay (a very low rate) is
// re-evaluated after it, so no duration leaves the clock's range.
constexpr int64_t MAX_WAIT_US = 3600LL * 1000000LL;

// A sleep looks this often whether the block's downstream has finished.
constexpr int64_t DONE_CHECK_US = 20000;

pt::ptime now()
{
    return pt::microsec_clock::universal_time();
}

} // namespace

sx_throttle_impl::sx_throttle_impl(size_t itemsize)
    : sx_sync_block("throttle", sx_make_io_signature(1, 1, static_cast<int>(itemsize)),
                    sx_make_io_signature(1, 1, static_cast<int>(itemsize))),
      sx_throttle(itemsize), d_itemsize(itemsize), d_start(pt::not_a_date_time), d_total_samples(0),
      d_samples_per_us(0), d_generation(0)
{
}

sx_throttle_impl::~sx_throttle_impl() = default;

void sx_throttle_impl::set_sample_rate(double rate)
{
    if (!(rate > 0) || !std::isfinite(rate))
        throw std::invalid_argument("sx_throttle: sample rate must be positive and finite");
    boost::lock_guard<boost::mutex> lock(d_mutex);
    d_start = now();
    d_total_samples = 0;
    d_samples_per_us = rate / 1e6;
    d_generation++;
    d_restarted.notify_all();
}

bool sx_throttle_impl::downstream_done() const
{
    const sx_block_detail_sptr d = detail();
    if (!d || d->noutputs() == 0)
        return false;
    const sx_buffer_sptr out = d->output(0);
    if (!out)
        return false;
    boost::lock_guard<boost::mutex> guard(out->buffer_mutex());
    return out->is_done();
}

bool sx_throttle_impl::wait_for_schedule(boost::unique_lock<boost::mutex>& lock)
{
    for (;;) {
        // Items the schedule allows by now; a clock that reads earlier than
        // the start allows none.
        const int64_t elapsed = (now() - d_start).total_microseconds();
        uint64_t expected = 0;
        if (elapsed > 0) {
            const double e = static_cast<double>(elapsed) * d_samples_per_us;
            expected = e >= 18446744073709551616.0 ? UINT64_MAX : static_cast<uint64_t>(e);
        }
        if (d_total_samples <= expected)
            return true;

        // The delay in 64 bits of microseconds: a 32-bit count would wrap at
        // low rates.
        const double delay_us = static_cast<double>(d_total_samples - expected) / d_samples_per_us;
        const bool capped = !(delay_us < static_cast<double>(MAX_WAIT_US));
        const int64_t delay = capped ? MAX_WAIT_US : static_cast<int64_t>(delay_us);
        const pt::ptime wake = now() + pt::microseconds(delay);

        // An interruption point: stopping the graph ends the wait with
        // boost::thread_interrupted. A new rate restarts the schedule. The
        // wait goes in short slices, so that a reader that has finished (and
        // will never take what the block writes) ends it soon.
        const uint64_t generation = d_generation;
        while (d_generation == generation) {
            const pt::ptime t = now();
            if (t >= wake)
                break;
            if (downstream_done())
                return false;
            d_restarted.timed_wait(lock, std::min(wake, t + pt::microseconds(DONE_CHECK_US)));
        }
        if (d_generation == generation && !capped)
            return true;
    }
}

int sx_throttle_impl::work(int noutput_items, std::vector<const void*>& input_items,
                           std::vector<void*>& output_items)
{
    {
        boost::unique_lock<boost::mutex> lock(d_mutex);
        if (!wait_for_schedule(lock))
            return SX_WORK_FINISHED;
    }
    if (noutput_items <= 0)
        return noutput_items;
    std::memcpy(output_items[0], input_items[0], static_cast<size_t>(noutput_items) * d_itemsize);
    boost::lock_guard<boost::mutex> lock(d_mutex);
    d_total_samples += static_cast<uint64_t>(noutput_items);
    return noutput_items;
}
