/*
 * Draws runs of samples from noise source blocks and checks their statistics, their exact values
 * against an sx_random of the same seed, and their response to amplitude, seed and unsupported
 * types. Most data takes one path: generate() calls work() directly and returns a vector.
 * check_distributions() then passes samples through files to an external script and reads the
 * statistics back, while correlation() compares two streams in memory. The last test instead runs
 * a source in a flowgraph with a second thread changing its amplitude.
 */
#include <sx_head.h>
#include <sx_noise_source.h>
#include <sx_random.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Makes one work() call with no inputs that writes straight into the returned vector. The buffer
// travels as void*, so T has to be the item type the block really writes. The block is shared, not
// copied: state changed by one call is still there for the next.
template <typename T>
std::vector<T> generate(const std::shared_ptr<sx_noise_source<T>>& block, int n)
{
    std::vector<T> out(n);
    std::vector<const void*> in;
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(block->work(n, in, outs), n);
    return out;
}

// Filled by position from the four doubles per sample that the oracle writes, so the field order
// must match the script's output order. ks is the test statistic and p its p-value.
struct sample_stats {
    double mean, var, ks, p;
};

struct sample {
    std::vector<float> x;
    std::string dist;
    double amp;
};

// Mean, variance and a Kolmogorov-Smirnov test against scipy's
// distribution for each sample, in one oracle run.
std::vector<sample_stats> check_distributions(const std::vector<sample>& samples,
                                              const std::string& tag)
{
    const std::string out = "noise_" + tag + ".stats";
    std::string args = out;
    std::vector<std::string> inputs;
    for (size_t i = 0; i < samples.size(); i++) {
        inputs.push_back("noise_" + tag + "_" + std::to_string(i) + ".f32");
        sxtest::write_vector(inputs.back(), samples[i].x);
        // Each sample adds three arguments: file, distribution name, amplitude. std::to_string
        // writes six decimals, so 0.5 is passed as 0.500000 and an amplitude below that resolution
        // would arrive as zero.
        args += " " + inputs.back() + " " + samples[i].dist + " " + std::to_string(samples[i].amp);
    }
    sxtest::run_oracle("noise_ks.py", args);
    std::vector<double> r = sxtest::read_vector<double>(out);
    for (const std::string& f : inputs)
        std::remove((sxtest::data_dir() + "/" + f).c_str());
    std::remove((sxtest::data_dir() + "/" + out).c_str());
    EXPECT_EQ(r.size(), 4 * samples.size());
    // EXPECT_EQ lets the function go on after a mismatch, so the resize keeps the indexing below
    // in range. Missing values become 0, and a p of 0 then fails the caller's check.
    r.resize(4 * samples.size());
    std::vector<sample_stats> stats;
    for (size_t i = 0; i < samples.size(); i++)
        stats.push_back({r[4 * i], r[4 * i + 1], r[4 * i + 2], r[4 * i + 3]});
    return stats;
}

// Correlation about zero: no mean is subtracted, which suits zero-mean noise. b must be at least
// as long as a. An all-zero input gives 0/0, a NaN, which fails the callers' EXPECT_LT.
double correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < a.size(); i++) {
        sab += double(a[i]) * b[i];
        saa += double(a[i]) * a[i];
        sbb += double(b[i]) * b[i];
    }
    return sab / std::sqrt(saa * sbb);
}

// Sets the statistical bounds as well as the run time: the limit 5 / sqrt(N) on a correlation is
// about 0.0158 here.
constexpr int N = 100000;

} // namespace

TEST(NoiseSource, NamesAndSignatures)
{
    EXPECT_EQ(sx_make_noise_source_s(SX_NOISE_UNIFORM, 1, 0)->name(), "noise_source_s");
    EXPECT_EQ(sx_make_noise_source_i(SX_NOISE_UNIFORM, 1, 0)->name(), "noise_source_i");
    EXPECT_EQ(sx_make_noise_source_f(SX_NOISE_UNIFORM, 1, 0)->name(), "noise_source_f");
    auto c = sx_make_noise_source_c(SX_NOISE_GAUSSIAN, 1, 0);
    EXPECT_EQ(c->name(), "noise_source_c");
    EXPECT_EQ(c->input_signature()->max_stream_count(), 0);
    EXPECT_EQ(c->output_signature()->sizeof_stream_item(0), 8);
    EXPECT_EQ(c->amplitude(), 1.0f);
}

