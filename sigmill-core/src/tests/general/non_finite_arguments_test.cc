// Every range-checked factory argument and setter of the loop, timing, gain
// and smoothing blocks refuses NaN and both infinities, with the kind and
// text of its other refusals.

#include <sx_channel_model.h>
#include <sx_fractional_interpolator.h>
#include <sx_freq_xlating_fir_filter.h>
#include <sx_pfb_arb_resampler.h>
#include <sx_pfb_clock_sync_ccf.h>
#include <sx_pfb_clock_sync_fff.h>
#include <sx_probe_avg_mag_sqrd.h>
#include <sx_pwr_squelch.h>
#include <sx_rms.h>
#include <sx_simple_squelch_cc.h>
#include <sx_single_pole_iir_filter.h>
#include <sx_throttle.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

const double k_nan = std::numeric_limits<double>::quiet_NaN();
const double k_inf = std::numeric_limits<double>::infinity();
// The order is tied to row::text: index 0 is NaN, 1 is +inf and 2 is -inf. A change here needs the
// same change in the rows that spell out three texts.
const double k_bad[] = {k_nan, k_inf, -k_inf};

// Both exception types derive from std::logic_error but not from each other, so a test for the
// wrong one fails instead of passing by inheritance.
enum class kind { out_of_range, invalid_argument };

// One refusal to test: a label for the failure message, the call that receives the bad value, and
// the exception type and texts it must produce.
struct row {
    std::string what;
    std::function<void(double)> call;
    kind expected;
    std::string text[3]; // for NaN, +inf and -inf
};

// For checks that answer NaN and both infinities alike: the one text is copied into all three
// slots, so check() can index by bad value without a special case.
row same(const std::string& what, std::function<void(double)> call, kind k, const std::string& text)
{
    return {what, std::move(call), k, {text, text, text}};
}

// "" when call(x) refuses x as the row says, else what happened.
std::string check(const row& r, size_t i)
{
    try {
        // Whatever a factory returns is dropped at once, since the outcome lies in the exception
        // alone. An exception that does not derive from std::exception would pass through check()
        // and fail the whole test.
        r.call(k_bad[i]);
    } catch (const std::exception& e) {
        // dynamic_cast on the caught base reference also accepts classes derived from the expected
        // type. The pointer form gives a null pointer on a mismatch instead of throwing.
        const bool kind_ok = r.expected == kind::out_of_range
                                 ? dynamic_cast<const std::out_of_range*>(&e) != nullptr
                                 : dynamic_cast<const std::invalid_argument*>(&e) != nullptr;
        // The whole message is compared, including a trailing newline where the expected text has
        // one, so a change of wording in a block has to be repeated in this table.
        if (kind_ok && e.what() == r.text[i])
            return "";
        // The wrong type or text is returned instead of asserted here, so the caller's EXPECT_EQ
        // can print it beside the row's label and the bad value.
        return std::string(typeid(e).name()) + " \"" + e.what() + "\"";
    }
    // Reached when the call returned without throwing, which counts as a failure here, because the
    // caller expects an empty string.
    return "accepted";
}

// Finite, nonzero taps shared by the polyphase and translating-filter calls, so that the taps give
// no cause for a refusal and the argument under test is the one that decides.
const std::vector<float> k_taps = {0.1f, 0.5f, 1.0f, 0.5f, 0.1f, 0.05f, 0.02f, 0.01f};

} // namespace

