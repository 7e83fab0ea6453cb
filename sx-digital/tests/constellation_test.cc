/*
 * Tests the constellation classes: the fixed kinds, the one that searches for the nearest point,
 * and those that look a decision up by rectangular or angular sector. Decisions are compared with
 * listed indices, with a brute-force search in double precision, or with results from an external
 * script. For sector tables the reference is the point nearest to the centre of the sector, not to
 * the sample, and the tests work out sector and centre on their own. Several calls that could
 * crash if a check were absent run in a child process, where a crash only fails the expectation.
 */
#include <digital_constellation.h>

#include <digital_constellation_receiver_cb.h>
#include <digital_lms_dd_equalizer_cc.h>

#include "block_driver.h"
#include "child_check.h"

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using sxtest::error_text;
typedef sx_complex c;

// Ordered comparisons with NaN are false, so a NaN sample shows where a decision falls when none
// of its tests succeeds.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

struct DecisionCase {
    sx_complex sample;
    unsigned int want;
};

// Passes the address of a single sample, so this suits only constellations of dimension 1.
void expect_decisions(const digital_constellation_sptr& k, const std::vector<DecisionCase>& cases)
{
    for (const DecisionCase& d : cases)
        EXPECT_EQ(k->decision_maker(&d.sample), d.want) << d.sample;
}

// The brute-force closest point in double precision; ties keep the lower index.
unsigned int closest(const std::vector<sx_complex>& pts, sx_complex s)
{
    unsigned int best = 0;
    // std::norm is the squared distance, which puts the points in the same order as the distance
    // would. pts must hold at least one point.
    double bd = std::norm(std::complex<double>(s) - std::complex<double>(pts[0]));
    for (unsigned int i = 1; i < pts.size(); i++) {
        double d = std::norm(std::complex<double>(s) - std::complex<double>(pts[i]));
        if (d < bd) {
            bd = d;
            best = i;
        }
    }
    return best;
}

} // namespace

TEST(Constellation, FixedKindsHoldTheirTables)
{
    // The tables hold 0.707107, rounded to six digits, so exact comparisons have to use this
    // value. The square root of 0.5 gives a different float, as the check below confirms.
    const float a = 0.70710701f;
    EXPECT_EQ(a, 0.707107f);
    EXPECT_NE(a, float(std::sqrt(0.5)));
    struct Case {
        digital_constellation_sptr k;
        std::vector<sx_complex> points;
        unsigned int rot;
        std::vector<unsigned int> code;
        // Having a code and applying it are separate settings: QPSK carries a code with apply
        // false, DQPSK one with apply true.
        bool apply;
    } cases[] = {
        {digital_make_constellation_bpsk(), {c(-1, 0), c(1, 0)}, 2, {}, false},
        {digital_make_constellation_qpsk(),
         {c(-a, -a), c(a, -a), c(-a, a), c(a, a)},
         4,
         {0, 2, 3, 1},
         false},
        {digital_make_constellation_dqpsk(),
         {c(a, a), c(-a, a), c(-a, -a), c(a, -a)},
         4,
         {0, 1, 3, 2},
         true},
        {digital_make_constellation_8psk(),
         {c(0.9238795f, 0.38268346f), c(-0.9238796f, 0.38268328f), c(0.92387956f, -0.38268343f),
          c(-0.9238795f, -0.38268343f), c(0.38268343f, 0.9238795f), c(-0.38268352f, 0.9238795f),
          c(0.3826836f, -0.92387944f), c(-0.38268313f, -0.9238797f)},
         8,
         {},
         false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.k->points(), k.points);
        EXPECT_EQ(k.k->rotational_symmetry(), k.rot);
        EXPECT_EQ(k.k->pre_diff_code(), k.code);
        EXPECT_EQ(k.k->apply_pre_diff_code(), k.apply);
        EXPECT_EQ(k.k->dimensionality(), 1u);
        EXPECT_EQ(k.k->arity(), k.points.size());
    }
    // 8PSK: counter-clockwise from 22.5 degrees the indices run 0 4 5 1 3 7 6 2.
    digital_constellation_sptr p8 = digital_make_constellation_8psk();
    // Neighbours on the circle differ in one bit: 0, 4, 5 are 000, 100, 101, and the last entry, 2
    // (010), is again one bit away from 0.
    const unsigned int gray[8] = {0, 4, 5, 1, 3, 7, 6, 2};
    for (int i = 0; i < 8; i++) {
        double angle = std::arg(std::complex<double>(p8->points()[gray[i]]));
        double want = (22.5 + 45.0 * i) * M_PI / 180.0;
        // arg gives -pi to pi while want goes up to 337.5 degrees, so the two may be a whole turn
        // apart; remainder takes that out. For i = 7, -22.5 - 337.5 = -360 degrees becomes 0.
        EXPECT_NEAR(std::remainder(angle - want, 2 * M_PI), 0.0, 1e-6) << i;
    }
}

