/*
 * Runs FFT blocks in flow graphs, from a vector source to a vector sink, and compares the
 * collected output with reference values. Each test first has the oracle script produce inputs,
 * windows and expected outputs, then reads them back by tag, builds the graph and runs it. The
 * suite is instantiated for two scheduler names, handed over in an environment variable that is
 * set before each test body and removed after it.
 */
#include <sx_fft_vcc.h>
#include <sx_fft_vfc.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

typedef std::complex<double> cd;

// FFT blocks in running graphs, each scheduler in its own test process.
class FftGraph : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// The bound grows with the logarithm of the size and with the largest expected magnitude. The
// added ones keep it above zero when all expected values are zero. For n = 16 and a peak of 9 it
// is 1e-5 * 4.09 * 10, about 4.1e-4.
double tolerance(int n, const std::vector<cd>& want)
{
    double m = 0;
    for (const cd& v : want)
        m = std::max(m, std::abs(v));
    return 1e-5 * std::log2(n + 1.0) * (m + 1.0);
}

} // namespace

TEST_P(FftGraph, ComplexVectorsWithWindowAndShiftMatchNumpy)
{
    // The odd size matters for the shift: 27 does not split into equal halves, so rotating the
    // wrong way would show.
    struct Case {
        int n;
        bool forward, shift, windowed;
    } cases[] = { { 16, true, true, true }, { 27, false, true, false }, { 8, true, false, true } };
    const int nvec = 40;
    // The scheduler name is part of the prefix, so the two instantiations use different tags.
    std::string args = std::string("fft_graph_vcc_") + GetParam();
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        const Case& c = cases[k];
        // The first request reads vcc:16:40:1:1:1:100. Its position in the argument list is the
        // number by which its results are read back.
        args += " vcc:" + std::to_string(c.n) + ":" + std::to_string(nvec) + ":" +
                (c.forward ? "1" : "0") + ":" + (c.shift ? "1" : "0") + ":" + (c.windowed ? "1" : "0") +
                ":" + std::to_string(100 + k);
    }
    sxtest::run_oracle("fft.py", args);

    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        const Case& c = cases[k];
        SCOPED_TRACE("case " + std::to_string(k));
        const std::string tag = std::string("fft_graph_vcc_") + GetParam() + "." + std::to_string(k);
        std::vector<sx_complex> in = sxtest::read_vector<sx_complex>(tag + ".in");
        std::vector<float> win = sxtest::read_vector<float>(tag + ".win");
        std::vector<cd> want = sxtest::read_vector<cd>(tag + ".out");
        // The window is read in each case, but an empty one is what tells the block to apply none.
        if (!c.windowed)
            win.clear();

        sx_top_block_sptr tb = sx_make_top_block("fft_graph");
        auto src = sx_make_vector_source_c(in, false, c.n);
        auto fft = sx_make_fft_vcc(c.n, c.forward, win, c.shift, 1);
        auto sink = sx_make_vector_sink_c(c.n);
        tb->connect(src, 0, fft, 0);
        tb->connect(fft, 0, sink, 0);
        tb->run(7); // small calls: the result must not depend on how they are split

        std::vector<sx_complex> out = sink->data();
        // The sizes must agree before the loop indexes want by positions in out.
        ASSERT_EQ(want.size(), out.size());
        double tol = tolerance(c.n, want);
        for (size_t i = 0; i < out.size(); i++)
            ASSERT_LE(std::abs(cd(out[i]) - want[i]), tol) << "item " << i;
    }
}

TEST_P(FftGraph, RealVectorsMatchNumpy)
{
    const int n = 32, nvec = 25;
    std::string prefix = std::string("fft_graph_vfc_") + GetParam();
    sxtest::run_oracle("fft.py", prefix + " vfc:" + std::to_string(n) + ":" + std::to_string(nvec) + ":1:7");
    std::vector<float> in = sxtest::read_vector<float>(prefix + ".0.in");
    std::vector<float> win = sxtest::read_vector<float>(prefix + ".0.win");
    std::vector<cd> want = sxtest::read_vector<cd>(prefix + ".0.out");

    sx_top_block_sptr tb = sx_make_top_block("fft_graph");
    auto src = sx_make_vector_source_f(in, false, n);
    auto fft = sx_make_fft_vfc(n, true, win, 1);
    // The source delivers n floats per item and the block n complex values, hence a complex sink
    // of the same vector length.
    auto sink = sx_make_vector_sink_c(n);
    tb->connect(src, 0, fft, 0);
    tb->connect(fft, 0, sink, 0);
    tb->run();

    std::vector<sx_complex> out = sink->data();
    ASSERT_EQ(want.size(), out.size());
    double tol = tolerance(n, want);
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_LE(std::abs(cd(out[i]) - want[i]), tol) << "item " << i;
}

INSTANTIATE_TEST_SUITE_P(Schedulers, FftGraph, ::testing::Values("TPB", "STS"));
