/*
 * Exercises the adaptive FIR base through small subclasses: one leaves its taps alone, one records
 * the callbacks and one runs a complex LMS update. For each output the filter computes a value,
 * passes it to error, keeps the answer in last_error and then calls update_tap once per tap.
 * Direct calls pin that order, the input window behind each output and the way set_taps takes
 * effect at the next general_work. The graph tests compare LMS with an oracle under several caps
 * and replace taps from a second thread.
 */
#include "filter_blocks.h"

#include <sx_adaptive_fir.h>
#include <sx_head.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using fbtest::work;

namespace {

// Fixed taps: no error, no update.
template <class Z> class still : public sx_adaptive_fir<Z> {
  public:
    still(int decimation, const std::vector<Z>& taps)
        : sx_adaptive_fir<Z>("still", decimation, taps)
    {
    }
    // Z is the tap type alone; the items stay sx_complex even when the taps are float.
    Z error(const sx_complex&) override { return Z(0); }
    void update_tap(Z&, const sx_complex&) override {}
};

// Records every call: the output given to error, and for each update the
// tap's index in cur_taps, the input's address and last_error at the time.
class recorder : public sx_adaptive_fir_ccc {
  public:
    recorder(int decimation, const std::vector<sx_complex>& taps)
        : sx_adaptive_fir_ccc("recorder", decimation, taps)
    {
    }
    sx_complex error(const sx_complex& out) override
    {
        errors.push_back(out);
        // The answers are 1, 2, 3 and so on, so the last_error seen by an update tells which
        // output it belongs to.
        return sx_complex(float(errors.size()), 0);
    }
    void update_tap(sx_complex& tap, const sx_complex& in) override
    {
        // The subtraction gives an index only because the filter passes a reference into cur_taps
        // itself, not to a copy.
        updates.push_back({&tap - cur_taps.data(), &in, last_error});
    }
    // in points into the caller's input, so a record can be compared only while that vector is
    // alive.
    struct update {
        long tap;
        const sx_complex* in;
        sx_complex last_error;
    };
    std::vector<sx_complex> errors;
    std::vector<update> updates;
};

// Complex LMS towards a desired sequence: e = d - y, tap += mu e conj(in).
class lms : public sx_adaptive_fir_ccc {
  public:
    lms(int decimation, const std::vector<sx_complex>& taps, std::vector<sx_complex> want, float mu)
        : sx_adaptive_fir_ccc("lms", decimation, taps), d_want(std::move(want)), d_mu(mu)
    {
    }
    // d_next runs on over the block's life, so output n is compared with d_want[n] however the
    // stream is cut into calls. The sequence needs a value for every output: at() throws past its
    // end.
    sx_complex error(const sx_complex& out) override { return d_want.at(d_next++) - out; }
    void update_tap(sx_complex& tap, const sx_complex& in) override
    {
        // With mu 0.1 and both input and desired value 1, three zero taps give output 0 and error
        // 1, so each tap moves to 0.1. The next output is then 0.3 and its error 0.7.
        tap += d_mu * last_error * std::conj(in);
    }
    const std::vector<sx_complex>& taps_now() const { return cur_taps; }

  private:
    std::vector<sx_complex> d_want;
    size_t d_next = 0;
    float d_mu;
};

} // namespace

