/*
 * Tests FFT-based filtering at three levels: the engine, the block around it and whole graphs.
 * Expected values come from a direct convolution in double, from an oracle or from small cases
 * worked by hand. The transform size F and the block length L follow from the tap count, and calls
 * are sized in whole blocks because the engine carries a tail from one block to the next. At block
 * level, set_taps leaves the new taps for the next work call, which returns nothing and installs
 * them; the filter then starts again from zero.
 */
#include "block_harness.h"

#include <sx_fft_filter.h>
#include <sx_head.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>
#include <sxi_fft_filter.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

typedef std::complex<double> cd;

// Maps an item type to its double counterpart, in which expected values are computed. It is
// defined for float and sx_complex alone, so another item type does not compile.
template <class T> struct wide;
template <> struct wide<float> {
    typedef double type;
};
template <> struct wide<sx_complex> {
    typedef cd type;
};

// Direct convolution with zeros before the first item, decimated.
template <class T>
std::vector<typename wide<T>::type> convolve(const std::vector<T>& taps, const std::vector<T>& x,
                                             int decimation, size_t nout)
{
    typedef typename wide<T>::type W;
    std::vector<W> y(nout);
    for (size_t k = 0; k < nout; k++) {
        W s = 0;
        // Output k belongs to input position k * decimation. The bound m <= n stops the sum at the
        // first item, which is how earlier items count as zero. With 4 taps and decimation 3,
        // output 0 is taps[0] * x[0] and output 1 sums x[3] down to x[0].
        const long n = static_cast<long>(k) * decimation;
        for (long m = 0; m < static_cast<long>(taps.size()) && m <= n; m++)
            s += W(taps[m]) * W(x[n - m]);
        y[k] = s;
    }
    return y;
}

// The largest difference over the items of got. want must be at least as long, and its surplus is
// ignored, so callers check the length separately.
template <class T, class W> double max_error(const std::vector<T>& got, const std::vector<W>& want)
{
    double e = 0;
    for (size_t i = 0; i < got.size(); i++)
        e = std::max(e, std::abs(W(got[i]) - want[i]));
    return e;
}

// The scale for relative tolerances: callers allow 1e-5 of the largest expected value, since FFT
// rounding spreads the error of large values over a whole block.
template <class W> double max_magnitude(const std::vector<W>& v)
{
    double m = 0;
    for (const W& w : v)
        m = std::max(m, std::abs(w));
    return m;
}

// As taps or input, the values all differ, so an output that is shifted or taken in the wrong
// order shows.
std::vector<float> ramp(int n, float start = 1)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; i++)
        v[i] = start + i;
    return v;
}

// Calls work directly on x, expecting `expect` outputs.
template <class B, class T> std::vector<T> direct_work(B& b, const std::vector<T>& x, int n)
{
    std::vector<T> out(n + 16, T(-99));
    std::vector<const void*> in(1, x.data());
    std::vector<void*> o(1, out.data());
    int r = b.work(n, in, o);
    // The returned length is work's result, so an empty vector stands for a result of zero or
    // below.
    out.resize(r < 0 ? 0 : r);
    return out;
}

} // namespace

TEST(FftFilterEngine, SizesFollowTheTapCount)
{
    const struct {
        // F is twice the smallest power of two that is not below the tap count, and L = F - ntaps
        // + 1. For 33 taps that power is 64, so F = 128 and L = 96; for 32 taps F = 64 and L = 33.
        int ntaps, fftsize, nsamples;
    } cases[] = {{1, 2, 2},       {2, 4, 3},          {3, 8, 6},          {4, 8, 5},
                 {5, 16, 12},     {32, 64, 33},       {33, 128, 96},      {64, 128, 65},
                 {100, 256, 157}, {1000, 2048, 1049}, {1024, 2048, 1025}, {1025, 4096, 3072}};
    for (const auto& c : cases) {
        sxi_fft_filter_fff_generic e(1, std::vector<float>(c.ntaps, 0.5f), 1);
        EXPECT_EQ(c.fftsize, e.fftsize()) << c.ntaps;
        EXPECT_EQ(c.nsamples, e.samples_per_block()) << c.ntaps;
        // set_taps returns the new samples per block, which the caller needs for sizing its next
        // calls.
        EXPECT_EQ(c.nsamples, e.set_taps(std::vector<float>(c.ntaps, 1.0f))) << c.ntaps;
    }
}

