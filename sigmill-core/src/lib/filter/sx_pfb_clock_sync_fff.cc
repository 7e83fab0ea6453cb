/*
 * Tracks the symbol timing of a real stream with a second-order loop and emits one filtered sample
 * per symbol. The constructor hands the prototype and create_diff_taps to the base class, whose
 * two filter banks general_work runs at the same branch and input position. The product of the two
 * outputs corrects the phase d_k and the rate d_rate_f, which steer the branch and position of the
 * next symbol. This state and the offset d_skip carry over from one call to the next.
 */
#include <clock_sync_walk.h>
#include <sx_io_signature.h>
#include <sx_pfb_clock_sync_fff.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

const char* const k_name = "sx_pfb_clock_sync_fff";

// Any prototype but an empty one.
const size_t k_min_taps = 1;

const std::vector<int> k_output_sizes = {sizeof(float), sizeof(float), sizeof(float),
                                         sizeof(float)};

void print_rows(const sx_polyphase_rows& rows)
{
    std::printf("[ ");
    for (const std::vector<float>& row : rows) {
        // A one-tap row needs its own case: front() and back() would print the same tap twice.
        // Rows must hold at least one tap.
        if (row.size() == 1) {
            std::printf("[%.4e],", static_cast<double>(row[0]));
            continue;
        }
        std::printf("[%.4e, ", static_cast<double>(row.front()));
        for (size_t t = 1; t + 1 < row.size(); t++)
            std::printf("%.4e,", static_cast<double>(row[t]));
        std::printf("%.4e],", static_cast<double>(row.back()));
    }
    std::puts(" ]");
}

// A gain whose beta is not finite (NaN, an infinity, or above about 3.7e19)
// would make the phase NaN at the first symbol.
float checked_gain(float gain)
{
    // Testing beta also refuses some finite gains: 4e19 squared over 4 is 4e38, above the largest
    // float, about 3.4e38.
    if (!std::isfinite(static_cast<float>(0.25 * gain * gain)))
        throw std::invalid_argument(std::string(k_name) + ": gain must be finite");
    return gain;
}

} // namespace

// The base is built before the gain is checked, and d_beta is computed after checked_gain has
// accepted the gain. A gain of 0.1 gives beta 0.0025.
sx_pfb_clock_sync_fff::sx_pfb_clock_sync_fff(double sps, float gain, const std::vector<float>& taps,
                                             unsigned int filter_size, float init_phase,
                                             float max_rate_deviation)
    : sx_pfb_clock_sync_base<sx_fir_fff>(
          "pfb_clock_sync_fff", sx_make_io_signature(1, 1, sizeof(float)),
          sx_make_io_signaturev(1, 4, k_output_sizes), k_name, sps, taps, k_min_taps,
          create_diff_taps, filter_size, init_phase, max_rate_deviation, sx_row_placement::reversed,
          0),
      d_alpha(checked_gain(gain)), d_beta(static_cast<float>(0.25 * gain * gain))
{
}

sx_pfb_clock_sync_fff::~sx_pfb_clock_sync_fff() {}

void sx_pfb_clock_sync_fff::create_diff_taps(const std::vector<float>& taps,
                                             std::vector<float>& diff)
{
    diff.clear();
    diff.push_back(0);
    // Starting above zero keeps a flat prototype from dividing 0 by 0. {0, 1, 3, 1, 0} has the
    // differences 3, 0, -3 and becomes {0, 1, 0, -1, 0}.
    float g = 1e-20f;
    for (size_t i = 1; i + 1 < taps.size(); i++) {
        const float d = taps[i + 1] - taps[i - 1];
        diff.push_back(d);
        if (g < d)
            g = d;
    }
    diff.push_back(0);
    for (float& d : diff)
        d /= g;
}

std::vector<float> sx_pfb_clock_sync_fff::channel_taps(int channel) const
{
    return d_filters.row(channel, k_name);
}

std::vector<float> sx_pfb_clock_sync_fff::diff_channel_taps(int channel) const
{
    return d_diff_filters.row(channel, k_name);
}

void sx_pfb_clock_sync_fff::print_taps()
{
    print_rows(d_filters.rows());
}

void sx_pfb_clock_sync_fff::print_diff_taps()
{
    print_rows(d_diff_filters.rows());
}

int sx_pfb_clock_sync_fff::general_work(int noutput_items, std::vector<int>& ninput_items,
                                        std::vector<const void*>& input_items,
                                        std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    const sx_clock_sync_monitors mon(output_items);
    if (d_updated) {
        d_updated = false;
        return 0;
    }

    const int nin = ninput_items[0];
    const int ntaps = static_cast<int>(d_taps_per_filter);
    const int required = nin - ntaps;
    // With sps 2.5 this is 2; the remaining half sample per symbol must come from the phase, as 16
    // of 32 branches.
    const int advance = static_cast<int>(d_sps);
    int i = 0;
    int c = d_skip;
    while (c < required && i < noutput_items) {
        d_filtnum = sx_clock_sync_branch(d_k, d_nfilters, c);
        // A wrap can move the position past what this call holds; the
        // symbol is then taken in the next call.
        if (c + ntaps > nin)
            break;
        out[i] = d_filters.kernel(d_filtnum)->filter(in + c);
        const float e = d_diff_filters.kernel(d_filtnum)->filter(in + c);
        const float error = out[i] * e;
        // The phase takes the rate from before this symbol's correction, so an error reaches d_k
        // at once through alpha, but through beta only one symbol later.
        d_k = ((d_k + d_alpha * error) + d_rate_i) + d_rate_f;
        d_rate_f = d_rate_f + d_beta * error;
        d_rate_f = sx_clock_sync_clip(d_rate_f, d_max_dev);
        // Testing err alone relies on the three monitor outputs being connected together. Rate and
        // phase are recorded after the correction, as the next symbol will find them.
        if (mon.err != nullptr) {
            mon.err[i] = error;
            mon.rate[i] = d_rate_f;
            mon.phase[i] = d_k;
        }
        i++;
        c += advance;
    }
    const int consumed = sx_clock_sync_consumed(c, nin, d_skip);
    if (consumed > 0)
        consume_each(consumed);
    return i;
}

sx_pfb_clock_sync_fff_sptr sx_make_pfb_clock_sync_fff(double sps, float gain,
                                                      const std::vector<float>& taps,
                                                      unsigned int filter_size, float init_phase,
                                                      float max_rate_deviation)
{
    return std::static_pointer_cast<sx_pfb_clock_sync_fff>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_pfb_clock_sync_fff(
            sps, gain, taps, filter_size, init_phase, max_rate_deviation)));
}
