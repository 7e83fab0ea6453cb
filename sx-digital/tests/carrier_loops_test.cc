/*
 * Tests the carrier and timing recovery blocks by driving their work calls by hand through
 * block_driver. Expected values come from hand-worked detector results, from signals made here,
 * and from vectors that Python scripts write and the tests read back. The settling tests skip the
 * early outputs, then compare angles modulo the constellation's symmetry, because a loop may lock
 * on any of its equivalent rotations.
 */
#include <digital_constellation.h>
#include <digital_constellation_receiver_cb.h>
#include <digital_costas_loop_cc.h>
#include <digital_fll_band_edge_cc.h>
#include <digital_mpsk_receiver_cc.h>

#include "block_driver.h"

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <random>

namespace {

typedef sx_complex c;
typedef sxtest::block_driver<sx_complex, sx_complex> cdriver;
const float TWO_PI_F = float(2 * M_PI);

// Runs the script and returns the samples it wrote. The tag names the output files, so a caller
// can afterwards read .symbols or .index of the same run; tests use different tags to keep their
// files apart.
std::vector<sx_complex> psk_link(const std::string& tag, const std::string& args)
{
    sxtest::run_oracle("psk_link.py", tag + " " + args);
    return sxtest::read_vector<sx_complex>(tag + ".samples");
}

// Input meant to push a loop to its limits, in runs of 50 samples that repeat after 200: large
// noise at 0 to 49, a spin at 50 to 99, unit noise at 100 to 149, zeros at 150 to 199. The
// caller's seed makes it repeatable.
std::vector<sx_complex> adversarial(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<sx_complex> x(n);
    for (size_t i = 0; i < n; i++) {
        switch ((i / 50) % 4) {
        case 0:
            x[i] = c(1e3f * u(rng), 1e3f * u(rng));
            break;
        case 1:
            x[i] = std::polar(1.0f, 0.9f * float(i)); // a fast spin
            break;
        case 2:
            x[i] = c(u(rng), u(rng));
            break;
        default:
            x[i] = c(0, 0);
        }
    }
    return x;
}

// The smallest angle between a and b modulo period.
double angle_gap(double a, double b, double period)
{
    // std::remainder rounds to the nearest multiple, so angles on either side of the wrap come out
    // close: 3.1 and -3.1 with period 2 pi give |6.2 - 6.283| = 0.083.
    return std::fabs(std::remainder(a - b, period));
}

} // namespace

TEST(CostasLoop, DetectorsAndConstruction)
{
    EXPECT_EQ(
        sxtest::error_text<std::invalid_argument>([] { digital_make_costas_loop_cc(0.1f, 3); }),
        "order must be 2, 4, or 8");
    for (int bad : {0, 16})
        EXPECT_THROW(digital_make_costas_loop_cc(0.1f, bad), std::invalid_argument);
    EXPECT_THROW(digital_make_costas_loop_cc(-0.1f, 3), std::out_of_range); // bandwidth first
    auto k = digital_make_costas_loop_cc(0.1f, 4);
    EXPECT_EQ(k->name(), "costas_loop_cc");
    EXPECT_FLOAT_EQ(k->get_damping_factor(), 0.70710677f);
    // The order 2 error is the product of the two parts, as in -0.5 * 0.3 = -0.15. For order 4 it
    // is sign(re) im - sign(im) re with zero counted as negative, so 1 + 0j gives 0 + 1 = 1. Order
    // 8 scales the larger part by sqrt(2) - 1 = 0.4142.
    struct Case {
        int order;
        sx_complex in;
        float want;
    } cases[] = {{4, c(1, 0), 1.0f},
                 {4, c(-1, 0), -1.0f},
                 {8, c(1, 0), 0.41421357f},
                 {2, c(2, 2), 4.0f},
                 {2, c(-0.5f, 0.3f), -0.15f},
                 {8, c(0.2f, 1), float(0.41421357 * 0.2 * 1 * 1 - 1 * 0.2 * 1 - 0 + 0) + 0.0f}};
    for (const Case& cs : cases) {
        auto b = digital_make_costas_loop_cc(0.1f, cs.order);
        float got = cs.order == 2   ? b->phase_detector_2(cs.in)
                    : cs.order == 4 ? b->phase_detector_4(cs.in)
                                    : b->phase_detector_8(cs.in);
        // The imaginary part is the larger here, so it is the one scaled: 0.4142 * 1 - 0.2 =
        // 0.2142.
        if (cs.order == 8 && cs.in == c(0.2f, 1))
            EXPECT_FLOAT_EQ(got, float(0.41421357 * 1.0 * 1.0f - 1.0 * 0.2f)) << cs.in;
        else
            EXPECT_FLOAT_EQ(got, cs.want) << cs.in;
    }
    // The error of 2 + 2j (4) is limited to 1 before it steers the loop, and
    // the first output is the first input (phase 0).
    auto b = digital_make_costas_loop_cc(0.1f, 2);
    cdriver drv(b);
    drv.push({c(2, 2)});
    EXPECT_EQ(drv.call(1), 1);
    EXPECT_EQ(drv.pull()[0], c(2, 2));
    // From rest, an error of 1 gives a frequency of beta, and the phase then moves by that new
    // frequency plus alpha. An unlimited error would give 4 beta.
    EXPECT_FLOAT_EQ(b->get_frequency(), b->get_beta());
    EXPECT_FLOAT_EQ(b->get_phase(), b->get_beta() + b->get_alpha());
}