TEST(Constellation, FixedKindsDecideBySigns)
{
    // Only a real part above zero gives 1. Zero of either sign and NaN give 0, and the imaginary
    // part plays no role.
    expect_decisions(digital_make_constellation_bpsk(), {{c(0.5, 0), 1},
                                                         {c(-0.5, 0), 0},
                                                         {c(0, 0), 0},
                                                         {c(-0.0f, 0), 0},
                                                         {c(NaN, 0), 0},
                                                         {c(1e-30f, -5), 1}});
    // Bit 0 is set for a positive real part and bit 1 for a positive imaginary part, so 1-1j gives
    // 1 and -1+1j gives 2.
    expect_decisions(digital_make_constellation_qpsk(), {{c(1, 1), 3},
                                                         {c(-1, 1), 2},
                                                         {c(1, -1), 1},
                                                         {c(-1, -1), 0},
                                                         {c(0, 0), 0},
                                                         {c(NaN, NaN), 0}});
    // These points are numbered counter-clockwise from the first quadrant. Zero counts as
    // negative, so the origin goes to index 2, the point at -a-aj.
    expect_decisions(digital_make_constellation_dqpsk(),
                     {{c(1, 1), 0}, {c(-1, 1), 1}, {c(-1, -1), 2}, {c(1, -1), 3}, {c(0, 0), 2}});
    // Bit 0 is set when the real part is not positive, bit 1 when the imaginary part is not, and
    // bit 2 when the real part is not the larger in size. So 1+0j gives 2, 0+1j gives 1 + 4 = 5,
    // and 1+1j, with equal sizes, gives 4.
    expect_decisions(digital_make_constellation_8psk(), {{c(1, 0.1f), 0},
                                                         {c(1, 0), 2},
                                                         {c(0, 1), 5},
                                                         {c(1, 1), 4},
                                                         {c(-1, -1), 7},
                                                         {c(-1, 0.1f), 1},
                                                         {c(-0.0f, -0.0f), 7}});
    // Off the boundaries, every fixed kind names its closest point.
    const digital_constellation_sptr kinds[] = {
        digital_make_constellation_bpsk(), digital_make_constellation_qpsk(),
        digital_make_constellation_dqpsk(), digital_make_constellation_8psk()};
    for (const auto& k : kinds)
        for (int t = 0; t < 360; t++) {
            // The borders between decisions lie at multiples of 45 degrees. The offset of 0.37
            // keeps each sample off them, so rounding cannot tip the answer.
            sx_complex s = std::polar(0.8f, float((t + 0.37) * M_PI / 180.0));
            EXPECT_EQ(k->decision_maker(&s), closest(k->points(), s)) << t;
        }
}

