/*
 * Runs PSK receive chains in real graphs on signals that a script generates, under two schedulers.
 * psk_link() makes the samples, receive() turns them into symbol decisions, and count_errors()
 * aligns the decisions with the sent symbols and counts wrong bits, which are then held against
 * theory. Further tests demand identical output whatever the call size, and change or read
 * settings from a second thread while samples flow. Those threads are told to stop after the graph
 * has finished by itself, so that they overlap with the whole run.
 */
#include <digital_clock_recovery_mm_cc.h>
#include <digital_clock_recovery_mm_ff.h>
#include <digital_constellation.h>
#include <digital_constellation_decoder_cb.h>
#include <digital_constellation_receiver_cb.h>
#include <digital_costas_loop_cc.h>
#include <digital_fll_band_edge_cc.h>
#include <digital_mpsk_receiver_cc.h>

#include <sx_complex_to_real.h>
#include <sx_null_sink.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

typedef sx_complex c;

// The scheduler is chosen through the environment, so SetUp() must set the variable before a test
// body creates its top block. The parameter also goes into the file tags, which keeps the runs of
// the two schedulers apart.
class PskReceiverGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// The tag names the files of one run, so it has to differ between tests whose files must not mix.
// The script also leaves the sent symbols under the same tag, which the error rate test reads
// afterwards.
std::vector<sx_complex> psk_link(const std::string& tag, const std::string& args)
{
    sxtest::run_oracle("psk_link.py", tag + " " + args);
    return sxtest::read_vector<sx_complex>(tag + ".samples");
}

// The receive chains under test, each ending in decisions of a decoder.
enum chain { MM_COSTAS, MPSK_RECEIVER };

// The axis-aligned QPSK points of the M-PSK receiver, decided by sector.
digital_constellation_sptr axis_qpsk()
{
    // Decision k stands for the point at k quarter turns. count_errors() looks decisions up in
    // this same table, so the order of the points can change without breaking the count.
    return digital_make_constellation_psk({c(1, 0), c(0, 1), c(-1, 0), c(0, -1)}, {}, 4);
}

// loop_bw and gmu: the carrier loop bandwidth and the timing gain; narrower
// loops ride out the self-noise of decisions at low Eb/N0.
std::vector<unsigned char> receive(chain k, const std::vector<sx_complex>& x, int max_items,
                                   float loop_bw = 0.005f, float gmu = 0.01f)
{
    // Builds a new graph for each call, so no loop state carries over from one run to the next.
    // The source does not repeat, which is why run() comes to an end.
    auto tb = sx_make_top_block("psk_rx");
    auto src = sx_make_vector_source_c(x, false, 1);
    auto sink = sx_make_vector_sink_b(1);
    if (k == MM_COSTAS) {
        // The gain on the symbol period follows from the timing gain as a quarter of its square:
        // gmu = 0.01 gives 0.000025. Timing is recovered first, so the Costas loop works on one
        // sample per symbol instead of four.
        auto mm = digital_make_clock_recovery_mm_cc(4, 0.25f * gmu * gmu, 0.5f, gmu, 0.005f);
        auto costas = digital_make_costas_loop_cc(loop_bw, 4);
        auto dec = digital_make_constellation_decoder_cb(digital_make_constellation_qpsk());
        tb->connect(src, 0, mm, 0);
        tb->connect(mm, 0, costas, 0);
        tb->connect(costas, 0, dec, 0);
        tb->connect(dec, 0, sink, 0);
    } else {
        // This block recovers timing and carrier together, with the same gains as the other chain,
        // and its points lie on the axes, hence the other decision table.
        auto rx = digital_make_mpsk_receiver_cc(4, 0, loop_bw, -0.05f, 0.05f, 0.5f, gmu, 4,
                                                0.25f * gmu * gmu, 0.005f);
        auto dec = digital_make_constellation_decoder_cb(axis_qpsk());
        tb->connect(src, 0, rx, 0);
        tb->connect(rx, 0, dec, 0);
        tb->connect(dec, 0, sink, 0);
    }
    // max_items caps the number of items in one call of a block; the tests vary it to see whether
    // the output depends on it.
    tb->run(max_items);
    return sink->data();
}

// Counts bits, not symbols: one QPSK symbol adds 2 to bits and 0, 1 or 2 to errors.
struct ber_result {
    long bits = 0;
    long errors = 0;
};