TEST(FftFilterEngine, SetTapsKeepsOrReplansTheTransformAndClearsTheTail)
{
    sxi_fft_filter_ccc_generic e(1, std::vector<sx_complex>(100, sx_complex(1, 0)), 1);
    EXPECT_EQ(256, e.fftsize());
    // 120 taps still fit F = 256, so only the block length changes: 256 - 120 + 1 = 137.
    EXPECT_EQ(137, e.set_taps(std::vector<sx_complex>(120, sx_complex(1, 0))));
    EXPECT_EQ(256, e.fftsize());

    sxi_fft_filter_fff_generic f(1, std::vector<float>(64, 1.0f), 1);
    EXPECT_EQ(128, f.fftsize());
    // 64 taps give L = 65, so this is four whole blocks, after which the engine holds a nonzero
    // tail.
    std::vector<float> ones(65 * 4, 1.0f), out(65 * 4);
    f.filter(65 * 4, ones.data(), out.data());
    // 65 taps: F = 256, L = 192; the taps are 1, 2, ..., 65.
    std::vector<float> taps = ramp(65);
    EXPECT_EQ(192, f.set_taps(taps));
    EXPECT_EQ(256, f.fftsize());
    // An impulse after the change gives the taps alone: nothing of the
    // earlier input is carried over.
    std::vector<float> impulse(192, 0.0f), y(192);
    impulse[0] = 1;
    f.filter(192, impulse.data(), y.data());
    for (int i = 0; i < 192; i++)
        ASSERT_NEAR(i < 65 ? taps[i] : 0.0f, y[i], 1e-4) << i;
    // The same taps again clear the tail once more.
    f.filter(192, ones.data(), y.data());
    f.set_taps(taps);
    // A tail left over from the ones would add 2 + 3 + ... + 65 = 2144 to the first output.
    f.filter(192, impulse.data(), y.data());
    for (int i = 0; i < 192; i++)
        ASSERT_NEAR(i < 65 ? taps[i] : 0.0f, y[i], 1e-4) << i;
}

TEST(FftFilterEngine, DecimationContinuesAcrossBlocksAndCalls)
{
    // 4 taps: L = 5; with D = 3 a call of 5 outputs reads three blocks and
    // hands out 2, 2 and 1 of their positions.
    std::vector<float> taps = {1, -2, 3, 0.5f};
    std::vector<float> x = ramp(60, -7);
    sxi_fft_filter_fff_generic e(3, taps, 1);
    ASSERT_EQ(5, e.samples_per_block());
    std::vector<float> y(20);
    // A call of 5 outputs reads 15 items, which is three whole blocks, so the next call starts at
    // the first position of a block again. The tail is still carried over, as the comparison with
    // one unbroken convolution requires.
    for (int call = 0; call < 4; call++)
        EXPECT_EQ(5, e.filter(5, x.data() + 15 * call, y.data() + 5 * call));
    std::vector<double> want = convolve(taps, x, 3, 20);
    for (int i = 0; i < 20; i++)
        ASSERT_NEAR(want[i], y[i], 1e-3) << i;
    // The simplest cases: one tap scales, two taps sum neighbours.
    sxi_fft_filter_fff_generic half(1, {0.5f}, 1);
    sxi_fft_filter_fff_generic pair(1, {1.0f, 1.0f}, 1);
    std::vector<float> a(6), b(6);
    half.filter(6, x.data(), a.data());
    pair.filter(6, x.data(), b.data());
    // Two taps give L = 3, so the sum at i = 3 needs x[2] from the block before.
    for (int i = 0; i < 6; i++) {
        EXPECT_NEAR(0.5 * x[i], a[i], 1e-5);
        EXPECT_NEAR(x[i] + (i > 0 ? x[i - 1] : 0), b[i], 1e-5);
    }
}

TEST(FftFilterEngine, RefusesEmptyTapsAndThreadCountsBelowOne)
{
    EXPECT_EQ("sxi_fftw: invalid fft_size",
              sxtest::refusal<std::out_of_range>([] { sxi_fft_filter_ccc_generic e(1, {}, 1); }));
    sxi_fft_filter_fff_generic e(1, {1, 2, 3}, 2);
    EXPECT_EQ("sxi_fftw: invalid fft_size",
              sxtest::refusal<std::out_of_range>([&] { e.set_taps({}); }));
    // The refused call must leave the engine as it was: 3 taps and F = 8.
    EXPECT_EQ(3, e.ntaps());
    EXPECT_EQ(8, e.fftsize());
    EXPECT_EQ("sxi_fftw: invalid number of threads",
              sxtest::refusal<std::out_of_range>([&] { e.set_nthreads(0); }));
    EXPECT_EQ(2, e.nthreads());
    e.set_nthreads(3);
    EXPECT_EQ(3, e.nthreads());
}

