// Settings of the loop, timing and gain blocks: NaN and infinities fail
// every range check (of factories and setters alike), a refused setter
// leaves the block running exactly as before, and non-finite samples never
// stall a timing loop.

#include <digital_clock_recovery_mm_cc.h>
#include <digital_clock_recovery_mm_ff.h>
#include <digital_cma_equalizer_cc.h>
#include <digital_constellation.h>
#include <digital_constellation_receiver_cb.h>
#include <digital_costas_loop_cc.h>
#include <digital_fll_band_edge_cc.h>
#include <digital_kurtotic_equalizer_cc.h>
#include <digital_lms_dd_equalizer_cc.h>
#include <digital_mpsk_receiver_cc.h>
#include <digital_mpsk_snr_est_cc.h>
#include <digital_probe_mpsk_snr_est_c.h>

#include <sx_block_detail.h>
#include <sx_buffer_reader.h>
#include <sx_head.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include "block_driver.h"
#include "child_check.h"

#include <mm_timing_loop.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

typedef sx_complex c;

// Kept as double because the estimators take a double alpha; the cases for float parameters
// convert at the call, which preserves NaN and infinity.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();
// NaN needs its own case: every ordered comparison with it is false, so a check written as "below
// 0 or above 1" lets it through while it still catches both infinities.
const std::vector<double> non_finite = {NaN, INF, -INF};

// These texts come from the shared control loop, so the same constant serves each block built on
// it, for factories and setters alike.
const char* const BANDWIDTH = "sxi_control_loop: invalid bandwidth. Must be >= 0.";
const char* const DAMPING = "sxi_control_loop: invalid damping factor. Must be in [0,1].";
const char* const ALPHA = "sxi_control_loop: invalid alpha. Must be in [0,1].";
const char* const BETA = "sxi_control_loop: invalid beta. Must be in [0,1].";
const char* const FREQUENCY = "sxi_control_loop: invalid frequency. Must be finite.";
const char* const PHASE = "sxi_control_loop: invalid phase. Must be finite.";
// Only NaN is refused for the limits; an infinite limit is valid and means no limit.
const char* const LIMITS = "sxi_control_loop: invalid frequency limits. Must not be NaN.";
const char* const CLOCK_RATE = "clock rate must be > 0";
const char* const GAINS = "Gains must be non-negative";

// The exception text of a refusal of the expected kind; anything else
// (another kind, or no refusal) gives a text that no case expects.
typedef std::string (*refusal)(const std::function<void()>&);
// The test compares the returned text, so one comparison checks both the kind and the message. An
// exception outside std::exception is not caught and fails the test by itself.
template <typename E> std::string refused_with(const std::function<void()>& f)
{
    // The specific handler has to come first: std::exception is a base of the expected kinds and
    // would otherwise take them too.
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("<other exception> ") + e.what();
    }
    return "<no exception>";
}
// Plain function pointers let a table row name the expected kind as data, although the kind is a
// template argument.
const refusal out_of_range = &refused_with<std::out_of_range>;
const refusal invalid_argument = &refused_with<std::invalid_argument>;

// A QPSK-like stream with a small carrier offset and noise, 4 samples per
// symbol: every loop and timing block has something to track.
std::vector<sx_complex> test_signal(size_t n = 800)
{
    // The seed is fixed, so each call with the same length gives the same samples and two blocks
    // can be compared bit for bit.
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0, 0.05f);
    std::uniform_int_distribution<int> sym(0, 3);
    std::vector<sx_complex> x(n);
    sx_complex s(1, 0);
    for (size_t i = 0; i < n; i++) {
        // A new symbol starts at every fourth sample and is held in between. Its phase is pi/4
        // plus 0 to 3 quarter turns, so a draw of 1 gives 3 pi/4.
        if (i % 4 == 0)
            s = std::polar(1.0f, float(M_PI / 4 + M_PI / 2 * sym(rng)));
        // The carrier turns by 0.01 rad per sample, which makes 0.04 rad per symbol for the loops
        // to follow.
        x[i] = s * std::polar(1.0f, 0.01f * float(i)) + c(noise(rng), noise(rng));
    }
    return x;
}

// The float clock recovery block gets the real part of the same signal, so its input has the same
// symbol timing.
std::vector<float> real_parts(const std::vector<sx_complex>& x)
{
    std::vector<float> r;
    for (const sx_complex& v : x)
        r.push_back(v.real());
    return r;
}

