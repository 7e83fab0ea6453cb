/*
 * Checks the trellis metric calculation on its own and inside the blocks that wrap it. Random
 * samples and tables go through calc_metric and through a Python script, and the two results are
 * compared; hand-worked values then cover ties, wrapping differences and refused arguments. The
 * block tests push samples through a block_driver, call the block and pull the metrics, so rate,
 * forecast and consumption are checked along with the values. The constellation block is held to
 * the metrics that its constellation computes itself.
 */
#include <calc_metric.h>
#include <trellis_constellation_metrics_cf.h>
#include <trellis_metrics.h>

#include "../../sx-digital/tests/block_driver.h"
#include "error_text.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

using sxtest::error_text;
using F = std::vector<float>;

namespace {
template <typename T> T draw(std::mt19937& rng);
template <> float draw<float>(std::mt19937& rng)
{
    // A new distribution for each draw carries no spare value over from the last call, so the
    // sequence depends on the generator alone.
    return std::normal_distribution<float>(0.f, 2.f)(rng);
}
template <> sx_complex draw<sx_complex>(std::mt19937& rng)
{
    // Braces evaluate from left to right, so the real part takes the first draw; function
    // arguments in parentheses would leave that order open.
    return {draw<float>(rng), draw<float>(rng)};
}
// Integers over the whole range, so that differences wrap (16 bits) or
// need more than 32 bits (32 bits); a few small ones make ties.
template <> int16_t draw<int16_t>(std::mt19937& rng)
{
    return static_cast<int16_t>(rng() % 4 ? rng() : rng() % 3);
}
template <> int32_t draw<int32_t>(std::mt19937& rng)
{
    return static_cast<int32_t>(rng() % 4 ? rng() : rng() % 3);
}

// kind is the script's first argument and also ends the names of the input files, so the script
// has to know the same letters.
template <typename T> struct metric_case;
template <> struct metric_case<sx_complex> {
    static constexpr const char* kind = "c";
};
template <> struct metric_case<float> {
    static constexpr const char* kind = "f";
};
template <> struct metric_case<int16_t> {
    static constexpr const char* kind = "s";
};
template <> struct metric_case<int32_t> {
    static constexpr const char* kind = "i";
};

// Compares N symbols of D elements each with the script's results for a table of O symbols. rel
// scales the tolerance by the expected metric, so 0 asks for equality. A failed ASSERT leaves this
// function only; the caller goes on with the next element type.
template <typename T> void check_against_numpy(int O, int D, float rel)
{
    SCOPED_TRACE(::testing::Message() << metric_case<T>::kind << " O " << O << " D " << D);
    std::mt19937 rng(O * 31 + D);
    const int N = 300;
    std::vector<T> in(N * D), table(O * D);
    for (T& v : in)
        v = draw<T>(rng);
    for (T& v : table)
        v = draw<T>(rng);
    const std::string k = metric_case<T>::kind;
    // Both inputs must be on disk before the script runs. Its results are read right after it,
    // since their names do not carry the kind.
    sxtest::write_vector("metric_in." + k, in);
    sxtest::write_vector("metric_table." + k, table);
    sxtest::run_oracle("metrics.py", k + " " + std::to_string(O) + " " + std::to_string(D));
    const F euclid = sxtest::read_vector<float>("metric_euclid.f32");
    const F hard = sxtest::read_vector<float>("metric_hard.f32");
    F got(O);
    for (int n = 0; n < N; n++) {
        calc_metric(O, D, table, &in[n * D], got.data(), TRELLIS_METRIC_EUCLIDEAN);
        for (int o = 0; o < O; o++)
            ASSERT_NEAR(got[o], euclid[n * O + o], rel * euclid[n * O + o]) << n << " " << o;
        calc_metric(O, D, table, &in[n * D], got.data(), TRELLIS_METRIC_HARD_SYMBOL);
        ASSERT_EQ(got, F(hard.begin() + n * O, hard.begin() + n * O + O)) << n;
    }
}
} // namespace

TEST(CalcMetric, AllElementTypesAgainstNumpyFloat32)
{
    for (auto [O, D] : {std::pair<int, int>{8, 2}, {3, 3}}) {
        check_against_numpy<sx_complex>(O, D, 0.f);
        check_against_numpy<float>(O, D, 0.f);
        check_against_numpy<int16_t>(O, D, 0.f);
        // numpy rounds the exact 64-bit square to float through double.
        check_against_numpy<int32_t>(O, D, 4e-7f);
    }
}