namespace {

// Runs the engine on a list of tap counts and decimations and compares it with the oracle's output
// for the same taps and input.
template <class T> void check_against_lfilter(const char* kind)
{
    // Each entry is a tap count and a decimation. The same text goes to the oracle and is parsed
    // below, so entry k matches the files numbered k.
    const std::string cases = "1:1,2:1,3:2,7:3,64:1,65:2,100:1,257:4,1000:1,1500:3,2000:2";
    const int nsamples = 12000;
    const std::string prefix = std::string("fft_filter_") + kind;
    sxtest::run_oracle("fft_filter.py", std::string(kind) + " " + prefix + " 7 " + cases + " " +
                                            std::to_string(nsamples));
    int k = 0;
    // After the last entry pos is one past the end of the text, which ends the loop.
    for (size_t pos = 0; pos <= cases.size(); k++) {
        size_t end = cases.find(',', pos);
        if (end == std::string::npos)
            end = cases.size();
        const std::string c = cases.substr(pos, end - pos);
        pos = end + 1;
        const int ntaps = std::stoi(c.substr(0, c.find(':')));
        const int d = std::stoi(c.substr(c.find(':') + 1));
        SCOPED_TRACE(c);
        const std::string base = prefix + "." + std::to_string(k);
        std::vector<T> taps = sxtest::read_vector<T>(base + ".taps");
        std::vector<T> x = sxtest::read_vector<T>(base + ".x");
        std::vector<typename wide<T>::type> want =
            sxtest::read_vector<typename wide<T>::type>(base + ".y");
        sxi_fft_filter_generic<T> e(d, taps, 1);
        ASSERT_EQ(ntaps, e.ntaps());
        // Calls of whole blocks: n * D a multiple of L.
        const int L = e.samples_per_block();
        std::vector<T> y;
        size_t used = 0;
        // Each call asks for L outputs and so reads L * D items, D whole blocks. With 2000 taps, L
        // is 4096 - 2000 + 1 = 2097 and D is 2, so a call reads 4194 of the 12000 items; two calls
        // fit and the rest is left unread.
        while (used + static_cast<size_t>(L) * d <= x.size()) {
            std::vector<T> part(L);
            e.filter(L, x.data() + used, part.data());
            y.insert(y.end(), part.begin(), part.end());
            used += static_cast<size_t>(L) * d;
        }
        // Without an output the comparison below would pass on nothing.
        ASSERT_GT(y.size(), 0u);
        ASSERT_LE(y.size(), want.size());
        // The oracle filters the whole input, so its output is cut to the part the engine
        // produced.
        want.resize(y.size());
        EXPECT_LE(max_error(y, want), 1e-5 * max_magnitude(want));
    }
}

} // namespace

TEST(FftFilterEngine, ComplexEngineMatchesLfilter)
{
    check_against_lfilter<sx_complex>("ccc");
}

TEST(FftFilterEngine, FloatEngineMatchesLfilter)
{
    check_against_lfilter<float>("fff");
}

TEST(FftFilter, BlocksStartWithTheConstructorsTapsAndBlockLength)
{
    auto c = sx_make_fft_filter_ccc(1, std::vector<sx_complex>(100, sx_complex(0, 1)), 1);
    EXPECT_EQ("fft_filter_ccc", c->name());
    // 100 taps give F = 256 and L = 157, and the block works in multiples of that.
    EXPECT_EQ(157, c->output_multiple());
    EXPECT_EQ(std::vector<sx_complex>(100, sx_complex(0, 1)), c->taps());
    // A history of 1 asks for no earlier items: the engine keeps what it needs from them in its
    // tail.
    EXPECT_EQ(1u, c->history());

    auto f = sx_make_fft_filter_fff(2, ramp(100), 1);
    EXPECT_EQ("fft_filter_fff", f->name());
    EXPECT_EQ(157, f->output_multiple());
    EXPECT_DOUBLE_EQ(0.5, f->relative_rate());
    std::vector<int> need(1);
    f->forecast(157, need);
    // One block of 157 outputs at decimation 2 takes 314 items.
    EXPECT_EQ(314, need[0]);

    auto one = sx_make_fft_filter_fff(1, {1.0f}, 1);
    // A single tap gives F = 2 and L = 2, so the call of 20 below is ten whole blocks.
    EXPECT_EQ(2, one->output_multiple());
    std::vector<float> x = ramp(20, -3);
    std::vector<float> y = direct_work(*one, x, 20);
    ASSERT_EQ(20u, y.size());
    for (int i = 0; i < 20; i++)
        EXPECT_NEAR(x[i], y[i], 1e-5);
}

