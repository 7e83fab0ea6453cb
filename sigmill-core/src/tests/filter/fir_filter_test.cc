/*
 * Tests the decimating FIR filter blocks, first by direct calls on hand-made windows and then
 * inside running graphs. Taps given to set_taps stay pending until the next work call, which
 * installs them, changes the history and returns 0 without consuming or writing anything; the call
 * after that filters with them. Many expectations depend on this two-step order. The graph tests
 * run once per scheduler and compare each member with vectors that the oracle script must write
 * before they are read, or swap taps from a second thread while items flow.
 */
#include "filter_blocks.h"

#include <sx_fir_filter.h>
#include <sx_head.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using fbtest::work;

TEST(FirFilter, ConstructionKeepsPendingTapsEmptyAndHistoryAtTapCount)
{
    auto f = sx_make_fir_filter_fff(3, {1, 2, 3, 4, 5});
    EXPECT_EQ("fir_filter_fff", f->name());
    // The constructor's taps go straight into use, so taps(), which reports those given to
    // set_taps, is still empty.
    EXPECT_TRUE(f->taps().empty());
    EXPECT_EQ(5u, f->history());
    EXPECT_EQ(3u, f->decimation());
    EXPECT_DOUBLE_EQ(1.0 / 3, f->relative_rate());
    EXPECT_EQ("fir_filter_scc", sx_make_fir_filter_scc(1, {{1, 0}})->name());
    EXPECT_EQ("fir_filter_fcc", sx_make_fir_filter_fcc(1, {{1, 0}})->name());
    EXPECT_EQ("fir_filter_ccc", sx_make_fir_filter_ccc(1, {{1, 0}})->name());
    EXPECT_EQ("fir_filter_fsf", sx_make_fir_filter_fsf(1, {1})->name());
    EXPECT_EQ("fir_filter_ccf", sx_make_fir_filter_ccf(1, {1})->name());
}

TEST(FirFilter, WindowsForecastsAndConsumption)
{
    // The forecast is decimation * n + taps - 1, for example 2 * 3 + 2 = 8 in the last case. Its
    // first window gives 1 * 100 + 2 * 10 + 3 * 1 = 123, and the next starts two items later.
    struct Case {
        int decimation;
        std::vector<float> taps;
        int n;
        int forecast;
        std::vector<float> in; // history items first
        std::vector<float> out;
    } cases[] = {
        {1, {1}, 4, 4, {3, -1, 7, 2}, {3, -1, 7, 2}},
        // 0.5 x1 + 0.25 x0, 0.5 x2 + 0.25 x1, ...
        {1, {0.5f, 0.25f}, 3, 4, {4, 8, 16, 32}, {5, 10, 20}},
        // 1 x[2i+2] + 2 x[2i+1] + 3 x[2i], forecast 2n + 2
        {2, {1, 2, 3}, 3, 8, {1, 10, 100, 1000, 10000, 1e5f, 1e6f, 1e7f}, {123, 12300, 1230000}},
    };
    for (const Case& c : cases) {
        auto f = sx_make_fir_filter_fff(c.decimation, c.taps);
        EXPECT_EQ(c.taps.size(), f->history());
        std::vector<int> required(1);
        f->forecast(c.n, required);
        EXPECT_EQ(c.forecast, required[0]);
        EXPECT_EQ(c.out, work<float>(*f, c.in, c.n, c.n));

        // Through general_work the base consumes D n items.
        fbtest::consumption count(f);
        std::vector<float> out(size_t(c.n));
        std::vector<int> avail{int(c.in.size())};
        std::vector<const void*> ins{c.in.data()};
        std::vector<void*> outs{out.data()};
        EXPECT_EQ(c.n, f->general_work(c.n, avail, ins, outs));
        // History items are not consumed: the last case offers 8 items and consumes 6, leaving 2
        // for the next call.
        EXPECT_EQ(uint64_t(c.decimation * c.n), count.consumed());
        EXPECT_EQ(c.out, out);
    }
}