// Feeds the input to the block through its buffers, call after call, until
// it makes no more progress; returns the bytes of output 0.
template <typename In, typename Out>
std::vector<unsigned char> drive(const sx_block_sptr& b, const std::vector<In>& in,
                                 int noutputs = 1, std::vector<size_t> out_sizes = {})
{
    // out_sizes gives the item size of each output when they differ; left empty, it leaves the
    // choice to the driver.
    sxtest::block_driver<In, Out> d(b, noutputs, 1 << 14, out_sizes);
    d.push(in);
    // A bound on the calls, so that a block that keeps producing without consuming cannot hold the
    // test for ever.
    for (int k = 0; k < 1000; k++) {
        const int avail = b->detail()->input(0)->items_available();
        // A fixed-rate block is asked for no more than its waiting input can yield, and at most
        // 64. The other blocks are asked for 64 each time and decide for themselves how much they
        // can make.
        const int n = b->fixed_rate() ? std::min(64, b->fixed_rate_ninput_to_noutput(avail)) : 64;
        if (n <= 0)
            break;
        // Noted before the call because progress may be input consumed without output. The loop
        // ends only when neither has moved, and never on the first call.
        const uint64_t read = b->nitems_read(0);
        // A block that has just taken new settings may return 0 once.
        if (d.call(n, false) <= 0 && b->nitems_read(0) == read && k > 0)
            break;
    }
    // Raw bytes give one result type for every block kind, and make the comparison bit for bit
    // rather than by floating-point equality.
    std::vector<unsigned char> bytes;
    // A block without outputs has nothing to pull and returns an empty vector, so its settings
    // after the run have to show any difference.
    if (noutputs > 0) {
        std::vector<Out> out = d.pull();
        bytes.resize(out.size() * sizeof(Out));
        if (!out.empty())
            std::memcpy(bytes.data(), out.data(), bytes.size());
    }
    return bytes;
}

// Gives null if the block is not a B. The callers use the result at once, so a table row must name
// the type that its own make function creates.
template <typename B> std::shared_ptr<B> as(const sx_block_sptr& b)
{
    return std::dynamic_pointer_cast<B>(b);
}

// The cast goes from the block interface across to the control loop base of the same object. It
// must be used only for blocks that have such a base, and the reference is good only while the
// block lives.
sxi_control_loop& loop_of(const sx_block_sptr& b)
{
    return *dynamic_cast<sxi_control_loop*>(b.get());
}

// Frequency and phase are running state as well as settings, so after a run this list also shows
// whether two loops tracked alike.
std::vector<double> loop_settings(const sx_block_sptr& b)
{
    const sxi_control_loop& l = loop_of(b);
    return {l.get_loop_bandwidth(), l.get_damping_factor(), l.get_alpha(),
            l.get_beta(),           l.get_frequency(),      l.get_phase()};
}

// One setter with the refusal expected of it. The call takes a double for every setter, and the
// lambda converts it to the type the setter wants.
struct setter {
    const char* name;
    std::function<void(const sx_block_sptr&, double)> call;
    // Chooses the exception type: out_of_range for most setters, invalid_argument for the alpha of
    // the two estimators.
    refusal kind;
    const char* text;
};

// The setters of the control loop, which every carrier loop block shares.
const std::vector<setter> loop_setters = {
    {"set_loop_bandwidth",
     [](const sx_block_sptr& b, double v) { loop_of(b).set_loop_bandwidth(float(v)); },
     out_of_range, BANDWIDTH},
    {"set_damping_factor",
     [](const sx_block_sptr& b, double v) { loop_of(b).set_damping_factor(float(v)); },
     out_of_range, DAMPING},
    {"set_alpha", [](const sx_block_sptr& b, double v) { loop_of(b).set_alpha(float(v)); },
     out_of_range, ALPHA},
    {"set_beta", [](const sx_block_sptr& b, double v) { loop_of(b).set_beta(float(v)); },
     out_of_range, BETA},
    {"set_frequency", [](const sx_block_sptr& b, double v) { loop_of(b).set_frequency(float(v)); },
     out_of_range, FREQUENCY},
    {"set_phase", [](const sx_block_sptr& b, double v) { loop_of(b).set_phase(float(v)); },
     out_of_range, PHASE},
};

// A block kind: how to make one, run it, and read its settings.
struct subject {
    const char* name;
    // Makes a new block with the same valid arguments each time, so two calls give twins in the
    // same state.
    std::function<sx_block_sptr()> make;
    // Feeds the common test signal and returns the bytes of output 0; the other outputs only have
    // to be connected.
    std::function<std::vector<unsigned char>(const sx_block_sptr&)> run;
    // Values read through the block's getters. Some move during a run, so they are compared both
    // before and after it.
    std::function<std::vector<double>(const sx_block_sptr&)> settings;
    // May be empty: the clock recovery blocks have no setter to try here and only take part in the
    // check that they produce output.
    std::vector<setter> setters;
};

// Puts the six loop setters in front of a block's own. The argument is a copy, so the shared list
// stays as it is.
std::vector<setter> with_loop(std::vector<setter> own)
{
    own.insert(own.begin(), loop_setters.begin(), loop_setters.end());
    return own;
}