TEST(AdaptiveFir, WithoutAdaptationItIsAFixedFilter)
{
    still<sx_complex> c(1, {{1, 0}, {0, 0}});
    EXPECT_EQ(2u, c.history());
    const std::vector<sx_complex> in{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    // The first tap multiplies the newest item: output i is window item i + 1.
    EXPECT_EQ((std::vector<sx_complex>(in.begin() + 1, in.end())), work<sx_complex>(c, in, 3, 3));

    // Output 0 is 0.5 * (3, 4) + 2 * (1, 2) = (3.5, 6): a float tap scales both parts of an item.
    still<float> f(1, {0.5f, 2.0f});
    EXPECT_EQ((std::vector<sx_complex>{{2 + 1.5f, 4 + 2}, {6 + 2.5f, 8 + 3}}),
              work<sx_complex>(f, in, 2, 2));
}

TEST(AdaptiveFir, ErrorThenUpdatesFromTheLastTapToTheFirst)
{
    // Powers of ten keep the products apart: the first output is 100 + 20 + 3 = 123 and the second
    // 1000 + 200 + 30 = 1230, so a digit tells which tap met which item.
    recorder r(1, {{1, 0}, {2, 0}, {3, 0}});
    const std::vector<sx_complex> in{{1, 0}, {10, 0}, {100, 0}, {1000, 0}};
    const auto out = work<sx_complex>(r, in, 2, 2);
    ASSERT_EQ(2u, r.errors.size());
    EXPECT_EQ(sx_complex(1 * 100 + 2 * 10 + 3 * 1, 0), r.errors[0]);
    EXPECT_EQ(out, r.errors);
    ASSERT_EQ(6u, r.updates.size());
    for (int i = 0; i < 2; i++) {
        for (int k = 0; k < 3; k++) {
            // Each output makes three updates, and update k handles tap 2 - k with input i + k, so
            // the last tap goes with the oldest item. For i = 1, taps 2, 1, 0 meet in[1], in[2],
            // in[3], all with last_error 2.
            const auto& u = r.updates[size_t(3 * i + k)];
            EXPECT_EQ(2 - k, u.tap);
            EXPECT_EQ(&in[size_t(i + k)], u.in);
            EXPECT_EQ(sx_complex(float(i + 1), 0), u.last_error);
        }
    }
}

TEST(AdaptiveFir, DecimationMovesTheWindowsAndTheForecast)
{
    recorder r(2, std::vector<sx_complex>(4, {1, 0}));
    std::vector<int> required(1);
    r.forecast(10, required);
    // 10 outputs at decimation 2 with 4 taps need 10 * 2 + 4 - 1 = 23 items.
    EXPECT_EQ(23, required[0]);
    const std::vector<sx_complex> in(23, {1, 0});
    work<sx_complex>(r, in, 10, 10);
    // Each output makes 4 updates, the first with the oldest item of its window, so update 4i must
    // point at in[2i]; output 9 starts at in[18].
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(&in[size_t(2 * i)], r.updates[size_t(4 * i)].in);
}

TEST(AdaptiveFir, NewTapsReplaceTheAdaptedOnesInOneCall)
{
    // The 100 desired values leave room for all outputs of this test, since error takes one per
    // output.
    auto r = std::make_shared<lms>(1, std::vector<sx_complex>(3, {0, 0}),
                                   std::vector<sx_complex>(100, {1, 0}), 0.1f);
    fbtest::consumption count(r);
    const std::vector<sx_complex> in(20, {1, 0});
    work<sx_complex>(*r, in, 4, 4);
    EXPECT_NE(sx_complex(0, 0), r->taps_now()[0]);
    const std::vector<sx_complex> fresh{{1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    r->set_taps(fresh);
    std::vector<sx_complex> out(4, {-3, -3});
    std::vector<int> avail{20};
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    // The call that installs the new taps returns 0, leaves the -3 fill alone and consumes
    // nothing. History grows from 3 to 5 with them, so input offered for the old length might not
    // suffice for the new one.
    EXPECT_EQ(0, r->general_work(4, avail, ins, outs));
    EXPECT_EQ(std::vector<sx_complex>(4, {-3, -3}), out);
    EXPECT_EQ(0u, count.consumed());
    EXPECT_EQ(5u, r->history());
    EXPECT_EQ(fresh, r->taps_now());
    EXPECT_EQ(4, r->general_work(4, avail, ins, outs));
    EXPECT_EQ(sx_complex(1, 0), out[0]); // the fresh taps, then adapting on
}

TEST(AdaptiveFir, BadArgumentsAreRefused)
{
    EXPECT_THROW(still<sx_complex>(1, {}), std::invalid_argument);
    EXPECT_THROW(still<float>(0, {1}), std::invalid_argument);
    try {
        still<float>(-1, {1});
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        // The message must carry the block's name, so that a refusal can be traced to its block.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("still"));
    }
    still<sx_complex> s(1, {{1, 0}});
    EXPECT_THROW(s.set_taps({}), std::invalid_argument);
    // A refused set_taps leaves nothing pending: this call gives both outputs at once instead of
    // the empty call a tap change takes.
    EXPECT_EQ(2u, work<sx_complex>(s, std::vector<sx_complex>(2, {1, 0}), 2, 2).size());
}

namespace {
class AdaptiveFirGraph : public fbtest::scheduler_graph {};
} // namespace

TEST_P(AdaptiveFirGraph, LmsMatchesNumpyUnderEveryCap)
{
    for (int d : {1, 2}) {
        const std::string tag = std::string("lms_") + GetParam() + "_" + std::to_string(d);
        const int ntaps = 5, nout = 300;
        sxtest::run_oracle("fir_blocks.py", "lms " + tag + " " + std::to_string(d) + " " +
                                                std::to_string(ntaps) + " " + std::to_string(nout) +
                                                " 0.02 " + std::to_string(40 + d));
        const auto x = sxtest::read_vector<sx_complex>(tag + ".x");
        const auto h = sxtest::read_vector<sx_complex>(tag + ".h");
        const auto want = sxtest::read_vector<sx_complex>(tag + ".d");
        const auto y = sxtest::read_vector<std::complex<double>>(tag + ".y");
        const auto t = sxtest::read_vector<std::complex<double>>(tag + ".t");
        // The stream leaves off the first ntaps - 1 = 4 items of x, the history part, which a
        // graph supplies itself ahead of the first item.
        std::vector<sx_complex> stream(x.begin() + (ntaps - 1), x.end());
        std::vector<sx_complex> first;
        for (int cap : fbtest::graph_caps) {
            // Taps and d_next move on during a run, so each cap needs a block of its own to start
            // from h and the first desired value.
            auto block = std::make_shared<lms>(d, h, want, 0.02f);
            const auto out = fbtest::run_graph<sx_complex>(block, stream, cap);
            ASSERT_EQ(y.size(), out.size()) << d << " " << cap;
            for (size_t i = 0; i < y.size(); i++)
                ASSERT_LT(std::abs(std::complex<double>(out[i]) - y[i]), 1e-4) << cap << " " << i;
            for (int k = 0; k < ntaps; k++)
                EXPECT_LT(
                    std::abs(std::complex<double>(block->taps_now()[size_t(k)]) - t[size_t(k)]),
                    1e-4);
            if (first.empty())
                first = out;
            // The tolerance above allows for float against the oracle's double; between caps the
            // outputs must be exactly equal, since the same sums are made in the same order.
            EXPECT_EQ(first, out);
        }
    }
}

TEST_P(AdaptiveFirGraph, TapsReplacedFromAnotherThreadWhileRunning)
{
    std::vector<sx_complex> data(300);
    // The values run from 1 to 11 and are never zero, so output with tap 1 always differs from
    // output with tap 2.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = sx_complex(float(i % 11) + 1, 0);
    const int total = 50000;
    auto f = std::make_shared<still<float>>(1, std::vector<float>{1});
    const auto out = fbtest::run_live<sx_complex>(f, data, total,
                                                  [&](int i) { f->set_taps({float(1 + i % 2)}); });
    ASSERT_EQ(size_t(total), out.size());
    for (size_t i = 0; i < out.size(); i++) {
        // Both tap sets have length 1, so a change does not shift the stream. Indexing by i also
        // shows that the empty calls that install taps neither drop nor repeat an item.
        const sx_complex x = data[i % data.size()];
        ASSERT_TRUE(out[i] == x || out[i] == 2.0f * x) << i;
    }
}

FBTEST_EACH_SCHEDULER(AdaptiveFirGraph);
