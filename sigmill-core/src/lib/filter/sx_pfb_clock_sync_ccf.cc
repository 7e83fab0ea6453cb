/*
 * Recovers symbol timing from a complex stream: each output comes from the filter branch picked by
 * the tracked phase, and after each symbol a timing error from the derivative branch corrects the
 * phase and the rate. general_work() copies the gains and the rate under d_mutex, filters without
 * the lock, and writes the rate back at the end. A gain changed during a call therefore takes
 * effect in the next one. Loop bandwidth and damping factor determine both gains, which can also
 * be set directly.
 */
#include <clock_sync_walk.h>
#include <sx_io_signature.h>
#include <sx_pfb_clock_sync_ccf.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace {

const char* const k_name = "sx_pfb_clock_sync_ccf";

// The differentiator needs two neighbours of each tap.
const size_t k_min_taps = 2;

const std::vector<int> k_output_sizes = {sizeof(sx_complex), sizeof(float), sizeof(float),
                                         sizeof(float)};

std::string rows_as_string(const sx_polyphase_rows& rows)
{
    std::ostringstream s;
    s << std::scientific << std::setprecision(4);
    s << "[ ";
    for (const std::vector<float>& row : rows) {
        // Each row must hold at least one tap, as front() of an empty row is undefined. Rows {1,
        // 2} and {3} print as [ [1.0000e+00, 2.0000e+00],[3.0000e+00], ].
        s << "[" << static_cast<double>(row.front());
        for (size_t t = 1; t < row.size(); t++)
            s << ", " << static_cast<double>(row[t]);
        s << "],";
    }
    s << " ]" << std::endl;
    return s.str();
}

} // namespace

sx_pfb_clock_sync_ccf::sx_pfb_clock_sync_ccf(double sps, float loop_bw,
                                             const std::vector<float>& taps,
                                             unsigned int filter_size, float init_phase,
                                             float max_rate_deviation, int osps)
    : sx_pfb_clock_sync_base<sx_fir_ccf>(
          "pfb_clock_sync_ccf", sx_make_io_signature(1, 1, sizeof(sx_complex)),
          sx_make_io_signaturev(1, 4, k_output_sizes), k_name, sps, taps, k_min_taps,
          create_diff_taps, filter_size, init_phase, max_rate_deviation, sx_row_placement::forward,
          osps),
      d_osps(osps), d_loop_bw(0), d_damping(0.70710677f), d_alpha(0), d_beta(0), d_error(0),
      d_out_idx(0)
{
    // Output space is asked for in whole symbols of osps items. The gains stay 0 until
    // set_loop_bandwidth() computes them from the bandwidth and the damping set above.
    set_output_multiple(osps);
    set_loop_bandwidth(loop_bw);
}

sx_pfb_clock_sync_ccf::~sx_pfb_clock_sync_ccf() {}

void sx_pfb_clock_sync_ccf::create_diff_taps(const std::vector<float>& taps,
                                             std::vector<float>& diff)
{
    // The function appends to diff, so the caller passes an empty vector. A zero at each end
    // stands for the taps that lack a neighbour on one side and keeps the length equal to the
    // prototype's.
    diff.push_back(0);
    float s = 0;
    for (size_t i = 0; i + 2 < taps.size(); i++) {
        float tap = -taps[i];
        s += std::fabs(tap);
        // The middle weight is 0, so finite taps leave the sum unchanged and the same magnitude
        // enters s twice. For taps {1, 2, 4}, tap is -1 and s reaches 2, then tap becomes 3 and s
        // 5, giving {0, 15, 0} after scaling.
        tap += 0.0f * taps[i + 1];
        s += std::fabs(tap);
        tap += taps[i + 2];
        s += std::fabs(tap);
        diff.push_back(tap);
    }
    diff.push_back(0);
    // s grows with the taps as well, so doubling the prototype makes the derivative taps four
    // times as large.
    for (float& d : diff)
        d *= s;
}