std::vector<subject> subjects()
{
    // The lambdas below capture the signal by value, because the table is used after this function
    // has returned.
    const std::vector<sx_complex> x = test_signal();
    const std::vector<float> xf = real_parts(x);
    // Output 0 carries the samples or the decisions, and the other three carry 4-byte items. Both
    // lists differ only in the size of the first item.
    const std::vector<size_t> four_outputs_c = {sizeof(sx_complex), 4, 4, 4};
    const std::vector<size_t> four_outputs_b = {1, 4, 4, 4};
    return {
        {"costas_loop_cc", [] { return sx_block_sptr(digital_make_costas_loop_cc(0.05f, 4)); },
         [x](const sx_block_sptr& b) {
             // Two outputs: complex samples of 8 bytes and a second stream of 4-byte items, of
             // which only the first is returned.
             return drive<sx_complex, sx_complex>(b, x, 2, {8, 4});
         },
         loop_settings, loop_setters},
        {"fll_band_edge_cc",
         [] { return sx_block_sptr(digital_make_fll_band_edge_cc(4, 0.35f, 45, 0.02f)); },
         [x, four_outputs_c](const sx_block_sptr& b) {
             return drive<sx_complex, sx_complex>(b, x, 4, four_outputs_c);
         },
         [](const sx_block_sptr& b) {
             auto f = as<digital_fll_band_edge_cc>(b);
             std::vector<double> s = loop_settings(b);
             // The block's own settings follow the six of the loop, so a refused loop setter that
             // disturbed them would show up too.
             s.insert(s.end(), {f->get_samples_per_symbol(), f->get_rolloff(),
                                double(f->get_filter_size())});
             return s;
         },
         with_loop({
             {"set_samples_per_symbol",
              [](const sx_block_sptr& b, double v) {
                  as<digital_fll_band_edge_cc>(b)->set_samples_per_symbol(float(v));
              },
              out_of_range, "digital_fll_band_edge_cc: invalid number of sps. Must be > 0."},
             {"set_rolloff",
              [](const sx_block_sptr& b, double v) {
                  as<digital_fll_band_edge_cc>(b)->set_rolloff(float(v));
              },
              out_of_range, "digital_fll_band_edge_cc: invalid rolloff factor. Must be in [0,1]."},
         })},
        {"mpsk_receiver_cc",
         [] {
             return sx_block_sptr(digital_make_mpsk_receiver_cc(4, 0, 0.05f, -0.1f, 0.1f, 0.5f,
                                                                0.05f, 4, 0.001f, 0.01f));
         },
         [x](const sx_block_sptr& b) { return drive<sx_complex, sx_complex>(b, x); },
         [](const sx_block_sptr& b) {
             auto r = as<digital_mpsk_receiver_cc>(b);
             std::vector<double> s = loop_settings(b);
             // mu and omega move with the timing loop, so after the run they reveal a difference
             // that the output may not show yet.
             s.insert(s.end(), {r->mu(), r->omega(), double(r->modulation_order())});
             return s;
         },
         with_loop({
             {"set_gain_omega_rel",
              [](const sx_block_sptr& b, double v) {
                  as<digital_mpsk_receiver_cc>(b)->set_gain_omega_rel(float(v));
              },
              out_of_range,
              "digital_mpsk_receiver_cc::set_gain_omega_rel: omega_rel must be finite and >= 0"},
         })},
        {"constellation_receiver_cb",
         [] {
             return sx_block_sptr(digital_make_constellation_receiver_cb(
                 digital_make_constellation_qpsk(), 0.05f, -0.1f, 0.1f));
         },
         [x, four_outputs_b](const sx_block_sptr& b) {
             // The output type is a byte per decided symbol, so the result has one byte for each
             // symbol.
             return drive<sx_complex, unsigned char>(b, x, 4, four_outputs_b);
         },
         loop_settings, loop_setters},
        {"clock_recovery_mm_cc",
         [] {
             return sx_block_sptr(digital_make_clock_recovery_mm_cc(4, 0.001f, 0.5f, 0.05f, 0.01f));
         },
         [x](const sx_block_sptr& b) {
             return drive<sx_complex, sx_complex>(b, x, 2, {8, 4});
         },
         [](const sx_block_sptr& b) {
             auto m = as<digital_clock_recovery_mm_cc>(b);
             // The gains are listed beside the state they act on; the float variant below is read
             // only through mu and omega.
             return std::vector<double>{m->mu(), m->omega(), m->gain_mu(), m->gain_omega()};
         },
         {}},
        {"clock_recovery_mm_ff",
         [] {
             return sx_block_sptr(digital_make_clock_recovery_mm_ff(4, 0.001f, 0.5f, 0.05f, 0.01f));
         },
         [xf](const sx_block_sptr& b) { return drive<float, float>(b, xf); },
         [](const sx_block_sptr& b) {
             auto m = as<digital_clock_recovery_mm_ff>(b);
             return std::vector<double>{m->mu(), m->omega()};
         },
         {}},
        {"lms_dd_equalizer_cc",
         [] {
             return sx_block_sptr(
                 digital_make_lms_dd_equalizer_cc(7, 0.05f, 1, digital_make_constellation_qpsk()));
         },
         [x](const sx_block_sptr& b) { return drive<sx_complex, sx_complex>(b, x); },
         [](const sx_block_sptr& b) {
             return std::vector<double>{as<digital_lms_dd_equalizer_cc>(b)->get_gain()};
         },
         {{"set_mu",
           [](const sx_block_sptr& b, double v) {
               as<digital_lms_dd_equalizer_cc>(b)->set_mu(float(v));
           },
           out_of_range, "digital_lms_dd_equalizer::set_mu: Gain value must in [0, 1]"}}},
        {"cma_equalizer_cc",
         [] { return sx_block_sptr(digital_make_cma_equalizer_cc(7, 1, 0.05f, 2)); },
         [x](const sx_block_sptr& b) { return drive<sx_complex, sx_complex>(b, x); },
         [](const sx_block_sptr& b) {
             auto e = as<digital_cma_equalizer_cc>(b);
             // Both values are read for either setter, so a refused gain must leave the modulus
             // alone and the other way round.
             return std::vector<double>{e->get_gain(), e->get_modulus()};
         },
         {{"set_gain",
           [](const sx_block_sptr& b, double v) {
               as<digital_cma_equalizer_cc>(b)->set_gain(float(v));
           },
           out_of_range, "digital_cma_equalizer::set_gain: Gain value must be in [0,1]"},
          {"set_modulus",
           [](const sx_block_sptr& b, double v) {
               as<digital_cma_equalizer_cc>(b)->set_modulus(float(v));
           },
           out_of_range, "digital_cma_equalizer::set_modulus: Modulus value must be >= 0"}}},
        {"kurtotic_equalizer_cc",
         [] { return sx_block_sptr(digital_make_kurtotic_equalizer_cc(7, 0.05f)); },
         [x](const sx_block_sptr& b) { return drive<sx_complex, sx_complex>(b, x); },
         [](const sx_block_sptr& b) {
             return std::vector<double>{as<digital_kurtotic_equalizer_cc>(b)->gain()};
         },
         {{"set_gain",
           [](const sx_block_sptr& b, double v) {
               as<digital_kurtotic_equalizer_cc>(b)->set_gain(float(v));
           },
           out_of_range, "digital_kurtotic_equalizer::set_gain: Gain value must be >= 0"}}},
        {"mpsk_snr_est_cc",
         [] { return sx_block_sptr(digital_make_mpsk_snr_est_cc(SNR_EST_SIMPLE, 100, 0.01)); },
         [x](const sx_block_sptr& b) { return drive<sx_complex, sx_complex>(b, x); },
         [](const sx_block_sptr& b) {
             auto e = as<digital_mpsk_snr_est_cc>(b);
             // The estimate is gathered from the samples, so equal values after the run mean that
             // both twins averaged with the same alpha.
             return std::vector<double>{e->alpha(), e->snr()};
         },
         {{"set_alpha",
           [](const sx_block_sptr& b, double v) { as<digital_mpsk_snr_est_cc>(b)->set_alpha(v); },
           invalid_argument, "digital_mpsk_snr_est_cc: alpha must be in [0,1]\n"}}},
        {"probe_mpsk_snr_est_c",
         [] { return sx_block_sptr(digital_make_probe_mpsk_snr_est_c(SNR_EST_SIMPLE, 100, 0.01)); },
         [x](const sx_block_sptr& b) { return drive<sx_complex, sx_complex>(b, x, 0); },
         [](const sx_block_sptr& b) {
             auto e = as<digital_probe_mpsk_snr_est_c>(b);
             // This probe is run with no outputs, so the estimate after the run is the only sign
             // of how it handled the samples.
             return std::vector<double>{e->alpha(), e->snr()};
         },
         {{"set_alpha",
           [](const sx_block_sptr& b, double v) {
               as<digital_probe_mpsk_snr_est_c>(b)->set_alpha(v);
           },
           invalid_argument, "digital_probe_mpsk_snr_est_c: alpha must be in [0,1]\n"}}},
    };
}

} // namespace