TEST(CalcMetric, EdgeCases)
{
    F m(2);
    const std::vector<float> pm{-1.f, 1.f};
    // 0.5 lies 1.5 from -1 and 0.5 from 1, which squares to 2.25 and 0.25. The hard metric gives 0
    // to the nearer second symbol and 1 to the other.
    float x = 0.5f;
    calc_metric(2, 1, pm, &x, m.data(), TRELLIS_METRIC_EUCLIDEAN);
    EXPECT_EQ(m, (F{2.25f, 0.25f}));
    calc_metric(2, 1, pm, &x, m.data(), TRELLIS_METRIC_HARD_SYMBOL);
    EXPECT_EQ(m, (F{1.f, 0.f}));
    x = 0.f; // equal distances: the first symbol wins
    calc_metric(2, 1, pm, &x, m.data(), TRELLIS_METRIC_HARD_SYMBOL);
    EXPECT_EQ(m, (F{0.f, 1.f}));

    // 30000 - (-30000) is 60000, which wraps to -5536 in 16 bits; the square of that is 30647296.
    const int16_t s = 30000;
    calc_metric(1, 1, std::vector<int16_t>{-30000}, &s, m.data(), TRELLIS_METRIC_EUCLIDEAN);
    EXPECT_EQ(m[0], 30647296.f);

    // The difference is 2^32 - 1, so it cannot be formed in 32 bits. The expected square rounds to
    // 2^64 as a float.
    const int32_t i = INT_MAX;
    calc_metric(1, 1, std::vector<int32_t>{INT_MIN}, &i, m.data(), TRELLIS_METRIC_EUCLIDEAN);
    EXPECT_EQ(m[0], static_cast<float>(4294967295.0 * 4294967295.0));

    // With O = 0 no metric is written, and a table longer than O*D is accepted.
    m = {7.f, 7.f};
    calc_metric(0, 1, pm, &x, m.data(), TRELLIS_METRIC_EUCLIDEAN);
    EXPECT_EQ(m, (F{7.f, 7.f}));

    EXPECT_EQ(error_text<std::runtime_error>(
                  [&] { calc_metric(2, 1, pm, &x, m.data(), TRELLIS_METRIC_UNIMPLEMENTED); }),
              "Invalid metric type (not yet implemented).");
    EXPECT_EQ(error_text<std::runtime_error>(
                  [&] { calc_metric(2, 1, pm, &x, m.data(), trellis_metric_type_t(7)); }),
              "Invalid metric type.");
    // Three symbols need three table elements and pm has two. The check has to come before the
    // first write, because m has room for two metrics only.
    EXPECT_THROW(calc_metric(3, 1, pm, &x, m.data(), TRELLIS_METRIC_EUCLIDEAN),
                 std::invalid_argument);
}

TEST(MetricsBlocks, RateForecastAndConsumption)
{
    std::vector<float> table(8);
    for (int i = 0; i < 8; i++)
        table[i] = static_cast<float>(i);
    // The symbols are (0,1), (2,3), (4,5) and (6,7). Two items in give four metrics out, hence the
    // rate 2, the multiple 4 and, for 8 outputs, a forecast of 8 / 4 * 2 = 4 items on each input.
    auto b = trellis_make_metrics_f(4, 2, table, TRELLIS_METRIC_EUCLIDEAN);
    EXPECT_EQ(b->name(), "metrics_f");
    EXPECT_DOUBLE_EQ(b->relative_rate(), 2.0);
    EXPECT_EQ(b->output_multiple(), 4);
    std::vector<int> req(2);
    b->forecast(8, req);
    EXPECT_EQ(req, (std::vector<int>{4, 4}));

    sxtest::block_driver<float, float> drv(b);
    drv.push({0.f, 1.f, 2.f, 3.f, 9.f, 9.f});
    // Eight outputs take two pairs, so four of the six items are consumed. The pair (0,1) gives 0,
    // 4+4, 16+16 and 36+36.
    EXPECT_EQ(drv.call(8), 8);
    EXPECT_EQ(drv.pull(), (F{0, 8, 32, 72, 8, 0, 8, 32}));
    drv.push({0.f, 0.f}); // the unconsumed 9, 9 come first
    EXPECT_EQ(drv.call(8), 8);
    // (9,9) against (0,1) is 81 + 64 = 145; the last four values belong to the new pair (0,0).
    EXPECT_EQ(drv.pull(), (F{145, 85, 41, 13, 1, 13, 41, 85}));
    EXPECT_FALSE(b->check_topology(1, 2));
    EXPECT_TRUE(b->check_topology(3, 3));
    EXPECT_EQ(trellis_make_metrics_c(2, 1, {{1, 0}, {0, 1}}, TRELLIS_METRIC_EUCLIDEAN)->name(),
              "metrics_c");
    EXPECT_EQ(trellis_make_metrics_s(2, 1, {1, 0}, TRELLIS_METRIC_EUCLIDEAN)->name(), "metrics_s");
}