void sx_pfb_clock_sync_ccf::update_gains()
{
    // Both gains are overwritten, including values given through set_alpha() and set_beta(). With
    // w = 0.1 and z = 0.7071, denom is 1.1514, alpha 0.2456 and beta 0.0347.
    std::lock_guard<std::mutex> lock(d_mutex);
    const float w = d_loop_bw, z = d_damping;
    const float denom = static_cast<float>(1.0 + 2.0 * z * w + static_cast<double>(w * w));
    d_alpha = (4 * z * w) / denom;
    d_beta = (4 * w * w) / denom;
}

void sx_pfb_clock_sync_ccf::set_loop_bandwidth(float bw)
{
    // NaN, infinity, and a bandwidth whose square overflows (above about
    // 1.8e19) would give non-finite gains, on which the loop never recovers.
    if (!(bw >= 0 && std::isfinite(bw * bw)))
        throw std::out_of_range("sx_pfb_clock_sync_cc: invalid bandwidth. Must be >= 0.");
    {
        // This scope ends before update_gains(), which locks the same non-recursive mutex and
        // would otherwise deadlock.
        std::lock_guard<std::mutex> lock(d_mutex);
        d_loop_bw = bw;
    }
    update_gains();
}

void sx_pfb_clock_sync_ccf::set_damping_factor(float df)
{
    if (!(df >= 0 && df <= 1))
        throw std::out_of_range("sx_pfb_clock_sync_cc: invalid damping factor. Must be in [0,1].");
    {
        std::lock_guard<std::mutex> lock(d_mutex);
        d_damping = df;
    }
    update_gains();
}

void sx_pfb_clock_sync_ccf::set_alpha(float alpha)
{
    // The negated test refuses NaN as well. The gain holds until a new bandwidth or damping factor
    // recomputes it.
    if (!(alpha >= 0 && alpha <= 1))
        throw std::out_of_range("sx_pfb_clock_sync_cc: invalid alpha. Must be in [0,1].");
    std::lock_guard<std::mutex> lock(d_mutex);
    d_alpha = alpha;
}

void sx_pfb_clock_sync_ccf::set_beta(float beta)
{
    if (!(beta >= 0 && beta <= 1))
        throw std::out_of_range("sx_pfb_clock_sync_cc: invalid beta. Must be in [0,1].");
    std::lock_guard<std::mutex> lock(d_mutex);
    d_beta = beta;
}

float sx_pfb_clock_sync_ccf::get_loop_bandwidth() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return d_loop_bw;
}

float sx_pfb_clock_sync_ccf::get_damping_factor() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return d_damping;
}

float sx_pfb_clock_sync_ccf::get_alpha() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return d_alpha;
}

float sx_pfb_clock_sync_ccf::get_beta() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return d_beta;
}

float sx_pfb_clock_sync_ccf::get_clock_rate() const
{
    // The value is the fractional part of the rate as the last general_work() call left it; the
    // whole part, d_rate_i, is not included.
    std::lock_guard<std::mutex> lock(d_mutex);
    return d_rate_f;
}

sx_polyphase_rows sx_pfb_clock_sync_ccf::get_taps() const
{
    // No lock is taken: the banks are filled in the base constructor, and the methods here only
    // read them.
    return d_filters.rows();
}

sx_polyphase_rows sx_pfb_clock_sync_ccf::get_diff_taps() const
{
    return d_diff_filters.rows();
}

std::vector<float> sx_pfb_clock_sync_ccf::get_channel_taps(int channel) const
{
    return d_filters.row(channel, k_name);
}

std::vector<float> sx_pfb_clock_sync_ccf::get_diff_channel_taps(int channel) const
{
    return d_diff_filters.row(channel, k_name);
}

std::string sx_pfb_clock_sync_ccf::get_taps_as_string() const
{
    return rows_as_string(d_filters.rows());
}

std::string sx_pfb_clock_sync_ccf::get_diff_taps_as_string() const
{
    return rows_as_string(d_diff_filters.rows());
}