TEST(CostasLoop, FrequencyAndPhaseStayInRange)
{
    const std::vector<sx_complex> x = adversarial(2000, 4);
    for (int order : {2, 4, 8}) {
        auto b = digital_make_costas_loop_cc(0.5f, order);
        // The second output holds floats, hence the item sizes 8 and 4.
        sxtest::block_driver<sx_complex, sx_complex> drv(b, 2, 1 << 16, {8, 4});
        drv.push(x);
        for (size_t i = 0; i < x.size(); i++) {
            // One item per call, so that the getters show the loop's state after each sample and
            // not just at the end of the run.
            ASSERT_EQ(drv.call(1), 1);
            ASSERT_LE(std::fabs(b->get_phase()), TWO_PI_F) << i;
            ASSERT_LE(std::fabs(b->get_frequency()), 1.0f) << i;
        }
        for (float f : drv.pull<float>(1))
            ASSERT_LE(std::fabs(f), 1.0f);
    }
}

TEST(CostasLoop, SettlesOnTheCarrierOffset)
{
    for (int order : {2, 4, 8}) {
        SCOPED_TRACE(order);
        const double dw = 0.02;
        const std::string tag = "costas" + std::to_string(order);
        std::vector<sx_complex> x =
            psk_link(tag, "sps=1 shape=rc delay=0 nsym=6000 M=" + std::to_string(order) +
                              " freq=0.02 phase=0.4 seed=" + std::to_string(order) +
                              // 8PSK points sit at 22.5 degrees plus multiples of 45.
                              (order == 8 ? " rot=0.39269908" : ""));
        std::vector<sx_complex> sym = sxtest::read_vector<sx_complex>(tag + ".symbols");
        auto b = digital_make_costas_loop_cc(0.02f, order);
        sxtest::block_driver<sx_complex, sx_complex> drv(b, 2, 1 << 14, {8, 4});
        drv.push(x);
        ASSERT_EQ(drv.call(int(x.size())), int(x.size()));
        std::vector<sx_complex> y = drv.pull(0);
        std::vector<float> f = drv.pull<float>(1);
        double mean = 0;
        // The first half of the 6000 symbols is left for the loop to settle. The mean is compared
        // with +0.02: this output reports the offset itself, whereas the band-edge loop below
        // reports its negative.
        for (size_t i = 3000; i < f.size(); i++)
            mean += f[i];
        mean /= double(f.size() - 3000);
        EXPECT_NEAR(mean, dw, 2e-4);
        // The output equals the symbols up to one rotation of the symmetry.
        const double period = 2 * M_PI / order;
        // One settled sample gives the rotation, which must lie near a multiple of the period. For
        // order 4, a rotation of 1.58 rounds to one period of 1.571, a gap of 0.009.
        const double rot =
            std::arg(std::complex<double>(y[4000]) / std::complex<double>(sym[4000]));
        EXPECT_LT(angle_gap(rot, std::round(rot / period) * period, period), 0.05);
        for (size_t i = 3000; i < y.size(); i++) {
            double d = std::arg(std::complex<double>(y[i]) / std::complex<double>(sym[i]));
            // Compared modulo a full turn, not modulo the period, so that a slip to another lock
            // point fails: even for order 8 a slip moves the angle by 0.785, far above 0.1.
            ASSERT_LT(std::fabs(std::remainder(d - rot, 2 * M_PI)), 0.1) << i;
        }
    }
}