// Each setter refuses NaN and both infinities with its own text; the block
// then reports and runs with the values it had, bit for bit as a twin that
// was never asked.
TEST(NonFiniteSettings, SettersRefuseAndTheBlockRunsOnUnchanged)
{
    // Counts the combinations tried, so that a row lost from a table fails the test instead of
    // quietly shrinking it.
    int cases = 0;
    for (const subject& s : subjects()) {
        for (const setter& st : s.setters) {
            for (double v : non_finite) {
                // Names the block, the setter and the value in each failure below, since all
                // combinations share the same few checks.
                SCOPED_TRACE(testing::Message() << s.name << "::" << st.name << "(" << v << ")");
                // Both blocks are new for every value, so nothing left over from an earlier
                // refusal or run can hide a change.
                sx_block_sptr asked = s.make(), twin = s.make();
                EXPECT_EQ(st.kind([&] { st.call(asked, v); }), st.text);
                // Compared before any sample is processed, so that a value stored by the refused
                // call is seen directly. A NaN here fails even if both twins hold it, because NaN
                // never equals itself.
                EXPECT_EQ(s.settings(asked), s.settings(twin));
                EXPECT_EQ(s.run(asked), s.run(twin));
                // Compared again because the run moves frequency, phase, mu and omega, and a
                // hidden change of a gain would make them drift apart.
                EXPECT_EQ(s.settings(asked), s.settings(twin));
                cases++;
            }
        }
        // The runs compare something: the block makes output from the signal.
        if (std::string(s.name) != "probe_mpsk_snr_est_c") {
            // Two empty outputs would be equal as well, so more than 100 bytes are required from
            // each block that has an output.
            EXPECT_GT(s.run(s.make()).size(), 100u) << s.name;
        }
    }
    // Four blocks with the 6 loop setters make 24. Their own setters and those of the other blocks
    // add 9, so 33 setters with 3 values each give 99 cases.
    EXPECT_EQ(cases, 3 * (4 * 6 + 2 + 1 + 1 + 2 + 1 + 1 + 1));
}

