/*
 * Runs a cycle of retuning, settling and measuring as a state machine that carries over from one
 * work call to the next, so phases need not line up with buffers. work goes from ST_INIT through
 * ST_TUNE_DELAY to ST_DWELL_DELAY, and d_delay counts down the vectors left in the current phase.
 * Each dwell gathers maxima in d_max and ends with a message labelled with the frequency that the
 * last retune returned. That message must go out before the next retune, which overwrites
 * d_center_freq.
 */
#include "sx_bin_statistics_f.h"

#include <sx_message.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

sx_bin_statistics_f_sptr sx_make_bin_statistics_f(unsigned int vlen, sx_msg_queue_sptr msgq,
                                                  sx_feval_dd* tune, size_t tune_delay,
                                                  size_t dwell_delay)
{
    return std::dynamic_pointer_cast<sx_bin_statistics_f>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_bin_statistics_f(vlen, msgq, tune, tune_delay, dwell_delay)));
}

sx_bin_statistics_f::sx_bin_statistics_f(unsigned int vlen, sx_msg_queue_sptr msgq,
                                         sx_feval_dd* tune, size_t tune_delay, size_t dwell_delay)
    : sx_sync_block("bin_statistics_f",
                    sx_make_io_signature(1, 1, static_cast<int>(sizeof(float) * vlen)),
                    sx_make_io_signature(0, 0, 0)),
      d_max(vlen, -std::numeric_limits<float>::infinity()), d_vlen(vlen), d_msgq(msgq),
      d_tune(tune), d_tune_delay(tune_delay), d_dwell_delay(dwell_delay), d_center_freq(0.0),
      d_state(ST_INIT), d_delay(0)
{
    // With both delays 0 a call would retune and report for ever without
    // using a vector.
    if (tune_delay == 0 && dwell_delay == 0)
        throw std::invalid_argument(
            "sx_bin_statistics_f: tune_delay and dwell_delay must not both be 0");
    if (!d_msgq)
        throw std::invalid_argument("sx_bin_statistics_f: msgq must not be empty");
    if (!d_tune)
        throw std::invalid_argument("sx_bin_statistics_f: tune must not be null");
    // Only sets the state: the first retune waits for the first work call, so construction does
    // not call into the application.
    enter_init();
}

sx_bin_statistics_f::~sx_bin_statistics_f() = default;

void sx_bin_statistics_f::enter_init()
{
    d_state = ST_INIT;
    d_delay = 0;
}

void sx_bin_statistics_f::enter_tune_delay()
{
    d_state = ST_TUNE_DELAY;
    d_delay = d_tune_delay;
    d_center_freq = d_tune->calleval(0.0);
}

void sx_bin_statistics_f::enter_dwell_delay()
{
    d_state = ST_DWELL_DELAY;
    d_delay = d_dwell_delay;
    reset_stats();
}

void sx_bin_statistics_f::leave_dwell_delay()
{
    send_stats();
}

void sx_bin_statistics_f::reset_stats()
{
    std::fill(d_max.begin(), d_max.end(), -std::numeric_limits<float>::infinity());
}

void sx_bin_statistics_f::accrue_stats(const float* input)
{
    // The -infinity from reset_stats gives way to any larger first value, also a negative one such
    // as -90.0. A NaN compares false and leaves the maximum as it was.
    for (unsigned int k = 0; k < d_vlen; k++)
        if (d_max[k] < input[k])
            d_max[k] = input[k];
}

void sx_bin_statistics_f::send_stats()
{
    // Never wait on the consumer: a full queue loses this report.
    if (d_msgq->full_p())
        return;
    sx_message_sptr msg = sx_make_message(0, d_center_freq, double(d_vlen), d_vlen * sizeof(float));
    if (d_vlen > 0)
        std::memcpy(msg->payload(), d_max.data(), d_vlen * sizeof(float));
    d_msgq->insert_tail(msg);
}

int sx_bin_statistics_f::work(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>&)
{
    if (noutput_items <= 0)
        return noutput_items;
    const float* input = static_cast<const float*>(input_items[0]);
    const size_t n = size_t(noutput_items);
    size_t used = 0;
    while (used < n) {
        switch (d_state) {
        case ST_INIT:
            // A retune calls into the application and may take long: once
            // the graph is asked to stop, none begins, and the call returns
            // with what it has used. The retune waits for the next call.
            if (stop_requested())
                return int(used);
            enter_tune_delay();
            break;
        case ST_TUNE_DELAY: {
            // Takes what the phase still needs or what the buffer still holds, whichever is less.
            // With a d_delay of 3 and 2 vectors at hand, k is 2 and the last one is discarded in
            // the next call. A tune delay of 0 gives k 0 and goes straight to the dwell.
            const size_t k = std::min(n - used, d_delay);
            d_delay -= k;
            used += k;
            if (d_delay == 0)
                enter_dwell_delay();
            break;
        }
        case ST_DWELL_DELAY: {
            const size_t k = std::min(n - used, d_delay);
            for (size_t j = 0; j < k; j++)
                accrue_stats(input + (used + j) * d_vlen);
            used += k;
            d_delay -= k;
            if (d_delay == 0) {
                leave_dwell_delay();
                // ST_INIT comes first so that a stop request leaves the retune pending. Otherwise
                // the retune starts at once, even if the dwell ended on the last vector of the
                // buffer, rather than waiting for more input.
                enter_init();
                if (stop_requested())
                    return int(used);
                enter_tune_delay();
            }
            break;
        }
        }
    }
    return noutput_items;
}