// Where each order's detector is zero and stable: BPSK settles with its
// points on the real axis, QPSK on pi/4 + k pi/2, 8PSK on pi/8 + k pi/4, a
// pi/8 rotation from points at k pi/4. Points at 2 pi m / M with a phase
// and frequency offset come out at those angles.
TEST(CostasLoop, EachOrderLocksOnItsDetectorsZeros)
{
    const struct {
        int order;
        double lock; // output angle modulo 2 pi / order
    } cases[] = {{2, 0.0}, {4, M_PI / 4}, {8, M_PI / 8}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.order);
        std::mt19937 rng(cs.order);
        std::uniform_int_distribution<int> point(0, cs.order - 1);
        const size_t n = 6000;
        std::vector<sx_complex> x(n);
        for (size_t i = 0; i < n; i++)
            x[i] = sx_complex(std::polar(1.0, 2 * M_PI * point(rng) / cs.order + 0.3 +
                                                  0.004 * static_cast<double>(i)));
        auto b = digital_make_costas_loop_cc(0.02f, cs.order);
        cdriver drv(b);
        drv.push(x);
        ASSERT_EQ(drv.call(int(n)), int(n));
        const std::vector<sx_complex> y = drv.pull();
        const double period = 2 * M_PI / cs.order;
        // The lock angle is checked modulo the point spacing, since the random points spread the
        // outputs over all of the order's positions.
        for (size_t i = 3000; i < n; i++)
            ASSERT_LT(angle_gap(std::arg(std::complex<double>(y[i])), cs.lock, period), 0.01)
                << i << " " << y[i];
    }
}

TEST(BandEdgeFll, ConstructionChecksAndFirstCall)
{
    using OR = std::out_of_range;
    for (int bad : {0, -1})
        EXPECT_EQ(
            sxtest::error_text<OR>([&] { digital_make_fll_band_edge_cc(2, 0.35f, bad, 0.01f); }),
            "digital_fll_band_edge_cc: invalid filter size. Must be > 0.");
    for (float bad : {-0.1f, 1.5f})
        EXPECT_EQ(sxtest::error_text<OR>([&] { digital_make_fll_band_edge_cc(2, bad, 45, 0.01f); }),
                  "digital_fll_band_edge_cc: invalid rolloff factor. Must be in [0,1].");
    EXPECT_EQ(sxtest::error_text<OR>([] { digital_make_fll_band_edge_cc(0, 0.35f, 45, 0.01f); }),
              "digital_fll_band_edge_cc: invalid number of sps. Must be > 0.");
    // Both ends of the rolloff range are accepted.
    EXPECT_NO_THROW(digital_make_fll_band_edge_cc(2, 0.0f, 45, 0.01f));
    EXPECT_NO_THROW(digital_make_fll_band_edge_cc(2, 1.0f, 45, 0.01f));

    auto b = digital_make_fll_band_edge_cc(2, 0.35f, 45, 0.01f);
    EXPECT_EQ(b->name(), "fll_band_edge_cc");
    // One more than the 45 taps.
    EXPECT_EQ(b->history(), 46u);
    std::vector<sx_complex> up = b->upper_taps(), low = b->lower_taps();
    ASSERT_EQ(up.size(), 45u);
    for (size_t i = 0; i < up.size(); i++)
        EXPECT_EQ(up[i], std::conj(low[i])) << i;
    // A refused value must leave the old one in force.
    EXPECT_THROW(b->set_rolloff(2), std::out_of_range);
    EXPECT_EQ(b->get_rolloff(), 0.35f);

    // The first call produces nothing; a constant real input then leaves the
    // loop at rest. Output q carries input q - (2 F - 1): the window starts F
    // items early and the delay line holds F - 1 more.
    cdriver drv(b, 1);
    drv.push(std::vector<sx_complex>(200, c(1, 0)));
    EXPECT_EQ(drv.call(100), 0);
    EXPECT_EQ(drv.call(100), 100);
    // Taps that are conjugates of each other give outputs of equal magnitude for a real input, so
    // the two band edges balance and the error is exactly zero.
    EXPECT_EQ(b->get_frequency(), 0.0f);
    EXPECT_EQ(b->get_phase(), 0.0f);
    std::vector<sx_complex> out = drv.pull();
    // With F = 45 the delay is 2 * 45 - 1 = 89 items: 89 zeros, then the first 11 ones.
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(out[size_t(i)], i < 89 ? c(0, 0) : c(1, 0)) << i;
    // A new size costs one call without output, like the first call; the history is then 11 + 1.
    b->set_filter_size(11);
    EXPECT_EQ(drv.call(10), 0);
    EXPECT_EQ(b->history(), 12u);
}

