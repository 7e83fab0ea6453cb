/*
 * Tests an interpolating FIR filter by direct calls that fix its phase layout, history, forecast
 * and consumption, then in flow graphs against an oracle for six combinations of input, output and
 * tap types. Taps are padded with zeros at the front to a whole number of phases, and the history
 * equals the taps per phase. New taps handed to a filter wait until its next work call, which
 * installs them and produces nothing. The last test replaces taps from a second thread while a
 * graph runs.
 */
#include "filter_blocks.h"

#include <sx_head.h>
#include <sx_interp_fir_filter.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using fbtest::work;

TEST(InterpFirFilter, PhasesHistoriesAndForecasts)
{
    const float a = 2, b = 3, c = 5;
    struct Case {
        unsigned interpolation;
        std::vector<float> taps;
        // The history is the tap count divided by the interpolation, rounded up: 10 taps at
        // interpolation 4 give 3.
        unsigned history;
        int n;
        // Input items needed for n outputs, n / interpolation + history - 1. For 8 outputs at
        // interpolation 4 and history 3 that is 2 + 2 = 4.
        int forecast;
        std::vector<float> in; // history items first
        std::vector<float> out;
    } cases[] = {
        // Every input item three times.
        {3, {1, 1, 1}, 1, 6, 2, {4, -7}, {4, 4, 4, -7, -7, -7}},
        // {0, a, b, c}: output 2i = b x[i], 2i+1 = a x[i+1] + c x[i].
        {2, {a, b, c}, 2, 4, 3, {1, 10, 100}, {b * 1, a * 10 + c * 1, b * 10, a * 100 + c * 10}},
        // Two zeros in front, three taps per phase; the oldest item meets the last taps.
        {4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, 8, 4, {1, 0, 0, 0}, {7, 8, 9, 10, 0, 0, 0, 0}},
        // One phase: the decimating filter with decimation 1.
        {1, {1, 2}, 2, 2, 3, {1, 10, 100}, {12, 120}},
    };
    for (const Case& k : cases) {
        auto f = sx_make_interp_fir_filter_fff(k.interpolation, k.taps);
        EXPECT_EQ(k.history, f->history());
        EXPECT_EQ(int(k.interpolation), f->output_multiple());
        EXPECT_DOUBLE_EQ(k.interpolation, f->relative_rate());
        std::vector<int> required(1);
        f->forecast(k.n, required);
        EXPECT_EQ(k.forecast, required[0]);
        EXPECT_EQ(k.out, work<float>(*f, k.in, k.n, k.n));
    }
}

TEST(InterpFirFilter, EightOutputsOfInterpolationFourConsumeTwoItems)
{
    auto f = sx_make_interp_fir_filter_fff(4, {1, 2, 3, 4});
    fbtest::consumption count(f);
    // One tap per phase means a history of 1, so two of the three items give all eight outputs and
    // the 100 stays unread.
    std::vector<float> in{1, 10, 100}, out(8);
    std::vector<int> avail{3};
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(8, f->general_work(8, avail, ins, outs));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 10, 20, 30, 40}), out);
    EXPECT_EQ(2u, count.consumed());
}

TEST(InterpFirFilter, NewTapsInstallInOneCallThatTouchesNothing)
{
    auto f = sx_make_interp_fir_filter_fff(2, {1, 1});
    fbtest::consumption count(f);
    f->set_taps({7});
    f->set_taps({1, 2, 3, 4, 5}); // replaces the first; padded to {0, 1, 2, 3, 4, 5}
    // The history still belongs to the old taps, because set_taps only stores the new ones.
    EXPECT_EQ(1u, f->history());
    // The -1 fill shows whether the installing call writes to the output.
    std::vector<float> in{1, 10, 100, 1000}, out(4, -1);
    std::vector<int> avail{4};
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    // A window gathered for a history of 1 may be too short for three taps per phase, so this call
    // installs the taps, returns 0 and leaves the input to be offered again.
    EXPECT_EQ(0, f->general_work(4, avail, ins, outs));
    EXPECT_EQ(std::vector<float>(4, -1), out);
    EXPECT_EQ(0u, count.consumed());
    EXPECT_EQ(3u, f->history());
    // Phase 0 {0, 2, 4}, phase 1 {1, 3, 5}.
    EXPECT_EQ(4, f->general_work(4, avail, ins, outs));
    EXPECT_EQ((std::vector<float>{2 * 10 + 4 * 1, 1 * 100 + 3 * 10 + 5 * 1, 2 * 100 + 4 * 10,
                                  1 * 1000 + 3 * 100 + 5 * 10}),
              out);
    // Four outputs at interpolation 2 use up two items. The other two in the window are the newer
    // items that the filter reached for.
    EXPECT_EQ(2u, count.consumed());
}

