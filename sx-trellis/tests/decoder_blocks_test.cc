/*
 * Drives the decoder blocks one call at a time, without a running graph, and checks what a
 * scheduler relies on: rates, output multiples, input forecasts and consumption. check_rate_case()
 * builds a block from a table row, feeds it through multi_driver and compares each figure; float
 * and byte outputs have separate tables because the driver is typed by its output. The other tests
 * compare names and decoded symbols across output types, pin which construction error is reported
 * first, and check that a refused table leaves the old one in place.
 */
#include <trellis_concatenated_decoder.h>
#include <trellis_siso.h>
#include <trellis_viterbi.h>

#include "error_text.h"
#include "multi_driver.h"

#include <gtest/gtest.h>

#include <random>

using sxtest::error_text;
using V = std::vector<int>;
using F = std::vector<float>;

namespace {
// I = 2, O = 4 and four states; many of the figures in the rate tables follow from these numbers.
fsm code75()
{
    return fsm(1, 2, V{7, 5});
}
fsm isi42()
{
    return fsm(4, 2);
} // I = 4, O = 16

F random_floats(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.f, 2.f);
    F v(n);
    for (float& x : v)
        x = u(rng);
    return v;
}

// One call through real buffers: the block's rate, output multiple, the
// forecast per input, what the call consumes per input (input beyond the
// request stays) and what it returns.
struct rate_case {
    const char* name;
    std::function<sx_block_sptr()> make;
    int ninputs, noutputs;
    // Output items per input item. Where a SISO block has two unequal inputs, the wider one
    // counts: 6 outputs per step over inputs of 2 and 4 give 1.5.
    double rate;
    int multiple, noutput;
    V required;
};

template <typename Out> void check_rate_case(const rate_case& c)
{
    SCOPED_TRACE(c.name);
    sx_block_sptr b = c.make();
    EXPECT_DOUBLE_EQ(b->relative_rate(), c.rate);
    EXPECT_EQ(b->output_multiple(), c.multiple);
    EXPECT_TRUE(b->check_topology(c.ninputs, c.noutputs));
    sxtest::multi_driver<float, Out> drv(b, c.ninputs, c.noutputs);
    for (int i = 0; i < c.ninputs; i++)
        drv.push(i, random_floats(c.required[i] + 13, 40 + i)); // 13 more than asked
    V req;
    // call() fills req with the forecast. As each queue holds 13 items more than that, the
    // leftover check below shows that the block takes what it asked for and not whatever is there.
    EXPECT_EQ(drv.call(c.noutput, &req), c.noutput);
    EXPECT_EQ(req, c.required);
    for (int i = 0; i < c.ninputs; i++)
        EXPECT_EQ(drv.available(i), 13) << "input " << i;
    for (int j = 0; j < c.noutputs; j++)
        EXPECT_EQ(drv.pull(j).size(), size_t(c.noutput));
}
} // namespace

