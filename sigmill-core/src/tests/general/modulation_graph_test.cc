/*
 * Runs modulator and demodulator blocks inside a flow graph and checks that their output stays the
 * same however the samples are split into work calls. The bytes of one direct work call are the
 * reference, and a graph run at each call size is compared with them. A second test feeds huge,
 * infinite and NaN values and asks that the graph still ends with the full output count. The
 * fixture puts the scheduler's name in the environment before a test body builds its graphs.
 */
#include <sx_cpfsk_bc.h>
#include <sx_diff_phasor_cc.h>
#include <sx_fmdet_cf.h>
#include <sx_frequency_modulator_fc.h>
#include <sx_phase_modulator_fc.h>
#include <sx_quadrature_demod_cf.h>
#include <sx_vco_f.h>

#include "block_in_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

// Modulators and demodulators in running graphs, each scheduler in its own
// test process.
class ModulationGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// Raw bytes compare more strictly than floats: 0.0 and -0.0 differ, and a NaN matches a NaN with
// the same bits. The length takes part as well, so lost outputs show up as a mismatch.
template <typename T> std::vector<unsigned char> bytes(const std::vector<T>& v)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(v.data());
    return std::vector<unsigned char>(b, b + v.size() * sizeof(T));
}

// One work call over the whole input, with the zeros the history reads.
template <typename OUT, typename IN>
std::vector<OUT> direct(const std::shared_ptr<sx_sync_block>& block, std::vector<IN> in,
                        size_t nout)
{
    // A block with history h looks back h - 1 samples, so a history of 1 adds no zeros and a
    // history of 2 adds one. The vector is a by-value copy, which leaves the caller's input as it
    // was.
    in.insert(in.begin(), block->history() - 1, IN(0));
    std::vector<OUT> out(nout);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(int(nout), block->work(int(nout), ins, outs));
    return out;
}

struct graph_case {
    const char* name;
    std::function<std::vector<unsigned char>(int)> run; // max_noutput_items; -1: direct
};

// The lambda keeps its own copies of the input and the factory and calls the factory on every run,
// so no phase is left over from an earlier run. The ratio is outputs per input: 1200 bits at 5 ask
// for 6000 samples.
template <typename OUT, typename IN, typename MAKE>
graph_case make_case(const char* name, const std::vector<IN>& in, size_t ratio, MAKE make)
{
    return {name, [in, make, ratio](int max_items) {
                auto b = make();
                if (max_items < 0)
                    return bytes(direct<OUT>(std::dynamic_pointer_cast<sx_sync_block>(b), in,
                                             in.size() * ratio));
                return bytes(sxtest::run_in_graph<OUT>(b, in, max_items));
            }};
}

std::vector<float> control(size_t n)
{
    std::mt19937 gen(5);
    std::normal_distribution<float> g(0, 1);
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = float(std::sin(0.01 * double(i))) + 0.3f * g(gen);
    return v;
}

std::vector<sx_complex> baseband(size_t n)
{
    std::mt19937 gen(6);
    std::normal_distribution<float> g(0, 0.05f);
    std::vector<sx_complex> v(n);
    double ph = 0;
    for (size_t i = 0; i < n; i++) {
        // The step swings between -0.3 and 0.3 rad per sample, and fmod holds the sum within one
        // turn of zero, so the cast to float loses little precision.
        ph = std::fmod(ph + 0.3 * std::sin(0.002 * double(i)), 6.283185307179586);
        v[i] = std::polar(1.0f, float(ph)) + sx_complex(g(gen), g(gen));
    }
    return v;
}

} // namespace

TEST_P(ModulationGraph, OutputDoesNotDependOnTheCallSplit)
{
    const auto f = control(5000);
    const auto c = baseband(5000);
    std::vector<unsigned char> bits(1200);
    for (size_t i = 0; i < bits.size(); i++)
        bits[i] = (i * 37 / 11) % 3 == 0;
    const std::vector<graph_case> cases = {
        make_case<sx_complex>("frequency_modulator_fc", f, 1,
                              [] { return sx_make_frequency_modulator_fc(0.9); }),
        make_case<sx_complex>("phase_modulator_fc", f, 1,
                              [] { return sx_make_phase_modulator_fc(1.7); }),
        make_case<float>("vco_f", f, 1, [] { return sx_make_vco_f(48000, 20000, 1.5); }),
        make_case<float>("quadrature_demod_cf", c, 1,
                         [] { return sx_make_quadrature_demod_cf(3.0f); }),
        make_case<float>("fmdet_cf", c, 1, [] { return sx_make_fmdet_cf(1, -0.5f, 0.7f, 1); }),
        make_case<sx_complex>("diff_phasor_cc", c, 1, [] { return sx_make_diff_phasor_cc(); }),
        make_case<sx_complex>("cpfsk_bc", bits, 5, [] { return sx_make_cpfsk_bc(0.5f, 1, 5); }),
    };
    for (const graph_case& gc : cases) {
        SCOPED_TRACE(gc.name);
        const std::vector<unsigned char> want = gc.run(-1);
        for (int max_items : sxtest::call_sizes()) {
            SCOPED_TRACE(max_items);
            EXPECT_TRUE(gc.run(max_items) == want);
        }
    }
}

// Samples that no whole turn can fold, infinities and NaN: the graph runs to
// its end instead of hanging in a folding loop.
TEST_P(ModulationGraph, HugeAndInfinitePhasesDoNotHangTheGraph)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> f = control(300);
    f[10] = 1e30f;
    f[20] = -1e30f;
    f[30] = inf;
    f[40] = -inf;
    f[50] = std::nanf("");
    // The bad samples lie 10 apart and a call takes at most 7, so no call holds two of them and
    // the phase has to carry over from call to call.
    auto fm = sxtest::run_in_graph<sx_complex>(sx_make_frequency_modulator_fc(1.0), f, 7);
    EXPECT_EQ(f.size(), fm.size());
    // Index 15 comes after 1e30 at 10 but before -1e30 at 20 and the first infinity at 30, so the
    // phase is still finite here.
    EXPECT_LE(std::abs(std::abs(fm[15]) - 1.0f), 1e-5f); // still a unit phasor after 1e30

    std::vector<unsigned char> bits(200, 1);
    for (float k : {1e30f, inf, std::nanf("")}) {
        auto out = sxtest::run_in_graph<sx_complex>(sx_make_cpfsk_bc(k, 1, 4), bits, 0);
        EXPECT_EQ(800u, out.size()) << k;
    }
    auto big = sxtest::run_in_graph<sx_complex>(sx_make_cpfsk_bc(1e30f, 1, 4), bits, 0);
    EXPECT_LE(std::abs(std::abs(big[0]) - 1.0f), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Schedulers, ModulationGraph, ::testing::Values("TPB", "STS"));