TEST(MetricsBlocks, KindIsRefusedAtTheFirstWork)
{
    for (auto [type, text] : {std::pair<int, const char*>{202, "Invalid metric type (not yet "
                                                               "implemented)."},
                              {0, "Invalid metric type."}}) {
        // Construction accepts an unusable type; the error comes from the call that has to compute
        // metrics.
        auto b = trellis_make_metrics_f(2, 1, {-1.f, 1.f}, trellis_metric_type_t(type));
        sxtest::block_driver<float, float> drv(b);
        drv.push({0.5f});
        EXPECT_EQ(error_text<std::runtime_error>([&] { drv.call(2); }), text);
    }
}

TEST(MetricsBlocks, ConstructionErrorsInTheirOrder)
{
    // The rows pin down which check speaks first when several arguments are bad. With O and D both
    // -1 the ratio is 1, so the rate passes and the output multiple is refused. With O = 2 and D =
    // 0 neither setter objects and the check on D reports.
    struct c {
        int O, D;
        size_t table;
        const char* text;
    } cases[] = {
        {2, -1, 2, "sx_block::set_relative_rate"},
        {-1, 1, 0, "sx_block::set_relative_rate"},
        {0, 1, 0, "sx_block::set_output_multiple"},
        {-1, -1, 1, "sx_block::set_output_multiple"},
        {0, 0, 0, "sx_block::set_output_multiple"},
        {2, 0, 0, "trellis metrics: D must be at least 1"},
        {2, 1, 3, "trellis metrics: TABLE must hold O*D elements"},
    };
    for (const c& t : cases) {
        SCOPED_TRACE(::testing::Message() << t.O << " " << t.D);
        EXPECT_EQ(error_text<std::invalid_argument>([&] {
                      trellis_make_metrics_f(t.O, t.D, std::vector<float>(t.table),
                                             TRELLIS_METRIC_EUCLIDEAN);
                  }),
                  t.text);
    }
    auto b = trellis_make_metrics_s(2, 1, {1, 2}, TRELLIS_METRIC_EUCLIDEAN);
    // A refused table must leave the old one in place.
    EXPECT_THROW(b->set_TABLE({1, 2, 3}), std::invalid_argument);
    EXPECT_EQ(b->TABLE(), (std::vector<int16_t>{1, 2}));
    b->set_TABLE({3, 4});
    EXPECT_EQ(b->TABLE(), (std::vector<int16_t>{3, 4}));
}

TEST(ConstellationMetrics, EqualTheConstellationsOwnMetrics)
{
    std::mt19937 rng(2);
    auto two_d = digital_make_constellation_calcdist(
        {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {0.5f, 0}, {0, 0.5f}}, {}, 1, 2);
    const digital_constellation_sptr kinds[] = {digital_make_constellation_qpsk(), two_d};
    for (const auto& k : kinds)
        for (auto type : {TRELLIS_METRIC_EUCLIDEAN, TRELLIS_METRIC_HARD_SYMBOL}) {
            // Read from the constellation, so that 40 symbols are 40 * D samples in and 40 * O
            // metrics out for either kind.
            const unsigned O = k->arity(), D = k->dimensionality();
            auto b = trellis_make_constellation_metrics_cf(k, type);
            EXPECT_EQ(b->name(), "constellation_metrics_cf");
            EXPECT_DOUBLE_EQ(b->relative_rate(), double(O) / D);
            std::vector<sx_complex> in(40 * D);
            for (auto& v : in)
                v = draw<sx_complex>(rng);
            sxtest::block_driver<sx_complex, float> drv(b);
            drv.push(in);
            EXPECT_EQ(drv.call(40 * O), int(40 * O));
            F want(40 * O);
            for (int n = 0; n < 40; n++)
                k->calc_metric(&in[n * D], &want[n * O], type);
            EXPECT_EQ(drv.pull(), want);
        }
    EXPECT_DOUBLE_EQ(
        trellis_make_constellation_metrics_cf(kinds[0], TRELLIS_METRIC_EUCLIDEAN)->relative_rate(),
        4.0);
    EXPECT_THROW(trellis_make_constellation_metrics_cf(nullptr, TRELLIS_METRIC_EUCLIDEAN),
                 std::invalid_argument);
    // Unlike a null constellation, a bad type is not refused at construction. One QPSK sample is
    // enough input for the four metrics asked for below.
    auto bad = trellis_make_constellation_metrics_cf(kinds[0], TRELLIS_METRIC_UNIMPLEMENTED);
    sxtest::block_driver<sx_complex, float> drv(bad);
    drv.push({{1, 0}});
    EXPECT_EQ(error_text<std::runtime_error>([&] { drv.call(4); }),
              "Invalid metric type (not yet implemented).");
}
