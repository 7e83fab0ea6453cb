/*
 * Tests the SNR estimators against a Python oracle, hand-worked limits and signals of known noise
 * level. A table of named factories lets the same loops drive the estimators through their common
 * base interface. In the oracle test, samples and call lengths go out as files, the script runs,
 * and its results are read back, so that order must hold. The remaining tests cover empty state,
 * alpha, odd counts and split streams.
 */
#include <digital_impl_mpsk_snr_est.h>

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

typedef sx_complex c;
typedef std::function<digital_impl_mpsk_snr_est*(double)> maker;

// The name also picks the oracle's result file (est.svr.out for svr) and is what the noise test
// looks up, so a rename must reach both. The caller owns what make returns.
struct Kind {
    const char* name;
    maker make;
};

const double KS = 1.0, KN = 2.5; // kurtosis figures of the general M2M4 case

const Kind kinds[] = {
    {"simple", [](double a) { return new digital_impl_mpsk_snr_est_simple(a); }},
    {"skew", [](double a) { return new digital_impl_mpsk_snr_est_skew(a); }},
    {"m2m4", [](double a) { return new digital_impl_mpsk_snr_est_m2m4(a); }},
    {"svr", [](double a) { return new digital_impl_mpsk_snr_est_svr(a); }},
    {"general", [](double a) { return new digital_impl_snr_est_m2m4(a, KS, KN); }},
};

// NaN equals nothing and the difference of two equal infinities is NaN, so neither can go through
// a tolerance. For finite values it is absolute up to magnitude 1 and relative above: 1e-9 at 0.5,
// 2e-8 at 20.
void expect_same(double got, double want, const std::string& where)
{
    if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << where << " got " << got;
    else if (std::isinf(want))
        EXPECT_EQ(got, want) << where;
    else
        EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << where;
}

} // namespace

TEST(SnrEstimators, MatchTheNumpyRecurrences)
{
    std::mt19937 rng(41);
    std::normal_distribution<float> g(0.f, 0.2f);
    std::vector<sx_complex> x(6000);
    for (auto& v : x)
        v = std::polar(1.0f, float(M_PI / 4 + M_PI / 2 * (rng() % 4))) + c(g(rng), g(rng));
    std::vector<int32_t> segs;
    // Calls take 1 to 300 samples; the last is clipped to what remains, so the lengths add up to
    // exactly 6000.
    for (size_t total = 0; total < x.size();) {
        int n = 1 + int(rng() % 300);
        n = int(std::min<size_t>(size_t(n), x.size() - total));
        segs.push_back(n);
        total += size_t(n);
    }
    sxtest::write_vector("est.samples", x);
    // The oracle needs the call lengths too, because the skew result depends on where each call
    // begins.
    sxtest::write_vector("est.segments", segs);
    for (double alpha : {0.001, 0.05, 1.0}) {
        // std::to_string writes six decimals: 0.001 arrives as 0.001000, but an alpha of 1e-7
        // would reach the script as zero.
        sxtest::run_oracle("snr.py", "est " + std::to_string(alpha) + " " + std::to_string(KS) +
                                         " " + std::to_string(KN));
        for (const Kind& k : kinds) {
            std::vector<double> want =
                sxtest::read_vector<double>(std::string("est.") + k.name + ".out");
            ASSERT_EQ(want.size(), segs.size());
            std::unique_ptr<digital_impl_mpsk_snr_est> est(k.make(alpha));
            EXPECT_EQ(est->alpha(), alpha);
            size_t pos = 0;
            for (size_t s = 0; s < segs.size(); s++) {
                EXPECT_EQ(est->update(segs[s], &x[pos]), segs[s]);
                pos += size_t(segs[s]);
                expect_same(est->snr(), want[s],
                            std::string(k.name) + " alpha " + std::to_string(alpha) + " call " +
                                std::to_string(s));
            }
        }
    }
}

TEST(SnrEstimators, EdgeCases)
{
    // Before any sample.
    EXPECT_EQ(digital_impl_mpsk_snr_est_simple(0.1).snr(), -INFINITY);
    EXPECT_TRUE(std::isnan(digital_impl_mpsk_snr_est_skew(0.1).snr()));
    EXPECT_TRUE(std::isnan(digital_impl_mpsk_snr_est_m2m4(0.1).snr()));
    EXPECT_TRUE(std::isnan(digital_impl_mpsk_snr_est_svr(0.1).snr()));

    // alpha 1: each average holds the newest sample's statistic alone.
    const sx_complex one(1, 0);
    const sx_complex two_ones[2] = {one, one};
    digital_impl_mpsk_snr_est_simple simple(1.0);
    simple.update(1, &one);
    EXPECT_DOUBLE_EQ(simple.snr(), 10.0 * std::log10(1.0 / 1e-20));
    EXPECT_DOUBLE_EQ(simple.snr(), 200.0);
    // One unit sample makes M2 and M4 both 1: the root sqrt(2 - 1) is 1, which leaves M2 - 1 = 0
    // as noise, hence infinity.
    digital_impl_mpsk_snr_est_m2m4 m2m4(1.0);
    m2m4.update(1, &one);
    EXPECT_EQ(m2m4.snr(), INFINITY);
    digital_impl_mpsk_snr_est_svr svr(1.0);
    svr.update(2, two_ones);
    EXPECT_EQ(svr.snr(), INFINITY);

    // n <= 0 changes nothing; alpha 0 keeps the averages at zero.
    for (const Kind& k : kinds) {
        std::unique_ptr<digital_impl_mpsk_snr_est> est(k.make(0.3));
        est->update(2, two_ones);
        const double before = est->snr();
        EXPECT_EQ(est->update(0, two_ones), 0) << k.name;
        EXPECT_EQ(est->update(-3, two_ones), -3) << k.name;
        expect_same(est->snr(), before, k.name);
        std::unique_ptr<digital_impl_mpsk_snr_est> frozen(k.make(0.0));
        std::unique_ptr<digital_impl_mpsk_snr_est> fresh(k.make(0.0));
        frozen->update(2, two_ones);
        // Untouched averages give NaN for some kinds and -infinity for the simple one, so a plain
        // EXPECT_EQ would fail here.
        expect_same(frozen->snr(), fresh->snr(), k.name);
        // A new alpha keeps the averages.
        est->set_alpha(0.0);
        EXPECT_EQ(est->alpha(), 0.0);
        est->update(2, two_ones);
        expect_same(est->snr(), before, k.name);
    }

    // The base kind estimates nothing.
    digital_impl_mpsk_snr_est base(0.5);
    EXPECT_EQ(sxtest::error_text<std::runtime_error>([&] { base.update(1, &one); }),
              "digital_impl_mpsk_snr_est: Unimplemented");
    EXPECT_EQ(sxtest::error_text<std::runtime_error>([&] { base.snr(); }),
              "digital_impl_mpsk_snr_est: Unimplemented");
}