TEST(DecoderBlocks, RatesForecastsAndConsumption)
{
    const fsm f = code75();
    const interleaver i10(10, 1);
    // With K = 10, one block of both posteriors is 10 * (2 + 4) = 60 items. Asking for 120 makes
    // 20 steps, which need 40 input priors and 80 output metrics. With one posterior off, a step
    // shrinks to 2 or 4 items, but the same 20 steps still need the same input.
    const rate_case float_out[] = {
        {"siso both",
         [&] { return trellis_make_siso_f(f, 10, 0, -1, true, true, TRELLIS_MIN_SUM); },
         2,
         1,
         1.5,
         60,
         120,
         {40, 80}},
        {"siso POSTI",
         [&] { return trellis_make_siso_f(f, 10, 0, -1, true, false, TRELLIS_MIN_SUM); },
         2,
         1,
         0.5,
         20,
         40,
         {40, 80}},
        {"siso POSTO",
         [&] { return trellis_make_siso_f(f, 10, 0, -1, false, true, TRELLIS_MIN_SUM); },
         2,
         1,
         1.0,
         40,
         80,
         {40, 80}},
        {"siso two pairs",
         [&] { return trellis_make_siso_f(f, 10, -1, -1, true, true, TRELLIS_SUM_PRODUCT); },
         4,
         2,
         1.5,
         60,
         60,
         {20, 40, 20, 40}},
        {"siso combined",
         [&] {
             // The second input carries samples here, D = 1 per step, so 10 steps need 20 priors
             // and 10 samples. The wider input is now the prior with 2 items, hence a rate of 6 /
             // 2 = 3.
             return trellis_make_siso_combined_f(f, 10, 0, -1, true, true, TRELLIS_MIN_SUM, 1,
                                                 {-3, -1, 1, 3}, TRELLIS_METRIC_EUCLIDEAN);
         },
         2,
         1,
         3.0,
         60,
         60,
         {20, 10}},
    };
    for (const rate_case& c : float_out)
        check_rate_case<float>(c);
    const rate_case byte_out[] = {
        {"viterbi",
         [&] { return trellis_make_viterbi_b(f, 10, -1, -1); },
         1,
         1,
         0.25,
         10,
         30,
         {120}},
        {"viterbi two streams",
         [&] { return trellis_make_viterbi_b(f, 10, 0, 0); },
         2,
         2,
         0.25,
         10,
         20,
         {80, 80}},
        {"viterbi combined",
         [&] {
             // The table has O * D = 4 * 2 = 8 entries, and each decoded symbol uses 2 samples, so
             // 10 symbols need 20.
             return trellis_make_viterbi_combined_fb(f, 5, 0, -1, 2, F(8, 1.f),
                                                     TRELLIS_METRIC_EUCLIDEAN);
         },
         1,
         1,
         0.5,
         5,
         10,
         {20}},
        {"pccc",
         [&] {
             // Each step needs a metric for every pair of outputs, 4 * 8 = 32, so the rate is 1/32
             // and 30 symbols take 960.
             return trellis_make_pccc_decoder_b(fsm(2, 2), 0, -1, fsm(2, 3), 0, -1, i10, 10, 2,
                                                TRELLIS_MIN_SUM);
         },
         1,
         1,
         0.03125,
         10,
         30,
         {960}},
        {"sccc",
         [&] {
             // Only the 16 outputs of the second machine are priced, so 30 symbols take 480
             // metrics. Its 4 inputs accept the 4 outputs of the first machine.
             return trellis_make_sccc_decoder_b(f, 0, -1, isi42(), 0, -1, i10, 10, 2,
                                                TRELLIS_SUM_PRODUCT);
         },
         1,
         1,
         1.0 / 16,
         10,
         30,
         {480}},
        {"pccc combined",
         [&] {
             // The table covers the 4 * 4 output pairs with 2 values each, 32 in all, while the
             // stream carries just 2 samples per symbol.
             return trellis_make_pccc_decoder_combined_fb(f, 0, -1, f, 0, -1, i10, 10, 2,
                                                          TRELLIS_MIN_SUM, 2, F(32, 0.f),
                                                          TRELLIS_METRIC_EUCLIDEAN, 1.f);
         },
         1,
         1,
         0.5,
         10,
         20,
         {40}},
    };
    for (const rate_case& c : byte_out)
        check_rate_case<uint8_t>(c);
}