TEST(BandEdgeFll, TapsMatchNumpyDesign)
{
    struct Case {
        float sps, rolloff;
        int size;
    } cases[] = {{2, 0.35f, 45}, {4, 0.25f, 60}, {3.3f, 1.0f, 17}, {8, 0.0f, 1}};
    for (const Case& k : cases) {
        const std::string tag = "fll" + std::to_string(k.size);
        // std::to_string writes six decimals, so the script gets 3.300000 for 3.3f; the limit of
        // 2e-6 below leaves room for such rounding.
        sxtest::run_oracle("fll_taps.py", tag + " " + std::to_string(k.sps) + " " +
                                              std::to_string(k.rolloff) + " " +
                                              std::to_string(k.size));
        auto want_lower = sxtest::read_vector<sx_complex>(tag + ".lower");
        auto want_upper = sxtest::read_vector<sx_complex>(tag + ".upper");
        auto b = digital_make_fll_band_edge_cc(k.sps, k.rolloff, k.size, 0.01f);
        auto low = b->lower_taps(), up = b->upper_taps();
        ASSERT_EQ(low.size(), want_lower.size());
        for (size_t i = 0; i < low.size(); i++) {
            EXPECT_LT(std::abs(low[i] - want_lower[i]), 2e-6f) << tag << " " << i;
            EXPECT_LT(std::abs(up[i] - want_upper[i]), 2e-6f) << tag << " " << i;
        }
    }
}

TEST(BandEdgeFll, SettlesAgainstTheOffsetAndFillsEveryOutput)
{
    std::vector<sx_complex> x =
        psk_link("fllq", "M=4 sps=4 shape=rrc nsym=8000 freq=0.01 delay=0.2 seed=9");
    // Outputs 1 to 3 are optional, so the block runs with each count from 2 to 4 and the outputs
    // present are checked.
    for (int nout : {2, 3, 4}) {
        SCOPED_TRACE(nout);
        auto b = digital_make_fll_band_edge_cc(4, 0.35f, 45, 0.02f);
        sxtest::block_driver<sx_complex, sx_complex> drv(b, nout, 1 << 16, {8, 4, 4, 4});
        drv.push(x);
        EXPECT_EQ(drv.call(1000), 0);
        // Stops one history length, 45 + 1, short of the samples pushed.
        const int n = int(x.size()) - 46;
        ASSERT_EQ(drv.call(n), n);
        // Drained without a look; this test is about the loop's own outputs.
        drv.pull(0);
        std::vector<float> f = drv.pull<float>(1);
        double mean = 0;
        for (int i = n / 2; i < n; i++)
            mean += f[size_t(i)];
        mean /= n - n / 2;
        // The loop's frequency cancels the signal's offset of 0.01, so it settles at the opposite
        // sign.
        EXPECT_NEAR(mean, -0.01, 1e-3);
        // For 4 samples per symbol this is pi.
        const float lim = float(2 * M_PI * 2.0 / 4);
        for (float v : f)
            ASSERT_LE(std::fabs(v), lim);
        if (nout > 2) {
            std::vector<float> ph = drv.pull<float>(2);
            for (float v : ph)
                ASSERT_LE(std::fabs(v), TWO_PI_F);
            EXPECT_NE(ph.back(), 0.0f);
        }
        if (nout > 3) {
            std::vector<float> err = drv.pull<float>(3);
            // The largest magnitude is used because a single error value may well be zero; one
            // non-zero value shows that the output is written.
            float biggest = 0;
            for (float v : err)
                biggest = std::max(biggest, std::fabs(v));
            EXPECT_GT(biggest, 0.0f);
        }
    }
}