TEST(Constellation, CalcdistDecisionsAndEdgeCases)
{
    auto k = digital_make_constellation_calcdist({c(1, 0), c(-1, 0)}, {}, 2, 1);
    // 0+1j is equally far from both points and goes to the lower index, while -0.2 has squared
    // distances 1.44 and 0.64 and goes to index 1. With NaN or infinity neither distance is the
    // smaller one, so index 0 stands.
    expect_decisions(k, {{c(0, 1), 0}, {c(-0.2f, 0), 1}, {c(NaN, 0), 0}, {c(INF, 0), 0}});
    float metric[2];
    sx_complex nan_sample(NaN, 0);
    k->calc_hard_symbol_metric(&nan_sample, metric);
    // The hard metric is 0 for the decided point and 1 for the other, so it follows the decision
    // even for a NaN sample.
    EXPECT_EQ(metric[0], 0.0f);
    EXPECT_EQ(metric[1], 1.0f);
    // A single point is always the decision.
    auto one = digital_make_constellation_calcdist({c(3, 3)}, {}, 1, 1);
    sx_complex far(-100, 7);
    EXPECT_EQ(one->decision_maker(&far), 0u);
}

TEST(Constellation, ConstructionChecksInOrder)
{
    using R = std::runtime_error;
    EXPECT_EQ(error_text<R>([] {
                  digital_make_constellation_calcdist({c(1, 0), c(2, 0), c(3, 0)}, {}, 1, 2);
              }),
              "Constellation vector size must be a multiple of the dimensionality.");
    // This input breaks two rules, with three values for dimension 2 and two code entries for
    // three values. The message shows that the length of the code is checked first.
    EXPECT_EQ(error_text<R>([] {
                  digital_make_constellation_calcdist({c(1, 0), c(2, 0), c(3, 0)}, {0, 1}, 1, 2);
              }),
              "The constellation and pre-diff code must be of the same length.");
    EXPECT_EQ(error_text<R>([] {
                  digital_make_constellation_rect({c(1, 0)}, {0, 1}, 1, 2, 2, 1, 1);
              }),
              "The constellation and pre-diff code must be of the same length.");
    // A code of one entry per complex value (not per point) is accepted.
    auto d2 = digital_make_constellation_calcdist({c(1, 0), c(2, 0), c(3, 0), c(4, 0)},
                                                  {0, 1, 2, 3}, 1, 2);
    // Four values of dimension 2 make two points, so this code has twice as many entries as there
    // are points.
    EXPECT_EQ(d2->arity(), 2u);
    EXPECT_TRUE(d2->apply_pre_diff_code());
    // s_points gives one complex value per point, which cannot hold a point made of two values.
    EXPECT_EQ(error_text<R>([&] { d2->s_points(); }),
              "s_points only works for dimensionality 1 constellations.");
}

TEST(Constellation, TablesThatCannotCoverEverySectorAreRefused)
{
    using IA = std::invalid_argument;
    const std::vector<sx_complex> four = {c(1, 0), c(0, 1), c(-1, 0), c(0, -1)};
    // These checks ask only that an exception of this type is thrown and leave its wording open.
    EXPECT_NE(error_text<IA>([&] { digital_make_constellation_rect(four, {}, 4, 0, 2, 1, 1); }),
              "<no exception>");
    EXPECT_NE(error_text<IA>([&] { digital_make_constellation_rect(four, {}, 4, 2, 0, 1, 1); }),
              "<no exception>");
    EXPECT_NE(error_text<IA>([&] { digital_make_constellation_psk(four, {}, 0); }),
              "<no exception>");
    EXPECT_NE(error_text<IA>([&] { digital_make_constellation_psk(four, {}, 1); }),
              "<no exception>");
    EXPECT_NE(error_text<IA>([&] { digital_make_constellation_calcdist(four, {}, 4, 0); }),
              "<no exception>");
    // Two sectors cover the whole circle, the negative real axis included.
    auto two = digital_make_constellation_psk({c(1, 0), c(-1, 0)}, {}, 2);
    // The sign of the zero imaginary part turns the angle from pi into -pi. Divided by the sector
    // width pi these are 1 and -1, and both have to end up as sector 1.
    sx_complex left(-1, 0), left_below(-1, -0.0f);
    EXPECT_EQ(two->get_sector(&left), 1u);
    EXPECT_EQ(two->get_sector(&left_below), 1u);
    EXPECT_EQ(two->decision_maker(&left), 1u);
}