namespace {

// One factory parameter to spoil, with the refusal expected. The object made is dropped at once,
// as only the exception matters.
struct factory_case {
    std::string name; // factory and parameter
    std::function<void(double)> make;
    refusal kind;
    // A string rather than a literal, because the timing cases build their text from the name of
    // the block.
    std::string text;
    // Listed for each case since the ranges differ: frequency limits refuse only NaN, while
    // omega_rel is also tried with -1.
    std::vector<double> values;
};

// The Mueller-Muller timing parameters, the same for both clock recovery
// blocks and the M-PSK receiver: omega, gain_omega, mu, gain_mu, omega_rel.
void add_timing_cases(std::vector<factory_case>& cases, const std::string& block,
                      const std::function<void(const float*)>& make)
{
    // The order of the rows must match the order of the array filled in below, because the row
    // number is also the index of the value to replace.
    const struct {
        const char* name;
        std::string text;
        std::vector<double> values;
    } params[] = {
        {"omega", CLOCK_RATE, non_finite},
        {"gain_omega", GAINS, non_finite},
        {"mu", "digital_" + block + ": mu must be finite", non_finite},
        {"gain_mu", GAINS, non_finite},
        {"omega_rel",
         "digital_" + block + ": omega_rel must be finite and >= 0",
         {NaN, INF, -INF, -1}},
    };
    for (int i = 0; i < 5; i++)
        cases.push_back({block + " " + params[i].name,
                         [make, i](double v) {
                             // Starts from five valid values and replaces one, so the refusal can
                             // come only from that parameter. For i = 2 the factory gets 4, 0.001,
                             // the bad mu, 0.05 and 0.01.
                             float a[5] = {4, 0.001f, 0.5f, 0.05f, 0.01f};
                             // i and make are captured by value: the case is kept in the list and
                             // called long after this loop and this function have ended.
                             a[i] = float(v);
                             make(a);
                         },
                         out_of_range, params[i].text, params[i].values});
}

std::vector<factory_case> factory_cases()
{
    // For the frequency limits, where an infinity is a valid way to switch the limit off.
    const std::vector<double> nan_only = {NaN};
    // The lambdas that need the constellation keep their own shared pointer to it, so it outlives
    // this function.
    auto qpsk = digital_make_constellation_qpsk();
    std::vector<factory_case> cases = {
        {"sxi_control_loop loop_bw", [](double v) { sxi_control_loop l(float(v), 1, -1); },
         out_of_range, BANDWIDTH, non_finite},
        {"sxi_control_loop max_freq", [](double v) { sxi_control_loop l(0.1f, float(v), -1); },
         out_of_range, LIMITS, nan_only},
        {"sxi_control_loop min_freq", [](double v) { sxi_control_loop l(0.1f, 1, float(v)); },
         out_of_range, LIMITS, nan_only},
        {"costas_loop_cc loop_bandwidth",
         [](double v) { digital_make_costas_loop_cc(float(v), 4); }, out_of_range, BANDWIDTH,
         non_finite},
        {"fll_band_edge_cc samples_per_symbol",
         [](double v) { digital_make_fll_band_edge_cc(float(v), 0.35f, 45, 0.02f); }, out_of_range,
         "digital_fll_band_edge_cc: invalid number of sps. Must be > 0.", non_finite},
        {"fll_band_edge_cc rolloff",
         [](double v) { digital_make_fll_band_edge_cc(4, float(v), 45, 0.02f); }, out_of_range,
         "digital_fll_band_edge_cc: invalid rolloff factor. Must be in [0,1].", non_finite},
        {"fll_band_edge_cc loop_bandwidth",
         [](double v) { digital_make_fll_band_edge_cc(4, 0.35f, 45, float(v)); }, out_of_range,
         BANDWIDTH, non_finite},
        {"mpsk_receiver_cc loop_bw",
         [](double v) {
             digital_make_mpsk_receiver_cc(4, 0, float(v), -0.1f, 0.1f, 0.5f, 0.05f, 4, 0.001f,
                                           0.01f);
         },
         out_of_range, BANDWIDTH, non_finite},
        {"mpsk_receiver_cc fmin",
         [](double v) {
             digital_make_mpsk_receiver_cc(4, 0, 0.05f, float(v), 0.1f, 0.5f, 0.05f, 4, 0.001f,
                                           0.01f);
         },
         out_of_range, LIMITS, nan_only},
        {"mpsk_receiver_cc fmax",
         [](double v) {
             digital_make_mpsk_receiver_cc(4, 0, 0.05f, -0.1f, float(v), 0.5f, 0.05f, 4, 0.001f,
                                           0.01f);
         },
         out_of_range, LIMITS, nan_only},
        {"constellation_receiver_cb loop_bandwidth",
         [qpsk](double v) { digital_make_constellation_receiver_cb(qpsk, float(v), -0.1f, 0.1f); },
         out_of_range, BANDWIDTH, non_finite},
        {"constellation_receiver_cb min_freq",
         [qpsk](double v) { digital_make_constellation_receiver_cb(qpsk, 0.05f, float(v), 0.1f); },
         out_of_range, LIMITS, nan_only},
        {"constellation_receiver_cb max_freq",
         [qpsk](double v) { digital_make_constellation_receiver_cb(qpsk, 0.05f, -0.1f, float(v)); },
         out_of_range, LIMITS, nan_only},
        {"lms_dd_equalizer_cc mu",
         [qpsk](double v) { digital_make_lms_dd_equalizer_cc(7, float(v), 1, qpsk); }, out_of_range,
         "digital_lms_dd_equalizer::set_mu: Gain value must in [0, 1]", non_finite},
        {"cma_equalizer_cc modulus",
         [](double v) { digital_make_cma_equalizer_cc(7, float(v), 0.05f, 1); }, out_of_range,
         "digital_cma_equalizer::set_modulus: Modulus value must be >= 0", non_finite},
        {"cma_equalizer_cc mu", [](double v) { digital_make_cma_equalizer_cc(7, 1, float(v), 1); },
         out_of_range, "digital_cma_equalizer::set_gain: Gain value must be in [0,1]", non_finite},
        {"kurtotic_equalizer_cc mu",
         [](double v) { digital_make_kurtotic_equalizer_cc(7, float(v)); }, out_of_range,
         "digital_kurtotic_equalizer::set_gain: Gain value must be >= 0", non_finite},
        {"mpsk_snr_est_cc alpha",
         [](double v) { digital_make_mpsk_snr_est_cc(SNR_EST_SIMPLE, 100, v); }, invalid_argument,
         "digital_mpsk_snr_est_cc: alpha must be in [0,1]\n", non_finite},
        {"probe_mpsk_snr_est_c alpha",
         [](double v) { digital_make_probe_mpsk_snr_est_c(SNR_EST_SIMPLE, 100, v); },
         invalid_argument, "digital_probe_mpsk_snr_est_c: alpha must be in [0,1]\n", non_finite},
    };
    // The array is in the order omega, gain_omega, mu, gain_mu, omega_rel, which is also the
    // argument order of the clock recovery factories.
    add_timing_cases(cases, "clock_recovery_mm_cc", [](const float* a) {
        digital_make_clock_recovery_mm_cc(a[0], a[1], a[2], a[3], a[4]);
    });
    add_timing_cases(cases, "clock_recovery_mm_ff", [](const float* a) {
        digital_make_clock_recovery_mm_ff(a[0], a[1], a[2], a[3], a[4]);
    });
    // The receiver takes mu and gain_mu before omega and gain_omega, hence the indices 2, 3, 0, 1,
    // 4. In plain order the bad value would reach another parameter and the wrong text would be
    // expected.
    add_timing_cases(cases, "mpsk_receiver_cc", [](const float* a) {
        digital_make_mpsk_receiver_cc(4, 0, 0.05f, -0.1f, 0.1f, a[2], a[3], a[0], a[1], a[4]);
    });
    // Each case spoils one argument and keeps the others valid, so the expected text does not
    // depend on the order in which a factory checks them.
    return cases;
}

} // namespace