TEST(ConstellationReceiver, ConstructionAndFixedPoint)
{
    // The last argument makes this a two-dimensional constellation, which the receiver refuses.
    // The second check adds a negative bandwidth and expects the other exception type, so the
    // bandwidth is tested ahead of the dimension.
    auto two_d = digital_make_constellation_calcdist({c(1, 0), c(1, 0)}, {}, 1, 2);
    EXPECT_EQ(sxtest::error_text<std::runtime_error>(
                  [&] { digital_make_constellation_receiver_cb(two_d, 0.1f, -0.5f, 0.5f); }),
              "This receiver only works with constellations of dimension 1.");
    EXPECT_THROW(digital_make_constellation_receiver_cb(two_d, -0.1f, -0.5f, 0.5f),
                 std::out_of_range);
    auto b = digital_make_constellation_receiver_cb(digital_make_constellation_bpsk(), 0.1f, -0.5f,
                                                    0.5f);
    EXPECT_EQ(b->name(), "constellation_receiver_cb");
    sxtest::block_driver<sx_complex, unsigned char> drv(b, 4, 1 << 16, {1, 4, 4, 4});
    // The input sits exactly on a BPSK point, so the decision is index 1 throughout and the loop
    // has no error to follow: its three float outputs must be exactly zero.
    drv.push(std::vector<sx_complex>(20, c(1, 0)));
    EXPECT_EQ(drv.call(20), 20);
    EXPECT_EQ(drv.pull(0), std::vector<unsigned char>(20, 1));
    for (int k = 1; k < 4; k++)
        for (float v : drv.pull<float>(k))
            EXPECT_EQ(v, 0.0f);
}

TEST(ConstellationReceiver, LowByteOfLargeIndices)
{
    std::vector<sx_complex> pts;
    for (int i = 0; i < 300; i++)
        pts.push_back(c(float(i), 0));
    // Zero bandwidth gives zero loop gains, so the second sample is not turned by anything the
    // first one did.
    auto b = digital_make_constellation_receiver_cb(
        digital_make_constellation_calcdist(pts, {}, 1, 1), 0.0f, -0.5f, 0.5f);
    sxtest::block_driver<sx_complex, unsigned char> drv(b);
    drv.push({c(299, 0), c(3, 0)});
    EXPECT_EQ(drv.call(2), 2);
    // An output item is one byte, so index 299 comes out as 299 - 256 = 43, while 3 fits
    // unchanged.
    EXPECT_EQ(drv.pull(), (std::vector<unsigned char>{43, 3}));
}

TEST(ConstellationReceiver, CancelsRotationAndFillsEveryOutput)
{
    std::vector<sx_complex> x = psk_link("crq", "M=4 sps=1 nsym=4000 phase=0.3 seed=3");
    std::vector<int32_t> idx = sxtest::read_vector<int32_t>("crq.index");
    auto qpsk = digital_make_constellation_qpsk();
    for (int nout : {1, 2, 3, 4}) {
        SCOPED_TRACE(nout);
        auto b = digital_make_constellation_receiver_cb(qpsk, 0.05f, -0.25f, 0.25f);
        sxtest::block_driver<sx_complex, unsigned char> drv(b, nout, 1 << 14, {1, 4, 4, 4});
        drv.push(x);
        ASSERT_EQ(drv.call(int(x.size())), int(x.size()));
        // The phase cancels the rotation modulo pi / 2.
        EXPECT_LT(angle_gap(b->get_phase(), -0.3, M_PI / 2), 0.01);
        for (int k = 1; k < nout; k++) {
            std::vector<float> v = drv.pull<float>(k);
            ASSERT_EQ(v.size(), x.size());
            // Output 2 carries the phase, so its last value must agree with get_phase().
            if (k == 2) {
                EXPECT_LT(angle_gap(v.back(), -0.3, M_PI / 2), 0.01);
            }
        }
        // After settling the decisions follow the symbols up to a quarter turn.
        std::vector<unsigned char> sym = drv.pull(0);
        // agree[r] counts the decisions that match the sent symbols turned by r quarter turns.
        int agree[4] = {0, 0, 0, 0};
        const digital_constellation_sptr qp = digital_make_constellation_qpsk();
        for (size_t i = 2000; i < sym.size(); i++) {
            // The script's index is turned into a point and decided again by the constellation, so
            // the test doesn't depend on both numbering the points alike.
            const sx_complex sent = std::polar(1.0f, float(M_PI / 4 + M_PI / 2 * idx[i]));
            for (int r = 0; r < 4; r++) {
                const sx_complex turned = sent * std::polar(1.0f, float(M_PI / 2 * r));
                agree[r] += qp->decision_maker(&turned) == sym[i];
            }
        }
        // A single turn must explain all the decisions after the first 2000; a slip halfway would
        // split the matches between two counters.
        EXPECT_EQ(*std::max_element(agree, agree + 4), int(sym.size()) - 2000);
    }
}