TEST(FftFilter, NewTapsTakeOneEmptyCallAndRestartFromZero)
{
    std::vector<float> t64 = ramp(64), t65 = ramp(65, 0.25f), other = ramp(64, 9);
    auto f = sx_make_fft_filter_fff(1, t64, 1);
    std::vector<float> x(4000);
    for (size_t i = 0; i < x.size(); i++)
        x[i] = std::sin(0.01f * i) + (i % 7 == 0 ? 1.0f : 0.0f);
    ASSERT_EQ(65, f->output_multiple());
    // Two blocks of 65 leave a tail behind, which the tap change below must discard.
    direct_work(*f, x, 130);

    // The taps set first are replaced before a work call picks them up, and taps() already gives
    // the later ones.
    f->set_taps(other);
    f->set_taps(t65);
    EXPECT_EQ(t65, f->taps());
    // One zero-result call installs the last taps only.
    EXPECT_EQ(0u, direct_work(*f, x, 130).size());
    EXPECT_EQ(192, f->output_multiple());
    std::vector<float> y = direct_work(*f, x, 384);
    ASSERT_EQ(384u, y.size());
    // The expected output starts with zeros before x[0], so nothing of the 130 items filtered
    // earlier may remain. x is passed from its beginning again for the same reason.
    std::vector<double> want = convolve(t65, x, 1, 384);
    EXPECT_LE(max_error(y, want), 1e-5 * max_magnitude(want));

    // The same taps again: one zero call, then the start-up transient.
    f->set_taps(t65);
    EXPECT_EQ(0u, direct_work(*f, x, 192).size());
    y = direct_work(*f, x, 192);
    ASSERT_EQ(192u, y.size());
    want.resize(192);
    EXPECT_LE(max_error(y, want), 1e-5 * max_magnitude(want));
}

TEST(FftFilter, CountsThatAreNotWholeBlocksFilterTheWholeBlocksBelowThem)
{
    std::vector<float> taps = ramp(100);
    auto f = sx_make_fft_filter_fff(2, taps, 1);
    std::vector<float> x(1000, 0.5f);
    std::vector<float> out(200 + 16, -99.0f);
    std::vector<const void*> in(1, x.data());
    std::vector<void*> o(1, out.data());
    // 100 taps give L = 157: a call of 200 has room for one whole block, and the item after it
    // keeps its fill. A call of 156 is one short of a block and gives 0.
    EXPECT_EQ(157, f->work(200, in, o));
    EXPECT_EQ(-99.0f, out[157]);
    EXPECT_EQ(0, f->work(156, in, o));
}

TEST(FftFilter, RefusalsHappenAtTheCallAndChangeNothing)
{
    EXPECT_EQ("sxi_fftw: invalid fft_size",
              sxtest::refusal<std::out_of_range>([] { sx_make_fft_filter_ccc(1, {}, 1); }));
    // A decimation below one throws std::invalid_argument, a different type from the
    // std::out_of_range for empty taps and thread counts.
    EXPECT_THROW(sx_make_fft_filter_fff(0, {1}, 1), std::invalid_argument);
    EXPECT_THROW(sx_make_fft_filter_fff(-2, {1}, 1), std::invalid_argument);
    auto f = sx_make_fft_filter_fff(1, {1, 2}, 1);
    EXPECT_EQ("sxi_fftw: invalid fft_size",
              sxtest::refusal<std::out_of_range>([&] { f->set_taps({}); }));
    EXPECT_EQ(std::vector<float>({1, 2}), f->taps());
    // Nothing is pending: the next call filters.
    std::vector<float> x = ramp(6);
    // Two taps give L = 3, so 6 items are two whole blocks. A pending change would have made this
    // call return nothing.
    EXPECT_EQ(6u, direct_work(*f, x, 6).size());
    EXPECT_EQ("sxi_fftw: invalid number of threads",
              sxtest::refusal<std::out_of_range>([&] { f->set_nthreads(0); }));
    EXPECT_EQ(1, f->nthreads());
    f->set_nthreads(2);
    EXPECT_EQ(2, f->nthreads());
}