// Counts bit errors after resolving the lag and the quarter-turn ambiguity
// on a known preamble: the symbols after settling. The bits of a point are
// the signs of its parts once it is turned onto the diagonals.
ber_result count_errors(chain k, const std::vector<unsigned char>& dec,
                        const std::vector<sx_complex>& sent, size_t settle)
{
    std::vector<sx_complex> pts =
        k == MM_COSTAS ? digital_make_constellation_qpsk()->points() : axis_qpsk()->points();
    // An axis point such as (1, 0) has a part that is zero, whose sign says nothing. An eighth of
    // a turn moves it to about (0.71, 0.71), where both signs are clear. The QPSK table needs no
    // turn.
    const sx_complex to_diagonal = k == MM_COSTAS ? c(1, 0) : std::polar(1.0f, float(M_PI / 4));
    auto bits_of = [](sx_complex p) { return std::make_pair(p.real() > 0, p.imag() > 0); };
    int best_lag = 0, best_rot = 0;
    // Starts below 0 so that the first candidate is accepted even if it agrees nowhere; on a tie
    // the earlier candidate stays.
    long best = -1;
    const size_t pre = 300;
    // Tries 61 lags with 4 rotations each. The carrier loop can settle at any quarter turn, and
    // the filters and loops shift the decisions against the sent symbols.
    for (int lag = -30; lag <= 30; lag++)
        for (int rot = 0; rot < 4; rot++) {
            const sx_complex turn = to_diagonal * std::polar(1.0f, float(M_PI / 2 * rot));
            long agree = 0;
            // Reads dec without a bounds check, so dec must hold at least settle + pre decisions;
            // the caller asserts more than 35000 beforehand.
            for (size_t i = settle; i < settle + pre; i++) {
                long j = long(i) + lag;
                if (j < 0 || j >= long(sent.size()))
                    continue;
                agree += bits_of(pts[dec[i]] * turn) == bits_of(sent[size_t(j)]);
            }
            if (agree > best) {
                best = agree;
                best_lag = lag;
                best_rot = rot;
            }
        }
    // Requires more than 210 matches out of 300. A wrong alignment matches about one symbol in
    // four, or 75, while at 0 dB about 85 percent of the symbols should be right, or 255.
    EXPECT_GT(best, long(pre * 7 / 10)) << "no lock on the preamble";
    ber_result r;
    const sx_complex turn = to_diagonal * std::polar(1.0f, float(M_PI / 2 * best_rot));
    // Counting starts behind the preamble, so the symbols that chose the alignment do not favour
    // the result. Lag and rotation stay fixed from here, so a loop that slips later shows up as a
    // run of errors.
    for (size_t i = settle + pre; i < dec.size(); i++) {
        long j = long(i) + best_lag;
        if (j < 0 || j >= long(sent.size()))
            break;
        auto got = bits_of(pts[dec[i]] * turn), want = bits_of(sent[size_t(j)]);
        r.errors += (got.first != want.first) + (got.second != want.second);
        r.bits += 2;
    }
    return r;
}

// The theoretical bit error rate of coherent QPSK, with Eb/N0 turned from dB into a ratio first: 0
// dB is a ratio of 1 and gives about 0.079.
double q_ber(double ebn0_db)
{
    return 0.5 * std::erfc(std::sqrt(std::pow(10.0, ebn0_db / 10.0)));
}

} // namespace

TEST_P(PskReceiverGraph, QpskBitErrorRateIsTextbook)
{
    for (int ebn0 : {0, 2, 4, 6, 8}) {
        const std::string tag = std::string("ber") + GetParam() + std::to_string(ebn0);
        std::vector<sx_complex> x =
            psk_link(tag, "M=4 nsym=40000 clock=0.0005 delay=0.3 freq=-0.000002 phase=0.3 ebn0=" +
                              std::to_string(ebn0) + " seed=" + std::to_string(100 + ebn0));
        std::vector<sx_complex> sent = sxtest::read_vector<sx_complex>(tag + ".symbols");
        for (chain k : {MM_COSTAS, MPSK_RECEIVER}) {
            SCOPED_TRACE(std::string(k == MM_COSTAS ? "mm+costas" : "mpsk receiver") + " at " +
                         std::to_string(ebn0) + " dB");
            // True for 0 and 2 dB. These runs use a narrower carrier loop, which settles more
            // slowly, so count_errors() skips 6000 symbols instead of 3000.
            const bool low = ebn0 < 3;
            std::vector<unsigned char> dec = receive(k, x, 100000, low ? 0.002f : 0.005f,
                                                     low && k == MPSK_RECEIVER ? 0.004f : 0.01f);
            ASSERT_GT(dec.size(), 35000u);
            ber_result r = count_errors(k, dec, sent, low ? 6000 : 3000);
            // Of 40000 sent symbols, 6000 for settling and 300 for the preamble leave about 33700,
            // or 67400 bits, so the limit allows for a small loss at the ends.
            ASSERT_GT(r.bits, 60000);
            const double ber = double(r.errors) / double(r.bits);
            // The rate may not beat theory, nor be worse than theory at 1 dB less signal, which is
            // the loss granted to the loops.
            const double lo = q_ber(ebn0), hi = q_ber(ebn0 - 1.0);
            // Three standard deviations of the count on either side.
            const double slack_lo = 3 * std::sqrt(lo * (1 - lo) / double(r.bits));
            const double slack_hi = 3 * std::sqrt(hi * (1 - hi) / double(r.bits));
            // Puts the measured rate and its bounds into the test report, for runs that pass as
            // well.
            RecordProperty(
                std::string(k == MM_COSTAS ? "mm_costas_" : "mpsk_") + std::to_string(ebn0) + "dB",
                std::to_string(ber) + " [" + std::to_string(lo) + ", " + std::to_string(hi) + "]");
            EXPECT_GE(ber, lo - slack_lo) << r.errors << " of " << r.bits;
            EXPECT_LE(ber, hi + slack_hi) << r.errors << " of " << r.bits;
        }
    }
}