TEST(MpskReceiver, DecisionsDetectorsAndChecks)
{
    using OR = std::out_of_range;
    // The seventh argument is gain_mu and the eighth omega. The first two calls pass an omega of 0
    // and -2, the third a good omega with gain_mu -0.1; the texts are those of mm_timing_loop's
    // constructor.
    EXPECT_EQ(sxtest::error_text<OR>([] {
                  digital_make_mpsk_receiver_cc(4, 0, 0.1f, -0.1f, 0.1f, 0.5f, 0.1f, 0, 0.01f,
                                                0.01f);
              }),
              "clock rate must be > 0");
    EXPECT_EQ(sxtest::error_text<OR>([] {
                  digital_make_mpsk_receiver_cc(4, 0, 0.1f, -0.1f, 0.1f, 0.5f, 0.1f, -2, 0.01f,
                                                0.01f);
              }),
              "clock rate must be > 0");
    EXPECT_EQ(sxtest::error_text<OR>([] {
                  digital_make_mpsk_receiver_cc(4, 0, 0.1f, -0.1f, 0.1f, 0.5f, -0.1f, 4, 0.01f,
                                                0.01f);
              }),
              "Gains must be non-negative");
    EXPECT_THROW(
        digital_make_mpsk_receiver_cc(0, 0, 0.1f, -0.1f, 0.1f, 0.5f, 0.1f, 4, 0.01f, 0.01f),
        std::invalid_argument);

    auto q = digital_make_mpsk_receiver_cc(4, 0, 0.1f, -0.1f, 0.1f, 0.5f, 0.1f, 4, 0.01f, 0.01f);
    EXPECT_EQ(q->name(), "mpsk_receiver_cc");
    std::vector<sx_complex> pts = q->constellation();
    ASSERT_EQ(pts.size(), 4u);
    // With theta 0, point m lies at angle 2 pi m / 4.
    const sx_complex want[4] = {c(1, 0), c(0, 1), c(-1, 0), c(0, -1)};
    for (int m = 0; m < 4; m++)
        EXPECT_LT(std::abs(pts[size_t(m)] - want[m]), 1e-6f) << m;
    // 0.5 + 0.6j is nearest to j, which is index 1. Its error is the real part, 0.5, and positive
    // because a counterclockwise turn brings the sample onto j.
    EXPECT_EQ(q->decision_qpsk(c(0.5f, 0.6f)), 1u);
    EXPECT_FLOAT_EQ(q->phase_error_detector_qpsk(c(0.5f, 0.6f)), 0.5f);
    EXPECT_EQ(q->decision_qpsk(c(0.5f, 0.5f)), 1u); // the diagonal goes to the imaginary branch
    EXPECT_EQ(q->decision_qpsk(c(0.5f, -0.5f)), 3u);
    EXPECT_FLOAT_EQ(q->phase_error_detector_qpsk(c(0.5f, 0.5f)), 0.5f);
    EXPECT_EQ(q->decision_bpsk(c(-1, 0.1f)), 1u);
    // Again positive for a counterclockwise turn: -1 + 0.1j lies just short of the angle pi.
    EXPECT_FLOAT_EQ(q->phase_error_detector_bpsk(c(-1, 0.1f)), 0.1f);

    auto e8 = digital_make_mpsk_receiver_cc(8, 0, 0.1f, -0.1f, 0.1f, 0.5f, 0.1f, 4, 0.01f, 0.01f);
    // Points lie pi/4 apart, so an angle 0.1 past point 1 is well inside its half-width of 0.39.
    EXPECT_EQ(e8->decision_generic(std::polar(1.0f, float(M_PI / 4 + 0.1))), 1u);

    // A new order rebuilds the constellation from empty when work takes it.
    q->set_modulation_order(8);
    EXPECT_EQ(q->modulation_order(), 8u);
    cdriver drv(q);
    drv.push(std::vector<sx_complex>(64, c(0, 0)));
    drv.call(4, false);
    // Adding to the old points would give 4 + 8 = 12.
    EXPECT_EQ(q->constellation().size(), 8u);
    EXPECT_THROW(q->set_modulation_order(0), std::invalid_argument);
    EXPECT_EQ(q->modulation_order(), 8u);
}