TEST(NoiseSource, DistributionsMatchScipy)
{
    struct {
        sx_noise_type_t type;
        const char* dist;
        float amp;
        long seed;
    } cases[] = {
        {SX_NOISE_UNIFORM, "uniform", 2, 17},
        {SX_NOISE_GAUSSIAN, "gaussian", 3, -5},
        {SX_NOISE_LAPLACIAN, "laplacian", 3, 123456},
    };
    // Collects seven samples, three real ones and then the real and imaginary parts of two complex
    // ones, so that a single oracle run covers them.
    std::vector<sample> samples;
    for (const auto& c : cases)
        samples.push_back(
            {generate(sx_make_noise_source_f(c.type, c.amp, c.seed), N), c.dist, c.amp});
    // Both parts of complex Gaussian and uniform noise, which must not be
    // correlated with each other.
    for (sx_noise_type_t type : {SX_NOISE_GAUSSIAN, SX_NOISE_UNIFORM}) {
        const char* dist = type == SX_NOISE_GAUSSIAN ? "gaussian" : "uniform";
        std::vector<sx_complex> z = generate(sx_make_noise_source_c(type, 0.5f, 99), N);
        std::vector<float> re(N), im(N);
        for (int i = 0; i < N; i++) {
            re[i] = z[i].real();
            im[i] = z[i].imag();
        }
        EXPECT_LT(std::fabs(correlation(re, im)), 5 / std::sqrt(double(N))) << dist;
        samples.push_back({re, dist, 0.5});
        samples.push_back({im, dist, 0.5});
    }
    std::vector<sample_stats> stats = check_distributions(samples, "dist");
    for (size_t i = 0; i < samples.size(); i++) {
        SCOPED_TRACE(testing::Message() << "sample " << i << " " << samples[i].dist);
        const double a = samples[i].amp;
        // Uniform noise on (-a, a) has variance (2a)^2 / 12 = a^2 / 3, so 1.333 for a = 2. For
        // Gaussian and Laplacian noise the amplitude is the standard deviation, so a = 3 gives 9.
        const double var = samples[i].dist == "uniform" ? a * a / 3.0 : a * a;
        // The mean of N items has a standard error of sqrt(var / N). With var = 9 that is 0.0095,
        // and the limit is 0.047.
        EXPECT_NEAR(stats[i].mean, 0, 5 * std::sqrt(var / N));
        EXPECT_NEAR(stats[i].var, var, 0.03 * var);
        EXPECT_GT(stats[i].p, 1e-3) << "KS statistic " << stats[i].ks;
    }
}

TEST(NoiseSource, UniformStaysInsideTheAmplitude)
{
    for (float v : generate(sx_make_noise_source_f(SX_NOISE_UNIFORM, 2, 3), N)) {
        ASSERT_GE(v, -2.0f);
        // The range is half open: -2 may occur, 2 may not.
        ASSERT_LT(v, 2.0f);
    }
    // (-1, 1) truncates to 0.
    EXPECT_EQ(generate(sx_make_noise_source_i(SX_NOISE_UNIFORM, 1, 3), 1000),
              std::vector<int>(1000, 0));
}

TEST(NoiseSource, ZeroAmplitudeGivesZeros)
{
    for (sx_noise_type_t type :
         {SX_NOISE_UNIFORM, SX_NOISE_GAUSSIAN, SX_NOISE_LAPLACIAN, SX_NOISE_IMPULSE}) {
        for (float v : generate(sx_make_noise_source_f(type, 0, 1), 1000))
            ASSERT_EQ(v, 0.0f);
        for (short v : generate(sx_make_noise_source_s(type, 0, 1), 1000))
            ASSERT_EQ(v, 0);
    }
}