TEST(Constellation, MetricsOfBpsk)
{
    auto k = digital_make_constellation_bpsk();
    float m[2];
    sx_complex s(0.3f, 0);
    k->calc_hard_symbol_metric(&s, m);
    // 0.3 is decided as point 1, so that entry is 0 and the other is 1.
    EXPECT_EQ(std::vector<float>(m, m + 2), (std::vector<float>{1.0f, 0.0f}));
    sx_complex z(0, 0);
    k->calc_euclidean_metric(&z, m);
    // The origin is at distance 1 from both -1 and 1.
    EXPECT_EQ(std::vector<float>(m, m + 2), (std::vector<float>{1.0f, 1.0f}));
    float m2[2];
    k->calc_metric(&s, m2, TRELLIS_METRIC_EUCLIDEAN);
    k->calc_euclidean_metric(&s, m);
    EXPECT_EQ(std::vector<float>(m, m + 2), std::vector<float>(m2, m2 + 2));
    k->calc_metric(&s, m2, TRELLIS_METRIC_HARD_SYMBOL);
    EXPECT_EQ(std::vector<float>(m2, m2 + 2), (std::vector<float>{1.0f, 0.0f}));
    // A refused metric type must be noticed before anything is written, so the sevens have to
    // survive both calls.
    float untouched[2] = {7, 7};
    EXPECT_EQ(error_text<std::runtime_error>(
                  [&] { k->calc_metric(&s, untouched, TRELLIS_METRIC_UNIMPLEMENTED); }),
              "Invalid metric type (not yet implemented).");
    // A number that stands for no known metric gets another message than the metric that is named
    // but not implemented.
    EXPECT_EQ(error_text<std::runtime_error>(
                  [&] { k->calc_metric(&s, untouched, trellis_metric_type_t(5)); }),
              "Invalid metric type.");
    EXPECT_EQ(untouched[0], 7.0f);
    EXPECT_EQ(untouched[1], 7.0f);
}

TEST(Constellation, PhaseErrorOfTheDecision)
{
    auto k = digital_make_constellation_bpsk();
    float pe = 0;
    sx_complex s1(1, 0.1f), s2(-1, -0.1f);
    EXPECT_EQ(k->decision_maker_pe(&s1, &pe), 1u);
    // The error is the angle of the decided point minus that of the sample. s1 is 0.0997 rad ahead
    // of its point, so the error is negative; s2 is s1 turned by half a circle, as is its point,
    // so it gives the same value.
    EXPECT_FLOAT_EQ(pe, -atan2f(0.1f, 1.0f));
    EXPECT_NEAR(pe, -0.0997, 1e-4);
    EXPECT_EQ(k->decision_maker_pe(&s2, &pe), 0u);
    EXPECT_FLOAT_EQ(pe, -atan2f(0.1f, 1.0f));
}

TEST(Constellation, PointAccessors)
{
    auto q = digital_make_constellation_qpsk();
    std::vector<std::vector<sx_complex>> vp = q->v_points();
    ASSERT_EQ(vp.size(), 4u);
    for (unsigned int i = 0; i < 4; i++) {
        // In one dimension each point becomes a vector of one value, and both accessors have to
        // agree on it.
        EXPECT_EQ(vp[i], std::vector<sx_complex>{q->points()[i]});
        EXPECT_EQ(q->map_to_points_v(i), vp[i]);
    }
    EXPECT_EQ(q->s_points(), q->points());
    auto d3 = digital_make_constellation_calcdist(
        {c(1, 0), c(2, 0), c(3, 0), c(4, 0), c(5, 0), c(6, 0)}, {}, 1, 3);
    // Point i takes up the values 3*i to 3*i + 2, so point 1 is 4, 5, 6.
    EXPECT_EQ(d3->map_to_points_v(1), (std::vector<sx_complex>{c(4, 0), c(5, 0), c(6, 0)}));
    // The squared distances are about 27.6 to point 0 and 0.01 to point 1.
    EXPECT_EQ(d3->decision_maker_v({c(4, 0), c(5, 0), c(6.1f, 0)}), 1u);
}