namespace {

template <class T, class Src, class Sink>
std::vector<T> run_filter_graph(Src make_src, Sink make_sink, int decimation,
                                const std::vector<T>& taps, const std::vector<T>& x, int cap)
{
    sx_top_block_sptr tb = sx_make_top_block("fft_filter_graph");
    auto src = make_src(x, false, 1);
    auto sink = make_sink(1);
    // The branch not taken is discarded at compile time; it would not compile, as its factory
    // takes taps of the other item type.
    if constexpr (std::is_same<T, float>::value) {
        auto f = sx_make_fft_filter_fff(decimation, taps, 1);
        tb->connect(src, 0, f, 0);
        tb->connect(f, 0, sink, 0);
    } else {
        auto f = sx_make_fft_filter_ccc(decimation, taps, 1);
        tb->connect(src, 0, f, 0);
        tb->connect(f, 0, sink, 0);
    }
    tb->run(cap);
    return sink->data();
}

class FftFilterGraph : public sxtest::SchedulerTest {};

} // namespace

TEST_P(FftFilterGraph, OutputDoesNotDependOnCallSizes)
{
    std::vector<sx_complex> ctaps = sxtest::noise<sx_complex>(100, 3),
                            cx = sxtest::noise<sx_complex>(5000, 4);
    std::vector<float> ftaps = sxtest::noise<float>(33, 5), fx = sxtest::noise<float>(5000, 6);
    // The expected streams cover the whole input and are longer than what the graph gives, as
    // max_error needs.
    std::vector<cd> cwant = convolve(ctaps, cx, 2, 5000 / 2);
    std::vector<double> fwant = convolve(ftaps, fx, 3, 5000 / 3);
    for (int cap : sxtest::k_call_caps) {
        SCOPED_TRACE(cap);
        std::vector<sx_complex> cy = run_filter_graph<sx_complex>(
            sx_make_vector_source_c, sx_make_vector_sink_c, 2, ctaps, cx, cap);
        // Whole blocks only: what is left of the stream below one block stays.
        EXPECT_EQ((5000 / 314) * 157u, cy.size());
        EXPECT_LE(max_error(cy, cwant), 1e-5 * max_magnitude(cwant));
        std::vector<float> fy = run_filter_graph<float>(sx_make_vector_source_f,
                                                        sx_make_vector_sink_f, 3, ftaps, fx, cap);
        // 33 taps give L = 96, and at decimation 3 a block of outputs takes 288 items: 17 fit,
        // which makes 1632 outputs.
        EXPECT_EQ((5000 / (96 * 3)) * 96u, fy.size());
        EXPECT_LE(max_error(fy, fwant), 1e-5 * max_magnitude(fwant));
    }
}

// Changes taps and thread count from a second thread while the graph filters. Which taps an output
// meets depends on timing, so only the number of outputs is checked.
TEST_P(FftFilterGraph, TapsChangeWhileTheGraphRuns)
{
    sx_top_block_sptr tb = sx_make_top_block("fft_filter_live");
    auto src = sx_make_vector_source_c(sxtest::noise<sx_complex>(4096, 8), true, 1);
    auto f = sx_make_fft_filter_ccc(1, sxtest::noise<sx_complex>(64, 9), 1);
    // The source repeats without end, so the head's limit of 200000 items is what lets the graph
    // finish.
    auto head = sx_make_head(sizeof(sx_complex), 200000);
    auto sink = sx_make_vector_sink_c(1);
    tb->connect(src, 0, f, 0);
    tb->connect(f, 0, head, 0);
    tb->connect(head, 0, sink, 0);
    tb->start();
    std::atomic<bool> done(false);
    std::thread setter([&] {
        for (int i = 0; !done.load(); i++) {
            // 64 taps give L = 65 and 200 taps give F = 512 and L = 313, so the transform size and
            // the output multiple keep changing under the running graph.
            f->set_taps(sxtest::noise<sx_complex>(i % 2 ? 64 : 200, i));
            f->taps();
            f->set_nthreads(1 + i % 2);
            f->nthreads();
            // The pause leaves the graph time to filter between changes, each of which costs it an
            // empty call.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    tb->wait();
    // done must be set before join: the setter loops until it sees the flag, so the other order
    // would wait forever.
    done = true;
    setter.join();
    EXPECT_EQ(200000u, sink->data().size());
}

INSTANTIATE_TEST_SUITE_P(Schedulers, FftFilterGraph, ::testing::Values("TPB", "STS"));