TEST(NonFiniteSamples, HugeTimingErrorMovesTheSymbolInstantByOneSymbolAtMost)
{
    // Before, an error near the float range carried mu past what an int
    // holds, and the blocks went back to the start of their input.
    for (float e : {3e37f, -3e37f, 1e20f}) {
        // Omega is 4, its gain 0.001, mu 0.5, its gain 0.05 and omega_rel 0.01. With that mu gain
        // even the error of 1e20 asks for a move of 5e18 samples, far more than an int can hold.
        sigmill::detail::mm_timing_loop loop("t", 4, 0.001f, 0.5f, 0.05f, 0.01f);
        loop.adapt(e);
        // Splits the advance into whole samples to consume and a fraction that stays in mu.
        // Starting at 0.5, a step of about 4 with one more symbol of about 4 on top makes about
        // 8.5, and with one symbol less it stays above 0.
        const int whole = loop.take_whole_samples();
        EXPECT_GE(whole, 0) << e;
        EXPECT_LE(whole, 9) << e;
        // Tested as a range rather than with two negated comparisons, so a NaN mu fails here too.
        EXPECT_TRUE(loop.mu >= 0.0f && loop.mu < 1.0f) << e;
    }
    // An ordinary error is taken in whole.
    sigmill::detail::mm_timing_loop loop("t", 4, 0, 0.5f, 0.05f, 0.01f);
    // The gain of omega is 0 in this loop, so omega stays at exactly 4 and only mu takes in the
    // error.
    loop.adapt(2.0f);
    // 0.5 + 4 + 0.1 = 4.6, so 4 whole samples are taken and about 0.6 remains in mu.
    const float taken = 0.5f + 4.0f + 0.05f * 2.0f;
    EXPECT_EQ(4, loop.take_whole_samples());
    // Exact equality is possible because the expected value is worked out in float with the same
    // terms.
    EXPECT_EQ(taken - 4.0f, loop.mu);
}