TEST(Constellation, RectangularSectors)
{
    std::vector<sx_complex> pts;
    // With the imaginary part in the inner loop, point 4*i + j lies at the centre of cell (i, j),
    // so here sector numbers and point indices are the same.
    for (float re : {-3.f, -1.f, 1.f, 3.f})
        for (float im : {-3.f, -1.f, 1.f, 3.f})
            pts.push_back(c(re, im));
    auto k = digital_make_constellation_rect(pts, {}, 4, 4, 4, 2.0f, 2.0f);
    sx_complex s(10, -10);
    // Samples outside the grid are held to its edge cells: 10/2 + 2 = 7 becomes 3 and -10/2 + 2 =
    // -3 becomes 0, which gives 3*4 + 0 = 12.
    EXPECT_EQ(k->get_sector(&s), 12u);
    sx_complex corner(3, -3);
    EXPECT_EQ(k->decision_maker(&s), closest(pts, corner));
    sx_complex nan_sample(NaN, NaN);
    EXPECT_EQ(k->get_sector(&nan_sample), 0u);

    // Against a model of the grid on a dense sample grid reaching outside it.
    const unsigned int nr = 5, ni = 3;
    const float wr = 0.7f, wi = 1.3f;
    std::vector<sx_complex> odd = {c(0.1f, 0.2f), c(-1.5f, 1.0f), c(1.2f, -1.1f), c(-0.4f, -2.f),
                                   c(2.5f, 1.7f)};
    auto r = digital_make_constellation_rect(odd, {}, 1, nr, ni, wr, wi);
    // 0.0625 is a power of two, so the float loop variables stay exact and the last value 4 is
    // reached.
    for (float re = -4.f; re <= 4.f; re += 0.0625f)
        for (float im = -4.f; im <= 4.f; im += 0.0625f) {
            sx_complex v(re, im);
            // The grid is centred on the origin, so half the count is added before rounding down.
            // For 0+0j this gives floor(2.5) = 2 and floor(1.5) = 1, hence sector 2*3 + 1 = 7.
            int cr = int(std::floor(double(re / wr) + nr * 0.5));
            int ci = int(std::floor(double(im / wi) + ni * 0.5));
            cr = std::min(std::max(cr, 0), int(nr) - 1);
            ci = std::min(std::max(ci, 0), int(ni) - 1);
            ASSERT_EQ(r->get_sector(&v), unsigned(cr * ni + ci)) << v;
            sx_complex centre(float((cr + 0.5 - nr * 0.5) * wr), float((ci + 0.5 - ni * 0.5) * wi));
            // Every sample in a cell gets the decision of the cell's centre, so near a border it
            // may differ from the point closest to the sample itself.
            ASSERT_EQ(r->decision_maker(&v), closest(odd, centre)) << v;
        }
}