TEST(SnrEstimators, SkewIndexRestartsInEveryCall)
{
    std::vector<sx_complex> x = {c(1, 0.1f),    c(-0.9f, 0.2f), c(1.2f, -0.1f),
                                 c(0.1f, 1.1f), c(-1, -0.3f),   c(0.8f, 0.1f)};
    // The index runs 0 to 5 in whole but 0 to 2 twice in split, so the two part ways from the
    // fourth sample on.
    digital_impl_mpsk_snr_est_skew whole(0.3), split(0.3);
    whole.update(6, x.data());
    split.update(3, x.data());
    split.update(3, x.data() + 3);
    EXPECT_NE(whole.snr(), split.snr());
    // The simple averages underneath do not depend on the split.
    digital_impl_mpsk_snr_est_simple s1(0.3), s2(0.3);
    s1.update(6, x.data());
    s2.update(3, x.data());
    s2.update(3, x.data() + 3);
    EXPECT_EQ(s1.snr(), s2.snr());
}

TEST(SnrEstimators, GeneralM2m4DividesOnlyTheRoot)
{
    // ks 1, kn 2: the (kn - 2) M2 term vanishes and the root is divided by -1,
    // so s = -sqrt(2 M2^2 - M4) and the ratio s / (M2 - s) is negative.
    std::vector<sx_complex> x = {c(1, 0.1f), c(-0.9f, 0.2f), c(1.2f, -0.1f), c(0.1f, 1.1f)};
    // From zero averages, M2 ends near 1.142 and M4 near 1.424, so the root is near 1.088. The
    // general ratio is -1.088 / 2.230, whose logarithm is NaN; the MPSK one is 1.088 / 0.054,
    // about 13 dB.
    digital_impl_snr_est_m2m4 general(0.5, 1.0, 2.0);
    digital_impl_mpsk_snr_est_m2m4 mpsk(0.5);
    general.update(4, x.data());
    mpsk.update(4, x.data());
    EXPECT_TRUE(std::isnan(general.snr()));
    EXPECT_FALSE(std::isnan(mpsk.snr()));
}

TEST(SnrEstimators, SettleNearTheTruthOnMpskWithNoise)
{
    // The truth is the symbol energy over the noise variance per real
    // dimension. The simple estimator reads the signal in Re(x^2), which
    // only BPSK keeps.
    struct Case {
        const char* kind;
        int M;
    } cases[] = {{"simple", 2}, {"svr", 2},  {"svr", 4}, {"svr", 8},
                 {"m2m4", 2},   {"m2m4", 4}, {"m2m4", 8}};
    const int n = 40000;
    for (double snr_db : {5.0, 15.0, 25.0}) {
        for (int M : {2, 4, 8}) {
            const std::string tag = "awgn" + std::to_string(M) + "_" + std::to_string(int(snr_db));
            sxtest::run_oracle("mpsk_awgn.py", tag + " " + std::to_string(M * 100 + int(snr_db)) +
                                                   " " + std::to_string(M) + " " +
                                                   std::to_string(snr_db) + " " +
                                                   std::to_string(n));
        }
        for (const Case& k : cases) {
            const std::string tag =
                "awgn" + std::to_string(k.M) + "_" + std::to_string(int(snr_db));
            std::vector<sx_complex> x = sxtest::read_vector<sx_complex>(tag + ".samples");
            std::unique_ptr<digital_impl_mpsk_snr_est> est;
            // Each case's kind must match a name in the table exactly, since est stays null until
            // one does.
            for (const Kind& kk : kinds)
                if (std::string(kk.name) == k.kind)
                    est.reset(kk.make(0.0005));
            // Alpha 0.0005 averages over roughly 2000 samples. After 40000 the zero start keeps a
            // weight of 0.9995^40000, about 2e-9, so start-up no longer colours the result.
            est->update(int(x.size()), x.data());
            EXPECT_NEAR(est->snr(), snr_db, 1.0) << k.kind << " M " << k.M << " at " << snr_db;
        }
    }
}