TEST(NonFiniteSamples, CarrierLoopsRecoverFromOneBadSample)
{
    // Before, the NaN error of one bad sample left the loop's phase NaN for
    // good, and every later output with it.
    std::vector<sx_complex> x = test_signal();
    // A NaN and then a pair of opposite infinities, well inside the stream, so that the loop is
    // already tracking when they arrive.
    x[200] = c(NAN, 0);
    x[201] = c(INFINITY, -INFINITY);
    const std::vector<size_t> four_outputs_c = {sizeof(sx_complex), 4, 4, 4};
    const struct {
        const char* name;
        sx_block_sptr block;
        int noutputs;
        std::vector<size_t> sizes;
    } cases[] = {
        {"costas_loop_cc", digital_make_costas_loop_cc(0.05f, 4), 2, {8, 4}},
        {"fll_band_edge_cc", digital_make_fll_band_edge_cc(4, 0.35f, 45, 0.02f), 4, four_outputs_c},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The blocks are driven directly, without a scheduler, and hand back only output 0 as
        // bytes.
        const std::vector<unsigned char> bytes =
            drive<sx_complex, sx_complex>(k.block, x, k.noutputs, k.sizes);
        // Copied into complex values because the drive helper returns raw bytes.
        std::vector<sx_complex> y(bytes.size() / sizeof(sx_complex));
        std::memcpy(y.data(), bytes.data(), y.size() * sizeof(sx_complex));
        // Makes sure that there is a tail to look at: without it the loop below would pass on a
        // short output.
        ASSERT_GT(y.size(), 600u);
        // The outputs near the bad samples may be non-finite. From 300 on they may not, which
        // leaves about 100 samples to recover, more than the filter size of 45 in the second
        // block.
        for (size_t i = 300; i < y.size(); i++)
            ASSERT_TRUE(std::isfinite(y[i].real()) && std::isfinite(y[i].imag())) << i;
    }
}

TEST(NonFiniteSettings, FactoriesRefuseNonFiniteParameters)
{
    const std::vector<factory_case> cases = factory_cases();
    // Each case brings its own list of values, so a limit that accepts infinity is tried only with
    // NaN.
    for (const factory_case& f : cases)
        for (double v : f.values) {
            SCOPED_TRACE(testing::Message() << f.name << " = " << v);
            // A factory that accepted the value would give the text for no exception, which no
            // case expects.
            EXPECT_EQ(f.kind([&] { f.make(v); }), f.text);
        }

    // Infinite frequency limits mean no limit and stay accepted, as do large
    // finite values where a range has no upper end.
    EXPECT_NO_THROW(digital_make_mpsk_receiver_cc(4, 0, 0, -INF, INF, 0, 0, 1e30f, 0, 0));
    // The loop bandwidth of 0 and the rolloff of 1 are the included ends of their ranges.
    EXPECT_NO_THROW(digital_make_fll_band_edge_cc(1e30f, 1, 1, 0));
    EXPECT_NO_THROW(digital_make_kurtotic_equalizer_cc(7, 1e30f));
    // The modulus has no upper end, while the gain of 1 lies exactly on its limit.
    EXPECT_NO_THROW(digital_make_cma_equalizer_cc(7, 1e30f, 1, 1));
    // omega only has to be above 0, so 1e-30 passes. mu only has to be finite, so a large negative
    // value passes as well.
    EXPECT_NO_THROW(digital_make_clock_recovery_mm_ff(1e-30f, 0, -1e30f, 0, 1e30f));
}

namespace {

// Runs source -> block -> sink to the end of the stream under the scheduler
// named; returns the number of items the sink got. A head of ten times the
// items expected bounds what a block that produces without consuming can
// pile up in the sink.
template <typename SINK>
size_t run_to_end(const char* scheduler, const sx_block_sptr& src, const sx_block_sptr& block,
                  const std::shared_ptr<SINK>& sink, size_t expected)
{
    // Set before the top block is made, as the choice has to be known by then. The callers run
    // this inside a child check, and nothing here puts the variable back.
    setenv("SX_SCHEDULER", scheduler, 1);
    auto tb = sx_make_top_block("non_finite");
    // The item size is read from the block's own signature, so the same helper serves complex and
    // float outputs.
    auto head = sx_make_head(block->output_signature()->sizeof_stream_item(0), 10 * expected);
    tb->connect(src, 0, block, 0);
    tb->connect(block, 0, head, 0);
    tb->connect(head, 0, sink, 0);
    // Returns when the source is used up or the head has passed its limit, whichever comes first.
    tb->run();
    return sink->data().size();
}

// The same two names that the parameterised equalizer tests run with.
const char* const schedulers[] = {"TPB", "STS"};

} // namespace