TEST(Constellation, AngularSectors)
{
    auto k = digital_make_constellation_psk({c(1, 0), c(0, 1), c(-1, 0), c(0, -1)}, {}, 4);
    EXPECT_EQ(k->rotational_symmetry(), 4u);
    sx_complex s(0.5f, 0.49f), left(-1, 0), left_below(-1, -0.0f);
    // Sector k is centred on k*90 degrees. This sample is at about 44.4 degrees, just short of the
    // border at 45, and so still belongs to sector 0.
    EXPECT_EQ(k->get_sector(&s), 0u);
    EXPECT_EQ(k->get_sector(&left), 2u);
    // -180 degrees divided by 90 is -2, which wraps to 4 - 2 = 2, the same sector as for +180.
    EXPECT_EQ(k->get_sector(&left_below), 2u);
    sx_complex nan_sample(NaN, 0);
    // NaN has no angle, so a fixed sector is expected, which keeps the lookup within the table.
    EXPECT_EQ(k->get_sector(&nan_sample), 0u);
    EXPECT_EQ(k->decision_maker(&nan_sample), 0u);

    // Points at +-45 and +-135 degrees: sector 0's centre 1 + 0j is equidistant
    // from the points at 45 and -45 degrees; the lower index wins.
    const float a = 0.70710678f;
    auto d = digital_make_constellation_psk({c(a, -a), c(a, a), c(-a, a), c(-a, -a)}, {}, 4);
    sx_complex centre(1, 0);
    EXPECT_EQ(d->decision_maker(&centre), 0u);

    // Against a model of the angle formula on a dense sample grid.
    for (unsigned int n : {2u, 3u, 7u, 8u, 16u}) {
        std::vector<sx_complex> pts;
        for (unsigned int i = 0; i < 5; i++)
            pts.push_back(std::polar(1.0f, float(0.3 + 1.1 * i)));
        auto p = digital_make_constellation_psk(pts, {}, n);
        for (float re = -2.f; re <= 2.f; re += 0.03125f)
            for (float im = -2.f; im <= 2.f; im += 0.03125f) {
                sx_complex v(re, im);
                double angle = std::atan2(double(im), double(re));
                double w = 2 * M_PI / n;
                // Rounding to the nearest whole number finds the closest sector centre, and
                // negative results count back from n: with n = 8, -90 degrees gives -2 and then 6.
                int sector = int(std::lround(angle / w));
                if (sector < 0)
                    sector += n;
                // The float pipeline may round an exact half-way angle either way.
                unsigned int got = p->get_sector(&v);
                // remainder gives the signed distance to the nearest sector centre in units of a
                // sector, so 0.5 is a border. With n = 3 the negative real axis is one, as 180/120
                // = 1.5.
                double frac = std::fabs(std::remainder(angle / w, 1.0));
                if (std::fabs(frac - 0.5) < 1e-5)
                    continue;
                ASSERT_EQ(got, unsigned(sector) % n) << v << " n " << n;
                // As with the rectangular grid, the decision belongs to the direction of the
                // sector's centre, taken on the unit circle.
                sx_complex ctr(std::cos(float(sector * 2 * M_PI / n)),
                               std::sin(float(sector * 2 * M_PI / n)));
                ASSERT_EQ(p->decision_maker(&v), closest(pts, ctr)) << v;
            }
    }
}

TEST(Constellation, CalcdistMatchesNumpyForDimensionsOneToThree)
{
    // The second number of each group is its dimension and has to agree with dims below. The
    // results are read back by the group's position, 0 to 2.
    sxtest::run_oracle("constellation.py", "calcdist 11 16:1:3000 8:2:2000 5:3:2000");
    const unsigned int dims[] = {1, 2, 3};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        const std::string base = "calcdist." + std::to_string(k);
        auto pts = sxtest::read_vector<sx_complex>(base + ".points");
        auto smp = sxtest::read_vector<sx_complex>(base + ".samples");
        auto dec = sxtest::read_vector<int32_t>(base + ".decision");
        auto euc = sxtest::read_vector<float>(base + ".euclid");
        auto hard = sxtest::read_vector<float>(base + ".hard");
        const unsigned int D = dims[k];
        auto con = digital_make_constellation_calcdist(pts, {}, 1, D);
        const unsigned int M = con->arity();
        std::vector<float> metric(M);
        for (size_t i = 0; i < dec.size(); i++) {
            // Samples lie one after another with D values each and metrics with M values each, so
            // sample i starts at i*D and its metrics at i*M.
            const sx_complex* s = &smp[i * D];
            ASSERT_EQ(con->decision_maker(s), unsigned(dec[i])) << i;
            con->calc_metric(s, metric.data(), TRELLIS_METRIC_EUCLIDEAN);
            for (unsigned int j = 0; j < M; j++)
                ASSERT_EQ(metric[j], euc[i * M + j]);
            con->calc_metric(s, metric.data(), TRELLIS_METRIC_HARD_SYMBOL);
            for (unsigned int j = 0; j < M; j++)
                ASSERT_EQ(metric[j], hard[i * M + j]);
        }
        // Phase errors are compared for the one-dimensional set only. They get a tolerance, while
        // the metrics above have to match exactly.
        if (D == 1) {
            auto pe = sxtest::read_vector<float>(base + ".pe");
            for (size_t i = 0; i < pe.size(); i++) {
                float got = 0;
                con->decision_maker_pe(&smp[i], &got);
                ASSERT_NEAR(got, pe[i], 1e-6f) << i;
            }
        }
    }
}