TEST_P(PskReceiverGraph, OutputsDoNotDependOnCallSizes)
{
    const std::string tag = std::string("split") + GetParam();
    std::vector<sx_complex> x =
        psk_link(tag, "M=4 nsym=3000 clock=0.001 delay=0.3 freq=0.001 ebn0=6 seed=5");
    for (chain k : {MM_COSTAS, MPSK_RECEIVER}) {
        std::vector<unsigned char> want = receive(k, x, 100000);
        ASSERT_GT(want.size(), 2000u);
        // Calls of one and of seven items split the stream at places that do not line up with the
        // four samples of a symbol, so state kept between calls has to be complete.
        for (int max : {1, 7})
            EXPECT_EQ(receive(k, x, max), want) << max;
    }
    // The float clock recovery, the FLL and the constellation receiver.
    auto run_rest = [&](int max) {
        auto tb = sx_make_top_block("rest");
        auto src = sx_make_vector_source_c(x, false, 1);
        auto re = sx_make_complex_to_real(1);
        auto mmf = digital_make_clock_recovery_mm_ff(4, 1e-5f, 0.5f, 0.01f, 0.005f);
        auto fsink = sx_make_vector_sink_f(1);
        auto fll = digital_make_fll_band_edge_cc(4, 0.35f, 45, 0.01f);
        auto fll_sink = sx_make_vector_sink_c(1);
        auto freq_sink = sx_make_vector_sink_f(1);
        auto mm = digital_make_clock_recovery_mm_cc(4, 1e-5f, 0.5f, 0.01f, 0.005f);
        auto err_sink = sx_make_vector_sink_f(1);
        auto crx = digital_make_constellation_receiver_cb(digital_make_constellation_qpsk(), 0.01f,
                                                          -0.1f, 0.1f);
        auto bsink = sx_make_vector_sink_b(1);
        auto pe_sink = sx_make_vector_sink_f(1);
        tb->connect(src, 0, re, 0);
        tb->connect(re, 0, mmf, 0);
        tb->connect(mmf, 0, fsink, 0);
        // The source feeds three separate branches: its real part to the float clock recovery, the
        // samples to the FLL, and the samples to the complex clock recovery that drives the
        // constellation receiver.
        tb->connect(src, 0, fll, 0);
        tb->connect(fll, 0, fll_sink, 0);
        tb->connect(fll, 1, freq_sink, 0);
        tb->connect(fll_sink == nullptr ? src : src, 0, mm, 0);
        tb->connect(mm, 0, crx, 0);
        tb->connect(mm, 1, err_sink, 0);
        tb->connect(crx, 0, bsink, 0);
        tb->connect(crx, 1, pe_sink, 0);
        tb->run(max);
        // The tuple holds six streams, the frequency and error outputs among them, and is later
        // compared for exact equality, floats included.
        return std::make_tuple(fsink->data(), fll_sink->data(), freq_sink->data(), err_sink->data(),
                               bsink->data(), pe_sink->data());
    };
    auto want = run_rest(100000);
    EXPECT_GT(std::get<0>(want).size(), 2000u);
    // The FLL gives one output per input, whereas the clock recovery above it gives roughly one
    // for every four samples.
    EXPECT_EQ(std::get<1>(want).size(), x.size());
    for (int max : {1, 7})
        EXPECT_TRUE(run_rest(max) == want) << max;
}