// A NaN loop bandwidth once made the gains NaN, then the carrier phase, the
// timing error and mu, after which the receiver produced symbols for ever
// without consuming input. Refused now: the graph ends at the end of its
// input with one symbol per four samples, as without the call.
TEST(NonFiniteSettingsDeathTest, MpskReceiverWithRefusedBandwidthEndsItsGraph)
{
    for (const char* scheduler : schedulers) {
        SCOPED_TRACE(scheduler);
        // A graph that never ended would hang the whole test program, so it runs as a child and
        // only its success is reported back.
        sxtest::expect_child_succeeds(
            [scheduler] {
                // 4000 samples at 4 per symbol give 1000 symbols, the expected count passed on
                // below.
                const std::vector<sx_complex> x = test_signal(4000);
                auto rx = digital_make_mpsk_receiver_cc(4, 0, 0.05f, -0.1f, 0.1f, 0.5f, 0.05f, 4,
                                                        0.001f, 0.01f);
                // Refusal is recorded in a flag, not with a test macro, because the child passes
                // on its verdict through the value it returns.
                bool refused = false;
                try {
                    // Called before the graph starts, so that the whole run happens after the
                    // refused setting.
                    rx->set_loop_bandwidth(float(NaN));
                } catch (const std::out_of_range&) {
                    refused = true;
                }
                auto sink = sx_make_vector_sink_c(1);
                // With 1000 expected, the head stops a runaway block at 10000 items, which then
                // fails the upper bound below.
                const size_t n =
                    run_to_end(scheduler, sx_make_vector_source_c(x, false, 1), rx, sink, 1000);
                // A few symbols may be missing at the start and the end, hence 900 as the lower
                // bound. More than 1000 would mean symbols made without consuming input.
                return refused && n > 900 && n <= 1000;
            },
            30);
    }
}

// NaN and infinite samples give a NaN timing error. The timing loops hold
// omega and mu through such a symbol instead of taking it in, so they go
// on consuming input, the graph ends, and the clock recovery blocks are
// back on clean symbols a few symbols later.
TEST(NonFiniteSettingsDeathTest, NonFiniteSamplesNeverStallATimingLoop)
{
    std::vector<sx_complex> x = test_signal(4000);
    // Two bad samples in a row and a single one later, so the loop has to get over both a pair and
    // a separate event.
    for (size_t i : {1001u, 1002u, 2003u})
        x[i] = c(float(NaN), 0);
    x[3001] = c(float(INF), float(-INF));
    // Taken before the next sample is overwritten, so the float stream has the NaN and infinite
    // values but not the huge finite one.
    const std::vector<float> xf = real_parts(x);
    x[3500] = c(3e38f, -3e38f); // finite, but its products overflow

    // One timing block with its own way of running and checking, since the sink type and the
    // getters differ between the blocks.
    struct kind {
        const char* name;
        std::function<size_t(const char*, bool&)> run; // output count; finite tail
    } kinds[] = {
        {"clock_recovery_mm_cc",
         [&](const char* s, bool& tail) {
             auto sink = sx_make_vector_sink_c(1);
             // Held here by a local pointer, so that omega and mu can still be read after the
             // graph has finished.
             auto mm = digital_make_clock_recovery_mm_cc(4, 0.001f, 0.5f, 0.05f, 0.01f);
             size_t n = run_to_end(s, sx_make_vector_source_c(x, false, 1), mm, sink, 1000);
             // The magnitude is finite only if both parts are, so one test covers the whole last
             // item. The sink must have received something for back() to be valid.
             tail = std::isfinite(mm->omega()) && std::isfinite(mm->mu()) &&
                    std::isfinite(std::abs(sink->data().back()));
             return n;
         }},
        {"clock_recovery_mm_ff",
         [&](const char* s, bool& tail) {
             auto sink = sx_make_vector_sink_f(1);
             auto mm = digital_make_clock_recovery_mm_ff(4, 0.001f, 0.5f, 0.05f, 0.01f);
             // Uses the float copy of the signal and a float source; otherwise the checks are the
             // same as for the complex block.
             size_t n = run_to_end(s, sx_make_vector_source_f(xf, false, 1), mm, sink, 1000);
             tail = std::isfinite(mm->omega()) && std::isfinite(mm->mu()) &&
                    std::isfinite(sink->data().back());
             return n;
         }},
        {"mpsk_receiver_cc",
         [&](const char* s, bool& tail) {
             auto sink = sx_make_vector_sink_c(1);
             auto rx = digital_make_mpsk_receiver_cc(4, 0, 0.05f, -0.1f, 0.1f, 0.5f, 0.05f, 4,
                                                     0.001f, 0.01f);
             size_t n = run_to_end(s, sx_make_vector_source_c(x, false, 1), rx, sink, 1000);
             // For the receiver only the timing state is checked, not the last symbol.
             tail = std::isfinite(rx->omega()) && std::isfinite(rx->mu());
             return n;
         }},
    };
    for (const kind& k : kinds)
        for (const char* scheduler : schedulers) {
            SCOPED_TRACE(testing::Message() << k.name << " " << scheduler);
            // Every pair of block and scheduler gets its own child, so one stalled graph does not
            // keep the others from being tried.
            sxtest::expect_child_succeeds(
                [&k, scheduler] {
                    // Starts as false and is set by the run, so success needs both a finite end
                    // state and a plausible count.
                    bool tail = false;
                    const size_t n = k.run(scheduler, tail);
                    // About one symbol per 4 samples.
                    return tail && n > 900 && n <= 1000;
                },
                30);
        }
}