TEST(InterpFirFilter, BadArgumentsAreRefused)
{
    // Interpolation 0 is refused by the base, before the taps are looked at.
    for (const std::vector<float>& taps : {std::vector<float>{1}, std::vector<float>{}}) {
        // The message is checked as well as the type. It is the same with and without taps, which
        // proves the order of the two checks.
        try {
            sx_make_interp_fir_filter_fff(0, taps);
            // Reached only if the factory returns instead of throwing.
            ADD_FAILURE();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ("sx_block::set_output_multiple", e.what());
        }
    }
    EXPECT_THROW(sx_make_interp_fir_filter_ccc(2, {}), std::invalid_argument);
    auto f = sx_make_interp_fir_filter_fff(2, {1, 1});
    EXPECT_THROW(f->set_taps({}), std::invalid_argument);
    // Nothing was handed over: the next call filters.
    EXPECT_EQ(2u, work<float>(*f, std::vector<float>{3}, 2, 2).size());
    // install_taps takes only whole phases.
    EXPECT_THROW(f->install_taps({1, 2, 3}), std::invalid_argument);
    // Zero is a multiple of the interpolation, yet an empty set is refused here too. Unlike
    // set_taps, this method does not pad: three taps for two phases are an error.
    EXPECT_THROW(f->install_taps({}), std::invalid_argument);
    EXPECT_EQ(1u, f->history());
}

namespace {

class InterpFirFilterGraph : public fbtest::scheduler_graph {};

// Every member against upfirdn of the front-padded taps, under every cap.
template <class X, class Y, class Z>
void check_member(std::shared_ptr<sx_interp_fir_filter<X, Y, Z>> (*make)(unsigned,
                                                                         const std::vector<Z>&),
                  const char* kinds, const std::string& tag)
{
    // At interpolation 1 no padding is needed. At 4 all three counts need it: 1, 10 and 33 taps
    // become 4, 12 and 36.
    const unsigned interpolations[] = {1, 4};
    const int ntaps[] = {1, 10, 33};
    // Builds the name both for the job line and for reading the results back, so the two cannot
    // drift apart.
    auto tag_of = [&](unsigned i, int n) {
        return tag + "_" + kinds + "_" + std::to_string(i) + "_" + std::to_string(n);
    };
    std::string args;
    int seed = 11;
    // The oracle is told the letters of the input and the tap type, kinds[0] and kinds[2]. A short
    // output, as in "fsf", is signalled to oracle_case by a flag instead.
    for (unsigned i : interpolations)
        for (int n : ntaps)
            fbtest::add_job(args, "interp " + tag_of(i, n) + " " + std::to_string(i) + " " +
                                      std::to_string(n) + " 300 " + kinds[0] + " " + kinds[2] +
                                      " " + std::to_string(seed++));
    sxtest::run_oracle("fir_blocks.py", args);
    for (unsigned i : interpolations) {
        for (int n : ntaps) {
            const fbtest::oracle_case<X, Z> c(tag_of(i, n), std::is_same<Y, short>::value);
            // A factory is passed rather than a filter, so check_graphs can build a new one
            // whenever it needs it.
            fbtest::check_graphs<Y>([&] { return make(i, c.h); }, c, tag_of(i, n));
        }
    }
}

} // namespace

TEST_P(InterpFirFilterGraph, EveryMemberMatchesUpfirdnUnderEveryCap)
{
    const std::string tag = std::string("interp_") + GetParam();
    check_member<short, sx_complex, sx_complex>(
        sx_make_interp_fir_filter<short, sx_complex, sx_complex>, "scc", tag);
    check_member<sx_complex, sx_complex, sx_complex>(
        sx_make_interp_fir_filter<sx_complex, sx_complex, sx_complex>, "ccc", tag);
    check_member<float, sx_complex, sx_complex>(
        sx_make_interp_fir_filter<float, sx_complex, sx_complex>, "fcc", tag);
    check_member<sx_complex, sx_complex, float>(
        sx_make_interp_fir_filter<sx_complex, sx_complex, float>, "ccf", tag);
    check_member<float, float, float>(sx_make_interp_fir_filter<float, float, float>, "fff", tag);
    check_member<float, short, float>(sx_make_interp_fir_filter<float, short, float>, "fsf", tag);
}

TEST_P(InterpFirFilterGraph, TapsReplacedFromAnotherThreadWhileRunning)
{
    std::vector<float> data(500);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = float(i % 31) + 1.0f;
    const int total = 100000;
    auto f = sx_make_interp_fir_filter_fff(2, {1, 1});
    const auto out = fbtest::run_live<float>(f, data, total, [&](int i) {
        // Both phases get the same gain, so a swap that fell between the two outputs of one item
        // would make them differ.
        const float g = float(1 + i % 2);
        f->set_taps({g, g});
    });
    ASSERT_EQ(size_t(total), out.size());
    // Both outputs of an input item come from the same taps.
    for (size_t i = 0; i < out.size(); i += 2) {
        // Two outputs belong to one input item and the data repeats: outputs 1000 and 1001 come
        // from item 500, which is data[0] again.
        const float x = data[(i / 2) % data.size()];
        ASSERT_TRUE(out[i] == x || out[i] == 2 * x) << i << ": " << out[i] << " for " << x;
        ASSERT_EQ(out[i], out[i + 1]) << i;
    }
}

FBTEST_EACH_SCHEDULER(InterpFirFilterGraph);