int sx_pfb_clock_sync_ccf::general_work(int noutput_items, std::vector<int>& ninput_items,
                                        std::vector<const void*>& input_items,
                                        std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const sx_clock_sync_monitors mon(output_items);
    if (d_updated) {
        d_updated = false;
        return 0;
    }

    // Working copies keep the gains constant for the whole call and let the filtering run without
    // holding the mutex.
    float alpha, beta, rate_f;
    {
        std::lock_guard<std::mutex> lock(d_mutex);
        alpha = d_alpha;
        beta = d_beta;
        rate_f = d_rate_f;
    }
    const int nin = ninput_items[0];
    const int ntaps = static_cast<int>(d_taps_per_filter);
    // Leaves room for a whole filter window and for the later outputs of a symbol, which read up
    // to d_osps - 1 items further on.
    const int required = nin - ntaps - d_osps;
    const int advance = static_cast<int>(d_sps);
    int i = 0;
    int c = d_skip;
    bool out_of_space = false;

    while (i < noutput_items && c < required) {
        bool short_input = false;
        // d_out_idx is a member, so a symbol cut short goes on from its next output in the
        // following call.
        while (d_out_idx < d_osps) {
            // Whole turns of the phase become moves of c, which is why the window is checked again
            // after this line.
            d_filtnum = sx_clock_sync_branch(d_k, d_nfilters, c);
            // Several wraps in one symbol can move the position past what
            // this call holds; the symbol resumes in the next call.
            if (c + d_out_idx + ntaps > nin) {
                short_input = true;
                break;
            }
            out[i + d_out_idx] = d_filters.kernel(d_filtnum)->filter(in + c + d_out_idx);
            // With sps 4.3, 32 branches and one output per symbol, the phase gains 9.6 branches
            // here and c gains 4 items below: 4 + 9.6 / 32 = 4.3 items in all, before any
            // correction.
            d_k = (d_k + d_rate_i) + rate_f;
            d_out_idx++;
            if (mon.err != nullptr) {
                // Each output rewrites the symbol's whole stretch of the monitors, so the phase
                // after the last one stays. The error shown is the previous symbol's, as d_error
                // is updated further down.
                const int end = std::min(i + d_osps, noutput_items);
                for (int q = i; q < end; q++) {
                    mon.err[q] = d_error;
                    mon.rate[q] = rate_f;
                    mon.phase[q] = d_k;
                }
            }
            if (i + d_out_idx >= noutput_items) {
                out_of_space = true;
                break;
            }
        }
        if (short_input || out_of_space)
            break;
        d_out_idx = 0;

        const sx_complex diff = d_diff_filters.kernel(d_filtnum)->filter(in + c);
        // Half the real part of the output times the conjugate of the derivative: 1 + 0j with 0.2
        // + 0.5j gives 0.1. The sign decides which way the phase and rate move.
        d_error = (out[i].real() * diff.real() + out[i].imag() * diff.imag()) * 0.5f;
        // The rate accumulates the error through beta, while alpha moves the phase once per
        // symbol. The clip below bounds the rate alone, not the phase.
        rate_f = rate_f + beta * d_error;
        d_k = d_k + alpha * d_error;
        rate_f = sx_clock_sync_clip(rate_f, d_max_dev);

        // i moves on only after the loop update, so the returned count leaves out an unfinished
        // symbol.
        i += d_osps;
        c += advance;
    }

    {
        std::lock_guard<std::mutex> lock(d_mutex);
        d_rate_f = rate_f;
    }
    // c may already lie beyond this input, so the next call's starting position is kept in d_skip.
    const int consumed = sx_clock_sync_consumed(c, nin, d_skip);
    if (consumed > 0)
        consume_each(consumed);
    return i;
}

sx_pfb_clock_sync_ccf_sptr sx_make_pfb_clock_sync_ccf(double sps, float loop_bw,
                                                      const std::vector<float>& taps,
                                                      unsigned int filter_size, float init_phase,
                                                      float max_rate_deviation, int osps)
{
    // The static cast is valid because the object is created as this type in the same expression.
    return std::static_pointer_cast<sx_pfb_clock_sync_ccf>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_pfb_clock_sync_ccf(
            sps, loop_bw, taps, filter_size, init_phase, max_rate_deviation, osps)));
}
