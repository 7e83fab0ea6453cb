/*
 * Runs float samples through the slicer in a small flow graph and compares the symbols 0 to 3 that
 * come out. One test checks against a Python model, the other against short sequences worked out
 * by hand.
 */
#include <pager_slicer_fb.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Builds a new graph and slicer for each call, so no average carries over from an earlier case.
// The source does not repeat, which lets run return once the input is used up.
std::vector<unsigned char> slice(float alpha, const std::vector<float>& in,
                                 int max_noutput = 100000)
{
    sx_top_block_sptr tb = sx_make_top_block("slicer");
    auto src = sx_make_vector_source_f(in, false, 1);
    auto slicer = pager_make_slicer_fb(alpha);
    auto sink = sx_make_vector_sink_b(1);
    tb->connect(src, 0, slicer, 0);
    tb->connect(slicer, 0, sink, 0);
    tb->run(max_noutput);
    return sink->data();
}

} // namespace

TEST(PagerSlicer, MatchesSinglePoleAverageAndThresholds)
{
    for (const char* alpha : {"0.01", "0.3"}) {
        SCOPED_TRACE(alpha);
        // The same decimal text goes to the script and, through stof, to the slicer, so the two
        // cannot drift apart.
        sxtest::run_oracle("slicer.py", alpha);
        std::vector<float> in = sxtest::read_vector<float>("slicer_in.f32");
        std::vector<unsigned char> want = sxtest::read_vector<unsigned char>("slicer_out.u8");
        EXPECT_EQ(want, slice(std::stof(alpha), in, 7));
    }
}

TEST(PagerSlicer, EdgeCasesOfAlpha)
{
    struct Case {
        float alpha;
        std::vector<float> in;
        std::vector<unsigned char> want;
    } cases[] = {
        // No average: the fixed quantisation, boundaries to the inner levels.
        {0.0f, {2.5f, 1.0f, 0.0f, -1.0f, -2.5f, 2.0f, -2.0f, NAN}, {3, 2, 1, 1, 0, 2, 1, 1}},
        // The average is the sample: always 1.
        {1.0f, {5.0f, -7.0f, 0.5f, 100.0f}, {1, 1, 1, 1}},
        // Averages 2.5, 3.75, 4.375: deviations 2.5, 1.25, 0.625.
        {0.5f, {5.0f, 5.0f, 5.0f}, {3, 2, 2}},
    };
    // With alpha 0 the expected symbols fix the bounds: 3 above 2, 2 above 0 up to 2, 1 from -2 to
    // 0, and 0 below -2. NaN gives 1 and stands last, since an average that had taken it in would
    // stay NaN.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        EXPECT_EQ(c.want, slice(c.alpha, c.in));
    }
}