TEST(FirFilter, InstallingTapsTakesOneCallThatTouchesNothing)
{
    // Each list ends with the same four taps, so the checks below can use a history of 4
    // throughout. Earlier sets differ in length and must be dropped without ever being installed.
    struct Case {
        int decimation;
        std::vector<std::vector<float>> sets; // set_taps calls before the next work
    } cases[] = {
        {1, {{1, 2, 3, 4}}},
        {2, {{1, 2, 3, 4}}},
        {1, {{9, 9}, {1, 2, 3, 4}}},
        {3, {{5}, {7, 7, 7}, {9, 9}, {1, 2, 3, 4}}},
    };
    for (const Case& c : cases) {
        auto f = sx_make_fir_filter_fff(c.decimation, {1});
        fbtest::consumption count(f);
        for (const auto& t : c.sets)
            f->set_taps(t);
        EXPECT_EQ(c.sets.back(), f->taps());
        EXPECT_EQ(1u, f->history()); // unchanged until the next work call

        // The -5 marks outputs that the installing call must leave alone.
        std::vector<float> in(40, 1.0f), out(10, -5.0f);
        std::vector<int> avail{40};
        std::vector<const void*> ins{in.data()};
        std::vector<void*> outs{out.data()};
        // Returning 0 lets the caller forecast again with the new history before items are
        // filtered.
        EXPECT_EQ(0, f->general_work(10, avail, ins, outs));
        EXPECT_EQ(std::vector<float>(10, -5.0f), out);
        EXPECT_EQ(0u, count.consumed());
        EXPECT_EQ(4u, f->history());
        std::vector<int> required(1);
        f->forecast(5, required);
        EXPECT_EQ(c.decimation * 5 + 3, required[0]);

        // Exactly one installing call, then the last taps filter.
        for (size_t i = 0; i < in.size(); i++)
            in[i] = float(i);
        // The 40 items suffice for the largest decimation, which needs 3 * 10 + 3 = 33.
        EXPECT_EQ(10, f->general_work(10, avail, ins, outs));
        for (int i = 0; i < 10; i++) {
            // Windows start D items apart. With D = 2 and i = 1, b is 2 and the output is 5 + 2 *
            // 4 + 3 * 3 + 4 * 2 = 30.
            const int b = i * c.decimation;
            EXPECT_EQ(1 * in[b + 3] + 2 * in[b + 2] + 3 * in[b + 1] + 4 * in[b], out[i]);
        }
        EXPECT_EQ(c.sets.back(), f->taps());
    }
}

TEST(FirFilter, ShortAndComplexMembersConvertInTheKernel)
{
    auto fsf = sx_make_fir_filter_fsf(1, {1});
    // Short outputs are cut toward zero and clamped to the 16-bit range: -1.7 gives -1 and 32768
    // gives 32767.
    EXPECT_EQ((std::vector<short>{-1, 32767, 1, -32768}),
              work<short>(*fsf, std::vector<float>{-1.7f, 32768.0f, 1.9f, -40000.0f}, 4, 4));
    auto scc = sx_make_fir_filter_scc(1, {{0.5f, -0.5f}});
    EXPECT_EQ((std::vector<sx_complex>{{500, -500}}),
              work<sx_complex>(*scc, std::vector<short>{1000}, 1, 1));
}

TEST(FirFilter, EmptyTapsAndDecimationsBelowOneAreRefused)
{
    EXPECT_THROW(sx_make_fir_filter_fff(1, {}), std::invalid_argument);
    EXPECT_THROW(sx_make_fir_filter_ccc(1, {}), std::invalid_argument);
    for (int d : {0, -1, -100}) {
        try {
            sx_make_fir_filter_ccf(d, {1});
            ADD_FAILURE() << d;
        } catch (const std::invalid_argument& e) {
            // The message must name the member that refused, since the checks are shared by
            // several kinds.
            EXPECT_NE(std::string::npos, std::string(e.what()).find("fir_filter_ccf")) << e.what();
        }
    }
    // The block runs with two taps while {2} is pending. The refused empty vector must not disturb
    // that pending set.
    auto f = sx_make_fir_filter_fff(1, {1, 1});
    f->set_taps({2});
    try {
        f->set_taps({});
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("fir_filter_fff")) << e.what();
    }
    EXPECT_EQ(std::vector<float>{2}, f->taps());
    // The call returns 0 because it installs {2}, and the history then drops from 2 to 1.
    EXPECT_EQ(0, (work<float>(*f, std::vector<float>(4, 1), 3, 0).size()));
    EXPECT_EQ(1u, f->history());
}