// Without points there is nothing to decide on, so every form refuses an
// empty point set; a block given one would index the missing point 0.
TEST(Constellation, EmptyPointSetsAreRefusedByEveryForm)
{
    using IA = std::invalid_argument;
    const std::string text = "digital_constellation: a constellation needs at least one point";
    EXPECT_EQ(error_text<IA>([] { digital_make_constellation_calcdist({}, {}, 1, 1); }), text);
    // The dimension is 0 as well here, and the message about the points shows which of the two is
    // reported.
    EXPECT_EQ(error_text<IA>([] { digital_make_constellation_calcdist({}, {}, 0, 2); }), text);
    EXPECT_EQ(error_text<IA>([] { digital_make_constellation_rect({}, {}, 1, 2, 2, 1, 1); }), text);
    EXPECT_EQ(error_text<IA>([] { digital_make_constellation_psk({}, {}, 4); }), text);
    // The code's length is still checked first.
    EXPECT_EQ(error_text<std::runtime_error>([] {
                  digital_make_constellation_calcdist({}, {0, 1}, 1, 1);
              }),
              "The constellation and pre-diff code must be of the same length.");
}

// What used to follow an empty constellation: the receiver, the
// decision-directed equaliser and decision_maker_pe read the missing point
// on the first sample. Run in a child, where a crash cannot stop the suite.
TEST(ConstellationDeathTest, BlocksAreNeverHandedAnEmptyConstellation)
{
    // The makers are called only inside the child, so whatever happens during construction stays
    // there too.
    typedef std::function<digital_constellation_sptr()> maker;
    const maker makers[] = {
        [] { return digital_make_constellation_calcdist({}, {}, 1, 1); },
        [] { return digital_make_constellation_rect({}, {}, 1, 2, 2, 1, 1); },
        [] { return digital_make_constellation_psk({}, {}, 4); },
    };
    for (const maker& make : makers) {
        // The body returns true only for a refusal. A constellation that is accepted gets used and
        // then leads to false, so the expectation fails whether or not the use crashes.
        sxtest::expect_child_succeeds([&] {
            digital_constellation_sptr k;
            try {
                k = make();
            } catch (const std::invalid_argument&) {
                return true;
            }
            // Accepted: use it as the blocks would.
            sx_complex s(1, 0);
            float pe = 0;
            k->decision_maker_pe(&s, &pe);
            auto rx = digital_make_constellation_receiver_cb(k, 0.1f, -1, 1);
            sxtest::block_driver<sx_complex, unsigned char> drx(rx);
            // A few samples are enough, as the very first one already needs a decision.
            drx.push(std::vector<sx_complex>(4, s));
            drx.call(4);
            auto eq = digital_make_lms_dd_equalizer_cc(3, 0.1f, 1, k);
            sxtest::block_driver<sx_complex, sx_complex> deq(eq);
            deq.push(std::vector<sx_complex>(8, s));
            deq.call(4);
            return false;
        });
    }
}

// The sector table has real x imaginary entries, counted in 32 bits: a
// product that wraps would leave get_sector naming entries past the table.
TEST(Constellation, RectangularSectorCountsMustFitTheTable)
{
    const std::vector<sx_complex> four = {c(1, 1), c(-1, 1), c(-1, -1), c(1, -1)};
    const std::string text =
        "digital_constellation_rect: real_sectors x imag_sectors must fit in 32 bits";
    // The products are 2^32 or slightly more. In 32 bits 65536 x 65536 and 131072 x 32768 would
    // wrap to 0, and 65536 x 65537 to 65536, far fewer entries than there are cells.
    const struct {
        unsigned int re, im;
    } refused[] = {{65536, 65536}, {65536, 65537}, {65537, 65536}, {131072, 32768}};
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << r.re << " x " << r.im);
        sxtest::expect_child_succeeds([&] {
            digital_constellation_rect_sptr k;
            try {
                k = digital_make_constellation_rect(four, {}, 4, r.re, r.im, 1e-3f, 1e-3f);
            } catch (const std::invalid_argument& e) {
                // The wording is compared inside the child, so a wrong message ends in the same
                // failed exit code as an accepted table.
                return e.what() == text;
            }
            // Accepted: decide on samples that reach the far cells.
            for (sx_complex s : {c(1e6f, 1e6f), c(-1e6f, 1e6f), c(1e6f, -1e6f), c(3, 2)})
                k->decision_maker(&s);
            return false;
        });
    }
    // One column or one row of many cells is fine.
    auto row = digital_make_constellation_rect(four, {}, 4, 1, 4096, 1, 0.5f);
    sx_complex s(5, 5000);
    // 5000/0.5 + 2048 = 12048 is held to the last cell, 4095, and the single real sector is 0 for
    // any real part.
    EXPECT_EQ(row->get_sector(&s), 4095u);
}