TEST(NonFiniteArguments, EveryRangeCheckRefusesNanAndInfinities)
{
    // The newline belongs to the expected message. Dropping it here would make each alpha row
    // fail.
    const std::string alpha = "Alpha must be in [0, 1]\n";
    const std::string rate = "sx_throttle: sample rate must be positive and finite";
    // NaN and -inf expect this text and +inf the next one. NaN fails a test for x > 0 just as -inf
    // does, because comparisons with NaN are false, while +inf passes it and needs a finiteness
    // check of its own. The channel model's rows expect the same two texts.
    const std::string ratio_pos = "interpolation ratio must be > 0";
    const std::string ratio_fin = "interpolation ratio must be finite";
    const std::string shift = "phase shift ratio must be > 0 and < 1";
    // This text and the damping, alpha and beta texts in the table begin with
    // sx_pfb_clock_sync_cc, while the rows for sps, init_phase and max_rate_deviation use the ccf
    // prefix below. Both forms have to stay, as the comparison is exact.
    const std::string bw = "sx_pfb_clock_sync_cc: invalid bandwidth. Must be >= 0.";
    const std::string ccf = "sx_pfb_clock_sync_ccf: ";
    const std::string fff = "sx_pfb_clock_sync_fff: ";
    const kind oor = kind::out_of_range, inv = kind::invalid_argument;

    // The setter rows need blocks that already exist, so these are built first with accepted
    // arguments. They must outlive the table, because its lambdas hold them by reference.
    auto simple = sx_make_simple_squelch_cc(0, 0.5);
    auto probe_c = sx_make_probe_avg_mag_sqrd_c(0, 0.5);
    auto probe_cf = sx_make_probe_avg_mag_sqrd_cf(0, 0.5);
    auto probe_f = sx_make_probe_avg_mag_sqrd_f(0, 0.5);
    auto rms_cf = sx_make_rms_cf(0.5);
    auto rms_ff = sx_make_rms_ff(0.5);
    auto throttle = sx_make_throttle(4, 1000);
    auto channel = sx_make_channel_model(0, 0, 1.0, {sx_complex(1, 0)}, 0);
    auto interp_ff = sx_make_fractional_interpolator_ff(0, 1);
    auto interp_cc = sx_make_fractional_interpolator_cc(0, 1);
    auto iir_ff = sx_make_single_pole_iir_filter_ff(0.5, 1);
    auto iir_cc = sx_make_single_pole_iir_filter_cc(0.5, 3);
    // One synchroniser goes through four setter rows, twelve refused calls in all, and is
    // inspected after the loop. Its arguments must stay equal to those of the fresh one built
    // there.
    auto sync = sx_make_pfb_clock_sync_ccf(4, 0.05f, k_taps, 4, 0, 1.5f, 1);

    // Each row sends the bad value to one argument and keeps the others at ordinary values, so a
    // refusal can be put down to that argument. Casting to float turns a double NaN or infinity
    // into a float of the same kind, so the narrowing does not hide it. Rows whose text depends on
    // the value list three texts in the order of k_bad instead of going through same(). A new
    // factory argument or setter is covered by adding a row, with no change to the loop.
    const row rows[] = {
        // Squelches, probes and RMS: the averaging weight.
        same(
            "pwr_squelch_cc alpha", [](double x) { sx_make_pwr_squelch_cc(0, x, 0, false); }, oor,
            alpha),
        same(
            "pwr_squelch_ff alpha", [](double x) { sx_make_pwr_squelch_ff(0, x, 4, true); }, oor,
            alpha),
        same(
            "simple_squelch_cc alpha", [](double x) { sx_make_simple_squelch_cc(0, x); }, oor,
            alpha),
        same(
            "simple_squelch_cc set_alpha", [&](double x) { simple->set_alpha(x); }, oor, alpha),
        same(
            "probe_avg_mag_sqrd_c alpha", [](double x) { sx_make_probe_avg_mag_sqrd_c(0, x); }, oor,
            alpha),
        same(
            "probe_avg_mag_sqrd_cf alpha", [](double x) { sx_make_probe_avg_mag_sqrd_cf(0, x); },
            oor, alpha),
        same(
            "probe_avg_mag_sqrd_f alpha", [](double x) { sx_make_probe_avg_mag_sqrd_f(0, x); }, oor,
            alpha),
        same(
            "probe_avg_mag_sqrd_c set_alpha", [&](double x) { probe_c->set_alpha(x); }, oor, alpha),
        same(
            "probe_avg_mag_sqrd_cf set_alpha", [&](double x) { probe_cf->set_alpha(x); }, oor,
            alpha),
        same(
            "probe_avg_mag_sqrd_f set_alpha", [&](double x) { probe_f->set_alpha(x); }, oor, alpha),
        same(
            "rms_cf alpha", [](double x) { sx_make_rms_cf(x); }, oor, alpha),
        same(
            "rms_ff alpha", [](double x) { sx_make_rms_ff(x); }, oor, alpha),
        same(
            "rms_cf set_alpha", [&](double x) { rms_cf->set_alpha(x); }, oor, alpha),
        same(
            "rms_ff set_alpha", [&](double x) { rms_ff->set_alpha(x); }, oor, alpha),
        // Single-pole smoothers.
        same(
            "single_pole_iir_filter_ff alpha",
            [](double x) { sx_make_single_pole_iir_filter_ff(x, 1); }, oor, alpha),
        same(
            "single_pole_iir_filter_cc alpha",
            [](double x) { sx_make_single_pole_iir_filter_cc(x, 2); }, oor, alpha),
        same(
            "single_pole_iir_filter_ff set_taps", [&](double x) { iir_ff->set_taps(x); }, oor,
            alpha),
        same(
            "single_pole_iir_filter_cc set_taps", [&](double x) { iir_cc->set_taps(x); }, oor,
            alpha),
        // Throttle.
        same(
            "throttle rate", [](double x) { sx_make_throttle(4, x); }, inv, rate),
        same(
            "throttle set_sample_rate", [&](double x) { throttle->set_sample_rate(x); }, inv, rate),
        // Fractional interpolators, also inside the channel model.
        {"fractional_interpolator_ff ratio",
         [](double x) { sx_make_fractional_interpolator_ff(0, float(x)); },
         oor,
         {ratio_pos, ratio_fin, ratio_pos}},
        {"fractional_interpolator_cc ratio",
         [](double x) { sx_make_fractional_interpolator_cc(0.5f, float(x)); },
         oor,
         {ratio_pos, ratio_fin, ratio_pos}},
        {"fractional_interpolator_ff set_interp_ratio",
         [&](double x) { interp_ff->set_interp_ratio(float(x)); },
         oor,
         {ratio_pos, ratio_fin, ratio_pos}},
        {"fractional_interpolator_cc set_interp_ratio",
         [&](double x) { interp_cc->set_interp_ratio(float(x)); },
         oor,
         {ratio_pos, ratio_fin, ratio_pos}},
        same(
            "fractional_interpolator_ff phase_shift",
            [](double x) { sx_make_fractional_interpolator_ff(float(x), 1); }, oor, shift),
        same(
            "fractional_interpolator_cc phase_shift",
            [](double x) { sx_make_fractional_interpolator_cc(float(x), 1); }, oor, shift),
        {"channel_model epsilon",
         [](double x) { sx_make_channel_model(0, 0, x, {sx_complex(1, 0)}, 0); },
         oor,
         {ratio_pos, ratio_fin, ratio_pos}},
        {"channel_model set_timing_offset",
         [&](double x) { channel->set_timing_offset(x); },
         oor,
         {ratio_pos, ratio_fin, ratio_pos}},
        // Polyphase clock synchronisers.
        same(
            "pfb_clock_sync_ccf loop_bw",
            [](double x) { sx_make_pfb_clock_sync_ccf(4, float(x), k_taps, 4, 0, 1.5f, 1); }, oor,
            bw),
        same(
            "pfb_clock_sync_ccf set_loop_bandwidth",
            [&](double x) { sync->set_loop_bandwidth(float(x)); }, oor, bw),
        same(
            "pfb_clock_sync_ccf set_damping_factor",
            [&](double x) { sync->set_damping_factor(float(x)); }, oor,
            "sx_pfb_clock_sync_cc: invalid damping factor. Must be in [0,1]."),
        same(
            "pfb_clock_sync_ccf set_alpha", [&](double x) { sync->set_alpha(float(x)); }, oor,
            "sx_pfb_clock_sync_cc: invalid alpha. Must be in [0,1]."),
        same(
            "pfb_clock_sync_ccf set_beta", [&](double x) { sync->set_beta(float(x)); }, oor,
            "sx_pfb_clock_sync_cc: invalid beta. Must be in [0,1]."),
        same(
            "pfb_clock_sync_ccf sps",
            [](double x) { sx_make_pfb_clock_sync_ccf(x, 0.05f, k_taps, 4, 0, 1.5f, 2); }, inv,
            ccf + "sps must be finite"),
        same(
            "pfb_clock_sync_ccf init_phase",
            [](double x) { sx_make_pfb_clock_sync_ccf(4, 0.05f, k_taps, 4, float(x), 1.5f, 1); },
            inv, ccf + "init_phase must be finite"),
        same(
            "pfb_clock_sync_ccf max_rate_deviation",
            [](double x) { sx_make_pfb_clock_sync_ccf(4, 0.05f, k_taps, 4, 0, float(x), 1); }, inv,
            ccf + "max_rate_deviation must be finite"),
        same(
            "pfb_clock_sync_fff gain",
            [](double x) { sx_make_pfb_clock_sync_fff(4, float(x), k_taps, 4, 0, 1.5f); }, inv,
            fff + "gain must be finite"),
        same(
            "pfb_clock_sync_fff sps",
            [](double x) { sx_make_pfb_clock_sync_fff(x, 0.1f, k_taps, 4, 0, 1.5f); }, inv,
            fff + "sps must be finite"),
        same(
            "pfb_clock_sync_fff init_phase",
            [](double x) { sx_make_pfb_clock_sync_fff(2.5, 0.1f, k_taps, 4, float(x), 1.5f); }, inv,
            fff + "init_phase must be finite"),
        same(
            "pfb_clock_sync_fff max_rate_deviation",
            [](double x) { sx_make_pfb_clock_sync_fff(4, 0.1f, k_taps, 4, 0, float(x)); }, inv,
            fff + "max_rate_deviation must be finite"),
        // Polyphase resampler and frequency-translating filter.
        {"pfb_arb_resampler_ccf rate",
         [](double x) { sx_make_pfb_arb_resampler_ccf(float(x), k_taps, 4); },
         inv,
         {"sx_pfb_arb_resampler_ccf: the resampling rate must not be 0",
          "sx_pfb_arb_resampler_ccf: the resampling rate must be finite",
          "sx_pfb_arb_resampler_ccf: the resampling rate must be finite"}},
        {"pfb_arb_resampler_fff rate",
         [](double x) { sx_make_pfb_arb_resampler_fff(float(x), k_taps, 4); },
         inv,
         {"sx_pfb_arb_resampler_fff: the resampling rate must not be 0",
          "sx_pfb_arb_resampler_fff: the resampling rate must be finite",
          "sx_pfb_arb_resampler_fff: the resampling rate must be finite"}},
        same(
            "freq_xlating_fir_filter_ccf sampling_freq",
            [](double x) { sx_make_freq_xlating_fir_filter_ccf(1, k_taps, 100, x); }, inv,
            "freq_xlating_fir_filter_ccf: sampling frequency must be finite and not 0"),
    };
    // EXPECT lets the loop go on after a failure, so one run reports every row and value that was
    // not refused as listed.
    for (const row& r : rows)
        for (size_t i = 0; i < 3; i++)
            EXPECT_EQ("", check(r, i)) << r.what << " with " << k_bad[i];

    // The synchroniser's refused settings leave its loop as it was.
    EXPECT_FLOAT_EQ(0.05f, sync->get_loop_bandwidth());
    // 0.70710677f is the square root of one half as a float. The constructor call passes no
    // damping factor, so this is the value the block began with.
    EXPECT_FLOAT_EQ(0.70710677f, sync->get_damping_factor());
    auto fresh = sx_make_pfb_clock_sync_ccf(4, 0.05f, k_taps, 4, 0, 1.5f, 1);
    // Exact equality is right here: both objects work out their gains from the same arguments, so
    // a difference would mean that a refused call had changed the loop. That includes the
    // bandwidth and damping setters as well as set_alpha and set_beta.
    EXPECT_EQ(fresh->get_alpha(), sync->get_alpha());
    EXPECT_EQ(fresh->get_beta(), sync->get_beta());
}