namespace {

class FirFilterGraph : public fbtest::scheduler_graph {};

// Every member against lfilter(h, 1, x)[::D], under every cap.
template <class X, class Y, class Z>
void check_member(std::shared_ptr<sx_fir_filter<X, Y, Z>> (*make)(int, const std::vector<Z>&),
                  const char* kinds, const std::string& tag)
{
    const int decimations[] = {1, 4};
    const int ntaps[] = {1, 7, 32};
    // Tags such as firdec_TPB_scc_4_7 keep the files of the schedulers, members and cases apart.
    auto tag_of = [&](int d, int n) {
        return tag + "_" + kinds + "_" + std::to_string(d) + "_" + std::to_string(n);
    };
    std::string args;
    int seed = 1;
    // Six jobs go into one oracle run, each with its own seed. In kinds the letters stand for
    // input, output and taps, and the oracle is told the first and the last.
    for (int d : decimations)
        for (int n : ntaps)
            fbtest::add_job(args, "dec " + tag_of(d, n) + " " + std::to_string(d) + " " +
                                      std::to_string(n) + " 600 " + kinds[0] + " " + kinds[2] +
                                      " " + std::to_string(seed++));
    sxtest::run_oracle("fir_blocks.py", args);
    for (int d : decimations) {
        for (int n : ntaps) {
            // Reads the files just written, so it must follow run_oracle. Short outputs get one
            // extra unit of tolerance.
            const fbtest::oracle_case<X, Z> c(tag_of(d, n), std::is_same<Y, short>::value);
            fbtest::check_graphs<Y>([&] { return make(d, c.h); }, c, tag_of(d, n));
        }
    }
}

} // namespace

TEST_P(FirFilterGraph, EveryMemberMatchesLfilterUnderEveryCap)
{
    const std::string tag = std::string("firdec_") + GetParam();
    // Template arguments follow the order of the letters: input, output, taps.
    check_member<short, sx_complex, sx_complex>(sx_make_fir_filter<short, sx_complex, sx_complex>,
                                                "scc", tag);
    check_member<float, sx_complex, sx_complex>(sx_make_fir_filter<float, sx_complex, sx_complex>,
                                                "fcc", tag);
    check_member<sx_complex, sx_complex, sx_complex>(
        sx_make_fir_filter<sx_complex, sx_complex, sx_complex>, "ccc", tag);
    check_member<float, float, float>(sx_make_fir_filter<float, float, float>, "fff", tag);
    check_member<float, short, float>(sx_make_fir_filter<float, short, float>, "fsf", tag);
    check_member<sx_complex, sx_complex, float>(sx_make_fir_filter<sx_complex, sx_complex, float>,
                                                "ccf", tag);
}

TEST_P(FirFilterGraph, TapsReplacedFromAnotherThreadWhileRunning)
{
    std::vector<float> data(1000);
    // Values run from 1 to 97 and are never 0, so x and 2 * x always differ.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = float(i % 97) + 1.0f;
    const int total = 200000;
    // Every run must give whole outputs only. On a loaded machine the
    // setting thread may not be scheduled at all while a short run lasts,
    // so a run in which no doubled output appears is repeated, up to 50
    // times (a run takes tens of milliseconds).
    int doubled = 0;
    for (int attempt = 0; attempt < 50 && doubled == 0; attempt++) {
        auto f = sx_make_fir_filter_fff(1, {1});
        // Taps alternate between {1} and {2}. Their length stays 1, so the history never changes
        // and output i still belongs to input i. No other thread sets taps, which is why the
        // getter check holds.
        const auto out = fbtest::run_live<float>(f, data, total, [&](int i) {
            const std::vector<float> t{float(1 + i % 2)};
            f->set_taps(t);
            // The getter returns the vector just set, at once.
            EXPECT_EQ(t, f->taps());
        });
        ASSERT_EQ(size_t(total), out.size());
        for (size_t i = 0; i < out.size(); i++) {
            const float x = data[i % data.size()];
            // An installing call consumes nothing, so no item may be lost, repeated or scaled by
            // anything but 1 or 2.
            ASSERT_TRUE(out[i] == x || out[i] == 2 * x) << i << ": " << out[i] << " for " << x;
            doubled += out[i] == 2 * x;
        }
    }
    // Without a doubled item, no swap would have been seen in a running graph.
    EXPECT_GT(doubled, 0);
}

FBTEST_EACH_SCHEDULER(FirFilterGraph);