TEST(DecoderBlocks, NamesAndEqualSymbolsForEveryOutputType)
{
    const fsm f = code75();
    // Enough for 40 steps of 4 metrics, so each call below decodes two blocks of K = 20.
    const F metrics = random_floats(4 * 40, 3);
    auto b = trellis_make_viterbi_b(f, 20, 0, -1);
    auto s = trellis_make_viterbi_s(f, 20, 0, -1);
    auto i = trellis_make_viterbi_i(f, 20, 0, -1);
    EXPECT_EQ(b->name(), "viterbi_b");
    EXPECT_EQ(s->name(), "viterbi_s");
    EXPECT_EQ(i->name(), "viterbi_i");
    sxtest::multi_driver<float, uint8_t> db(b, 1, 1);
    sxtest::multi_driver<float, int16_t> ds(s, 1, 1);
    sxtest::multi_driver<float, int32_t> di(i, 1, 1);
    db.push(0, metrics);
    ds.push(0, metrics);
    di.push(0, metrics);
    db.call(40);
    ds.call(40);
    di.call(40);
    const std::vector<uint8_t> vb = db.pull();
    const std::vector<int16_t> vs = ds.pull();
    const std::vector<int32_t> vi = di.pull();
    EXPECT_EQ(V(vb.begin(), vb.end()), V(vs.begin(), vs.end()));
    EXPECT_EQ(V(vb.begin(), vb.end()), vi);
    EXPECT_EQ(
        trellis_make_viterbi_combined_sb(f, 5, 0, -1, 1, {0, 1, 2, 3}, TRELLIS_METRIC_EUCLIDEAN)
            ->name(),
        "viterbi_combined_sb");
    EXPECT_EQ(trellis_make_siso_combined_f(f, 5, 0, -1, true, false, TRELLIS_MIN_SUM, 1,
                                           {0, 1, 2, 3}, TRELLIS_METRIC_EUCLIDEAN)
                  ->name(),
              "siso_combined_f");
    // The table is sized by the second machine alone: 16 outputs with D = 1. In the name, c stands
    // for the complex input and i for the int output.
    EXPECT_EQ(trellis_make_sccc_decoder_combined_ci(
                  f, 0, -1, isi42(), 0, -1, interleaver(5, 1), 5, 1, TRELLIS_MIN_SUM, 1,
                  std::vector<sx_complex>(16), TRELLIS_METRIC_EUCLIDEAN, 1.f)
                  ->name(),
              "sccc_decoder_combined_ci");
}