TEST(NoiseSource, ImpulsesAreRareAndLarge)
{
    std::vector<float> x = generate(sx_make_noise_source_f(SX_NOISE_IMPULSE, 1, 42), 1000000);
    int count = 0;
    for (float v : x) {
        if (v != 0.0f) {
            count++;
            // An item is either exactly zero or above 9, so a small value or a negative impulse
            // fails here.
            ASSERT_GT(v, 9.0f);
        }
    }
    // exp(-9 / sqrt 2) = 0.00172 per item; the bounds are about five sigma.
    EXPECT_GT(count, 1510);
    EXPECT_LT(count, 1930);
}

TEST(NoiseSource, EqualSeedsGiveEqualStreamsAndDistinctSeedsDoNot)
{
    EXPECT_EQ(generate(sx_make_noise_source_f(SX_NOISE_GAUSSIAN, 1, 7), 1000),
              generate(sx_make_noise_source_f(SX_NOISE_GAUSSIAN, 1, 7), 1000));
    // The amplitude is 1000 because at 1 most items would truncate to 0 and the comparison would
    // show little.
    EXPECT_EQ(generate(sx_make_noise_source_s(SX_NOISE_LAPLACIAN, 1000, 7), 1000),
              generate(sx_make_noise_source_s(SX_NOISE_LAPLACIAN, 1000, 7), 1000));
    EXPECT_EQ(generate(sx_make_noise_source_c(SX_NOISE_UNIFORM, 1, 7), 1000),
              generate(sx_make_noise_source_c(SX_NOISE_UNIFORM, 1, 7), 1000));

    // Streams of distinct seeds, small and large, are not correlated.
    const long seeds[] = {0, 1, 2, 3, 1000, 1001, 123456789};
    std::vector<std::vector<float>> streams;
    for (long s : seeds)
        streams.push_back(generate(sx_make_noise_source_f(SX_NOISE_GAUSSIAN, 1, s), N));
    for (size_t a = 0; a < streams.size(); a++)
        for (size_t b = a + 1; b < streams.size(); b++) {
            EXPECT_NE(streams[a], streams[b]) << seeds[a] << " " << seeds[b];
            // |r| of independent streams has a standard deviation of 1/sqrt(N).
            EXPECT_LT(std::fabs(correlation(streams[a], streams[b])), 5 / std::sqrt(double(N)))
                << seeds[a] << " " << seeds[b];
        }
}

TEST(NoiseSource, ComplexUniformDrawsTheRealPartFirst)
{
    std::vector<sx_complex> z = generate(sx_make_noise_source_c(SX_NOISE_UNIFORM, 1.5f, 11), 100);
    sx_random r(11);
    for (const sx_complex& v : z) {
        // Declarators are evaluated left to right, so u1 is surely the first draw. Two calls as
        // arguments of one function would have no fixed order.
        const double u1 = r.ran1(), u2 = r.ran1();
        // Maps a draw u to 2u - 1 and scales it, so 0.75 becomes 0.75. The sum is done in double
        // and narrowed once; float arithmetic could round differently and break the exact
        // comparison.
        EXPECT_EQ(v.real(), static_cast<float>(1.5 * (u1 + u1 - 1)));
        EXPECT_EQ(v.imag(), static_cast<float>(1.5 * (u2 + u2 - 1)));
    }
    std::vector<sx_complex> g = generate(sx_make_noise_source_c(SX_NOISE_GAUSSIAN, 2, 11), 100);
    sx_random q(11);
    for (const sx_complex& v : g) {
        const float g1 = q.gasdev(), g2 = q.gasdev();
        EXPECT_EQ(v, sx_complex(2 * g1, 2 * g2));
    }
}