TEST_P(PskReceiverGraph, SettingsChangeFromAnotherThreadWhileRunning)
{
    const std::string tag = std::string("live") + GetParam();
    std::vector<sx_complex> x = psk_link(tag, "M=4 nsym=20000 shape=rrc freq=0.002 seed=8");
    auto tb = sx_make_top_block("live");
    auto src = sx_make_vector_source_c(x, false, 1);
    auto fll = digital_make_fll_band_edge_cc(4, 0.35f, 45, 0.01f);
    auto costas = digital_make_costas_loop_cc(0.01f, 4);
    auto rx =
        digital_make_mpsk_receiver_cc(4, 0, 0.01f, -0.05f, 0.05f, 0.5f, 0.01f, 4, 2.5e-5f, 0.005f);
    auto crx = digital_make_constellation_receiver_cb(digital_make_constellation_qpsk(), 0.01f,
                                                      -0.1f, 0.1f);
    tb->connect(src, 0, fll, 0);
    tb->connect(fll, 0, costas, 0);
    tb->connect(costas, 0, sx_make_null_sink(sizeof(sx_complex)), 0);
    tb->connect(src, 0, rx, 0);
    tb->connect(rx, 0, crx, 0);
    tb->connect(crx, 0, sx_make_null_sink(1), 0);
    std::atomic<bool> stop{false};
    // The small limit of 256 items breaks the run into many calls, which gives the other thread
    // many chances to change settings between them.
    tb->start(256);
    std::thread app([&] {
        for (int k = 0; !stop.load(); k++) {
            costas->set_loop_bandwidth(0.005f + 0.001f * (k % 10));
            costas->set_damping_factor(0.5f + 0.05f * (k % 10));
            costas->set_frequency(0.001f * (k % 3));
            // Odd passes set 4 samples per symbol, rolloff 0.35 and 45 taps, even passes 4.5, 0.3
            // and 31, so the filter changes again and again while it is in use.
            fll->set_samples_per_symbol(k % 2 ? 4.0f : 4.5f);
            fll->set_rolloff(k % 2 ? 0.35f : 0.3f);
            fll->set_filter_size(k % 2 ? 45 : 31);
            rx->set_gain_omega_rel(k % 2 ? 0.005f : 0.004f);
            rx->set_modulation_order(k % 2 ? 4 : 2);
            crx->set_phase(0.1f * (k % 5));
            crx->set_alpha(0.1f);
            // Every value is seen whole: a design always matches its settings.
            const int size = fll->get_filter_size();
            EXPECT_TRUE(size == 45 || size == 31);
            // The two calls of upper_taps() may each be checked by themselves, because this thread
            // alone changes the filter size.
            EXPECT_EQ(fll->upper_taps().size() == 45 || fll->upper_taps().size() == 31, true);
            (void)costas->get_frequency();
            (void)rx->get_phase();
            std::this_thread::yield();
        }
    });
    // The finite source ends the graph. Setting stop before wait() would let the thread quit
    // early, and leaving it unset would make join() wait for ever.
    tb->wait();
    stop = true;
    app.join();
}

// The M-PSK receiver's timing state and constellation read from another
// thread while the graph runs and the order changes: each value is whole
// (omega within its band, every point on the unit circle, M of them). Run
// under ThreadSanitizer this shows that the reads do not race.
TEST_P(PskReceiverGraph, MpskStateReadFromAnotherThreadWhileRunning)
{
    const std::string tag = std::string("read") + GetParam();
    std::vector<sx_complex> x = psk_link(tag, "M=4 nsym=20000 shape=rrc freq=0.002 seed=9");
    auto tb = sx_make_top_block("read");
    auto rx =
        digital_make_mpsk_receiver_cc(4, 0, 0.01f, -0.05f, 0.05f, 0.5f, 0.01f, 4, 2.5e-5f, 0.005f);
    tb->connect(sx_make_vector_source_c(x, false, 1), 0, rx, 0);
    tb->connect(rx, 0, sx_make_null_sink(sizeof(sx_complex)), 0);
    std::atomic<bool> stop{false};
    tb->start(256);
    std::thread app([&] {
        for (int k = 0; !stop.load(); k++) {
            rx->set_modulation_order(k % 2 ? 4 : 8);
            const float omega = rx->omega();
            // The check takes the last constructor argument, 0.005, as a distance from 4 in
            // samples, not as a share of 4, which would be 0.02. The extra 0.0001 leaves room for
            // float rounding.
            EXPECT_TRUE(omega >= 4 - 0.0051f && omega <= 4 + 0.0051f) << omega;
            EXPECT_TRUE(std::isfinite(rx->mu()));
            // Works on a copy, so a change of order cannot alter the list while the loop below
            // walks through it.
            const std::vector<sx_complex> points = rx->constellation();
            EXPECT_TRUE(points.size() == 4 || points.size() == 8) << points.size();
            for (const sx_complex& p : points)
                EXPECT_NEAR(std::abs(p), 1.0f, 1e-5f);
            std::this_thread::yield();
        }
    });
    tb->wait();
    stop = true;
    app.join();
}

// Both schedulers run the whole set of tests above, the slow error rate sweep included.
INSTANTIATE_TEST_SUITE_P(Schedulers, PskReceiverGraph, ::testing::Values("TPB", "STS"));