TEST(MpskReceiver, FirstSymbolFromTheEmptyDelayLine)
{
    // All gains and omega_rel are zero, so omega stays at exactly 2 and mu starts at 0.5, whatever
    // the samples are.
    auto b = digital_make_mpsk_receiver_cc(2, 0, 0.0f, -0.1f, 0.1f, 0.5f, 0.0f, 2, 0.0f, 0.0f);
    cdriver drv(b);
    drv.push({c(1, 0), c(2, 0), c(3, 0), c(4, 0), c(5, 0), c(6, 0)});
    EXPECT_EQ(drv.call(1, false), 1);
    EXPECT_EQ(drv.pull()[0], c(0, 0));
    // With mu at 0.5 no whole sample has been passed yet, so the first symbol is interpolated from
    // the delay line's zeros. The step then makes mu 2.5, and the second call consumes the 2 whole
    // samples.
    EXPECT_EQ(b->nitems_read(0), 0u);
    EXPECT_EQ(drv.call(1, false), 1);
    EXPECT_EQ(b->nitems_read(0), 2u);
}

TEST(MpskReceiver, SettlesOnRaisedCosinePsk)
{
    for (int M : {2, 4}) {
        SCOPED_TRACE(M);
        const std::string tag = "mpskrx" + std::to_string(M);
        std::vector<sx_complex> x =
            psk_link(tag, "M=" + std::to_string(M) +
                              " rot=0 nsym=8000 clock=0.001 delay=0.37 freq=0.002 phase=0.5 seed=" +
                              std::to_string(M + 10));
        const float gmu = 0.01f;
        // gain_omega is a quarter of gain_mu squared, 2.5e-5, so omega adapts far more slowly than
        // mu.
        auto b = digital_make_mpsk_receiver_cc(unsigned(M), 0, 0.02f, -0.05f, 0.05f, 0.5f, gmu, 4,
                                               0.25f * gmu * gmu, 0.005f);
        cdriver drv(b, 1, 1 << 16);
        drv.push(x);
        std::vector<sx_complex> y;
        std::vector<float> omegas;
        for (int k = 0; k < 7000; k++) {
            // Anything but one symbol means that the input is used up.
            if (drv.call(1, false) != 1)
                break;
            omegas.push_back(b->omega());
            // The band around omega is omega_rel itself, not a fraction of omega: lo and hi, 3.98
            // and 4.02, serve just to find the centre 4, and omega must stay within 3.995 to
            // 4.005. The 1e-5 allows for float rounding.
            const float lo = float(4 * (1 - 0.005)), hi = float(4 * (1 + 0.005));
            ASSERT_GE(b->omega(), 0.5f * (lo + hi) - 0.005f - 1e-5f);
            ASSERT_LE(b->omega(), 0.5f * (lo + hi) + 0.005f + 1e-5f);
            ASSERT_LE(std::fabs(b->get_phase()), TWO_PI_F);
        }
        y = drv.pull();
        // Guards the averages and checks below, which start at symbol 4000.
        ASSERT_GT(y.size(), 6000u);
        double mean = 0;
        for (size_t i = 4000; i < omegas.size(); i++)
            mean += omegas[i];
        mean /= double(omegas.size() - 4000);
        // The clock offset of 0.001 stretches 4 samples per symbol to 4.004, just inside the band;
        // a loop stuck at 4 would miss by more than the tolerance.
        EXPECT_NEAR(mean, 4.004, 0.0015);
        // The phase moves by the frequency once per input sample and once more
        // per symbol: omega + 1 steps undo the offset of omega samples.
        EXPECT_NEAR(b->get_frequency(), -0.002 * 4.004 / 5.004, 1e-4);
        for (size_t i = 4000; i < y.size(); i++) {
            // A magnitude near 1 shows that the timing has settled, since samples taken between
            // symbol instants would vary in size.
            ASSERT_NEAR(std::abs(y[i]), 1.0f, 0.25f) << i;
            const double a = std::arg(std::complex<double>(y[i]));
            ASSERT_LT(angle_gap(a, 0, 2 * M_PI / M), 0.25) << i;
        }
    }
}