TEST(NoiseSource, IntegerItemsSaturateOrWrap)
{
    // At this amplitude a draw would have to be smaller than about 0.00215 in magnitude to fit an
    // int, so the test relies on none of the 100 draws being that close to zero.
    std::vector<int> vi = generate(sx_make_noise_source_i(SX_NOISE_GAUSSIAN, 1e12f, 5), 100);
    std::vector<short> vs = generate(sx_make_noise_source_s(SX_NOISE_GAUSSIAN, 1e12f, 5), 100);
    sx_random r(5);
    for (int k = 0; k < 100; k++) {
        const float v = 1e12f * r.gasdev();
        const int want = v > 0 ? INT32_MAX : INT32_MIN;
        EXPECT_EQ(vi[k], want);
        // The short is the low 16 bits of the saturated int: INT32_MAX gives -1 and INT32_MIN
        // gives 0, not the limits of short.
        EXPECT_EQ(vs[k], static_cast<short>(want & 0xffff));
    }
}

TEST(NoiseSource, UnsupportedKindFailsAtWork)
{
    struct {
        bool complex_member;
        int kind;
    } cases[] = {{true, 202}, {true, 203}, {true, 204}, {false, 204}, {false, 199}};
    for (const auto& c : cases) {
        // Four complex items are also room enough for four floats, so one buffer serves both
        // members. The value 42 reveals any write made before the exception.
        std::vector<sx_complex> out(4, sx_complex(42, 42));
        std::vector<const void*> in;
        std::vector<void*> outs{out.data()};
        std::shared_ptr<sx_block> b;
        const auto kind = static_cast<sx_noise_type_t>(c.kind);
        if (c.complex_member)
            b = sx_make_noise_source_c(kind, 1, 1);
        else
            b = sx_make_noise_source_f(kind, 1, 1);
        auto* s = dynamic_cast<sx_sync_block*>(b.get());
        // The second attempt shows that the failure repeats and that the first one did not change
        // the block into accepting the type.
        for (int attempt = 0; attempt < 2; attempt++) {
            try {
                s->work(4, in, outs);
                ADD_FAILURE() << "no exception for " << c.kind;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "invalid type");
            }
        }
        EXPECT_EQ(out, std::vector<sx_complex>(4, sx_complex(42, 42)));
    }
}

TEST(NoiseSource, NewAmplitudeAppliesToTheNextItems)
{
    auto a = sx_make_noise_source_f(SX_NOISE_GAUSSIAN, 1, 8);
    auto b = sx_make_noise_source_f(SX_NOISE_GAUSSIAN, 1, 8);
    generate(a, 10);
    generate(b, 10);
    a->set_amplitude(0.5f);
    EXPECT_EQ(a->amplitude(), 0.5f);
    // b keeps amplitude 1 and has advanced by the same 10 items, so y is the unscaled reference
    // for x. Halving a float of normal size is exact, which permits the equality test.
    std::vector<float> x = generate(a, 100), y = generate(b, 100);
    for (int k = 0; k < 100; k++)
        EXPECT_EQ(x[k], 0.5f * y[k]);
}

// The amplitude changed from the application's thread while the graph runs.
TEST(NoiseSource, AmplitudeChangesWhileTheGraphRuns)
{
    auto tb = sx_make_top_block("top");
    auto src = sx_make_noise_source_c(SX_NOISE_GAUSSIAN, 1, 3);
    auto head = sx_make_head(sizeof(sx_complex), 100000);
    auto sink = sx_make_vector_sink_c(1);
    tb->connect(src, 0, head, 0);
    tb->connect(head, 0, sink, 0);
    std::atomic<bool> done(false);
    // The lambda holds references to locals, so the thread has to be joined before they go out of
    // scope. It toggles between 0 and 1 until done is set.
    std::thread setter([&] {
        for (int i = 0; !done.load(); i++)
            src->set_amplitude(i % 2 ? 1.0f : 0.0f);
    });
    tb->run(777);
    done = true;
    setter.join();
    // Only the item count is checked, as the amplitude each item gets depends on thread timing.
    EXPECT_EQ(sink->data().size(), 100000u);
}