// Values and indices name points: anything at or above the arity is refused
// rather than read from beyond the points.
TEST(Constellation, PointIndicesBeyondTheArityAreRefused)
{
    using IA = std::invalid_argument;
    auto q = digital_make_constellation_qpsk();
    // The sevens mark the output as unwritten; a refused call has to leave them in place.
    sx_complex out[2] = {c(7, 7), c(7, 7)};
    // QPSK has the points 0 to 3, so 4 is the first value to be refused.
    EXPECT_EQ(error_text<IA>([&] { q->map_to_points(4, out); }),
              "digital_constellation::map_to_points: value must be below the arity");
    EXPECT_EQ(out[0], c(7, 7));
    EXPECT_EQ(error_text<IA>([&] { q->map_to_points_v(4); }),
              "digital_constellation::map_to_points_v: value must be below the arity");
    sx_complex s(1, 1);
    EXPECT_EQ(error_text<IA>([&] { q->get_distance(4, &s); }),
              "digital_constellation::get_distance: index must be below the arity");
    q->map_to_points(3, out);
    EXPECT_EQ(out[0], q->points()[3]);
    // get_distance gives the squared distance, without a square root.
    EXPECT_EQ(q->get_distance(3, &s), std::norm(s - q->points()[3]));

    // A sample of fewer than D values has no decision.
    auto d2 = digital_make_constellation_calcdist({c(1, 0), c(2, 0), c(3, 0), c(4, 0)}, {}, 1, 2);
    EXPECT_EQ(error_text<IA>([&] { d2->decision_maker_v({c(1, 0)}); }),
              "digital_constellation::decision_maker_v: the sample needs dimensionality() values");
    // The values 3 and 4 are exactly point 1.
    EXPECT_EQ(d2->decision_maker_v({c(3, 0), c(4, 0)}), 1u);

    // Far beyond the points: in a child, where a wild read cannot stop the
    // suite.
    for (unsigned int v : {4u, 1000000u, UINT_MAX}) {
        // 4 is just past the end, 1000000 is far past it, and UINT_MAX is the largest value, where
        // arithmetic on the index in 32 bits could wrap.
        SCOPED_TRACE(v);
        sxtest::expect_child_succeeds([v] {
            auto k = digital_make_constellation_qpsk();
            sx_complex o;
            sx_complex x(0, 0);
            // Counts the refusals: three from the calls in the list and one from the empty sample
            // after them. Each call has its own try, so one refusal does not skip the rest.
            int refused = 0;
            const std::function<void()> calls[] = {
                [&] { k->map_to_points(v, &o); },
                [&] { k->map_to_points_v(v); },
                [&] { k->get_distance(v, &x); },
            };
            for (const auto& call : calls) {
                try {
                    call();
                } catch (const std::invalid_argument&) {
                    refused++;
                }
            }
            auto one = digital_make_constellation_calcdist({c(1, 0)}, {}, 1, 1);
            try {
                // An empty sample lacks even the single value that dimension 1 needs.
                one->decision_maker_v({});
            } catch (const std::invalid_argument&) {
                refused++;
            }
            // A lower count means that some call was accepted, and the child then exits with 1
            // even if nothing crashed.
            return refused == 4;
        });
    }
}