TEST(DecoderBlocks, ConstructionErrorsInTheirOrder)
{
    const fsm f = code75();
    const interleaver i4(4, 1);
    using IA = std::invalid_argument;
    // Several rows have more than one bad argument, so the expected text pins which check comes
    // first. K = 0 with D = -1 stops at the relative rate, K = 0 with D = 1 at the output
    // multiple, while D = 0 gets past the rate and meets the block's own check. The SISO row with
    // neither posterior also has K = 0 and an invalid type, yet must report the missing outputs.
    struct c {
        const char* text;
        std::function<void()> make;
        bool runtime = false;
    } cases[] = {
        {"sx_block::set_output_multiple", [&] { trellis_make_viterbi_i(f, 0, 0, 0); }},
        {"viterbi_s: state 4 out of range", [&] { trellis_make_viterbi_s(f, 4, 4, 0); }},
        {"viterbi_s: state 9 out of range", [&] { trellis_make_viterbi_s(f, 4, -1, 9); }},
        {"sx_block::set_relative_rate",
         [&] { trellis_make_viterbi_combined_fi(f, 0, 0, 0, -1, {}, TRELLIS_METRIC_EUCLIDEAN); }},
        {"sx_block::set_output_multiple",
         [&] { trellis_make_viterbi_combined_fi(f, 0, 0, 0, 1, {}, TRELLIS_METRIC_EUCLIDEAN); }},
        {"viterbi_combined_fi: D must be at least 1",
         [&] { trellis_make_viterbi_combined_fi(f, 4, 0, 0, 0, {}, TRELLIS_METRIC_EUCLIDEAN); }},
        {"viterbi_combined_fi: TABLE must hold O*D elements",
         [&] { trellis_make_viterbi_combined_fi(f, 4, 0, 0, 1, F(3), TRELLIS_METRIC_EUCLIDEAN); }},
        {"Not both POSTI and POSTO can be false.",
         [&] { trellis_make_siso_f(f, 0, 0, 0, false, false, trellis_siso_type_t(7)); }, true},
        {"sx_block::set_output_multiple",
         [&] { trellis_make_siso_f(f, 0, 0, 0, true, true, trellis_siso_type_t(7)); }},
        {"trellis: SISO_TYPE must be 200 (min) or 201 (min_star)",
         [&] { trellis_make_siso_f(f, 4, 0, 0, true, true, trellis_siso_type_t(7)); }},
        {"siso_combined_f: TABLE must hold O*D elements",
         [&] {
             trellis_make_siso_combined_f(f, 4, 0, 0, true, true, TRELLIS_MIN_SUM, 2, F(4),
                                          TRELLIS_METRIC_EUCLIDEAN);
         }},
        {"sx_block::set_output_multiple",
         [&] { trellis_make_pccc_decoder_s(f, 0, 0, f, 0, 0, i4, 0, 1, trellis_siso_type_t(0)); }},
        {"trellis: SISO_TYPE must be 200 (min) or 201 (min_star)",
         [&] { trellis_make_pccc_decoder_s(f, 0, 0, f, 0, 0, i4, 4, 1, trellis_siso_type_t(0)); }},
        {"pccc_decoder_i: state 4 out of range",
         [&] { trellis_make_pccc_decoder_i(f, 0, 4, f, 0, 0, i4, 4, 1, TRELLIS_MIN_SUM); }},
        {"pccc_decoder_i: interleaver length differs from K",
         [&] { trellis_make_pccc_decoder_i(f, 0, 0, f, 0, 0, i4, 8, 1, TRELLIS_MIN_SUM); }},
        {"pccc_decoder_i: repetitions must be at least 1",
         [&] { trellis_make_pccc_decoder_i(f, 0, 0, f, 0, 0, i4, 4, 0, TRELLIS_MIN_SUM); }},
        {"sccc_decoder_b: FSM1 outputs exceed FSM2 inputs (O1 > I2)",
         [&] { trellis_make_sccc_decoder_b(f, 0, 0, f, 0, 0, i4, 4, 1, TRELLIS_MIN_SUM); }},
        {"sx_block::set_relative_rate",
         [&] {
             trellis_make_sccc_decoder_combined_fi(f, 0, 0, isi42(), 0, 0, i4, 0, 1,
                                                   TRELLIS_MIN_SUM, -1, {},
                                                   TRELLIS_METRIC_EUCLIDEAN, 1.f);
         }},
        {"sccc_decoder_combined_fi: D must be at least 1",
         [&] {
             // K is valid here, so the check of D comes next, ahead of the one for the empty
             // table.
             trellis_make_sccc_decoder_combined_fi(f, 0, 0, isi42(), 0, 0, i4, 4, 1,
                                                   TRELLIS_MIN_SUM, 0, {}, TRELLIS_METRIC_EUCLIDEAN,
                                                   1.f);
         }},
        {"pccc_decoder_combined_cs: TABLE must hold O*D elements",
         [&] {
             // The 4 outputs of one machine are not enough: the table must cover 4 * 4 pairs with
             // D = 1, so 16 entries.
             trellis_make_pccc_decoder_combined_cs(f, 0, 0, f, 0, 0, i4, 4, 1, TRELLIS_MIN_SUM, 1,
                                                   std::vector<sx_complex>(4),
                                                   TRELLIS_METRIC_EUCLIDEAN, 1.f);
         }},
    };
    for (const c& t : cases) {
        // Only the SISO row with neither posterior expects runtime_error; the other rows expect
        // invalid_argument.
        if (t.runtime)
            EXPECT_EQ(error_text<std::runtime_error>(t.make), t.text);
        else
            EXPECT_EQ(error_text<IA>(t.make), t.text);
    }
    auto v =
        trellis_make_viterbi_combined_ss(f, 4, 0, 0, 1, {0, 1, 2, 3}, TRELLIS_METRIC_EUCLIDEAN);
    // A refused table must not disturb the block, so the getter still has to return the four old
    // values.
    EXPECT_THROW(v->set_TABLE({1, 2}), IA);
    EXPECT_EQ(v->TABLE(), (std::vector<int16_t>{0, 1, 2, 3}));
    // A Viterbi block pairs each input with one output, while a SISO block takes two inputs per
    // output, so neither of these shapes fits.
    EXPECT_FALSE(v->check_topology(2, 1));
    EXPECT_FALSE(
        trellis_make_siso_f(f, 4, 0, 0, true, true, TRELLIS_MIN_SUM)->check_topology(2, 2));
}