// A finite bandwidth or gain so large that the loop gains overflow is
// refused with the same texts: the loop could never leave NaN.
TEST(NonFiniteArguments, ClockSyncRefusesGainsThatOverflow)
{
    auto sync = sx_make_pfb_clock_sync_ccf(4, 0.05f, k_taps, 4, 0, 1.5f, 1);
    // The pair of values sits around the float limit: 1e20 squared is 1e40, above the largest
    // float of about 3.4e38, while 1e18 squared is 1e36 and still fits.
    EXPECT_THROW(sync->set_loop_bandwidth(1e20f), std::out_of_range);
    // The same object is used again after its refusal, so this also shows that a refused call does
    // not stop a later valid one.
    EXPECT_NO_THROW(sync->set_loop_bandwidth(1e18f));
    // Not throwing is not enough, since a gain could still have become infinite or NaN without a
    // refusal, so both are read back.
    EXPECT_TRUE(std::isfinite(sync->get_alpha()) && std::isfinite(sync->get_beta()));
    // The limit is the same for the fff block's gain, but it is checked while the block is built
    // and the type is invalid_argument, not the out_of_range of the ccf setter.
    EXPECT_THROW(sx_make_pfb_clock_sync_fff(4, 1e20f, k_taps, 4, 0, 1.5f), std::invalid_argument);
    EXPECT_NO_THROW(sx_make_pfb_clock_sync_fff(4, 1e18f, k_taps, 4, 0, 1.5f));
}
