/*
 * Tests the fractional interpolator blocks for float and complex items, first by calling
 * general_work directly and then inside running graphs. For the direct calls, attach_detail gives
 * a block the reader that counts its consumption, and run makes one call on a slice of input,
 * appends the outputs and returns the number of items consumed. A caller that goes on with the
 * same block must pass the sum of those numbers as the next offset. Output o lies at input
 * position 3 + phase + o * ratio, which most expected values build on. The graph tests compare
 * their streams with one long direct call.
 */
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_fractional_interpolator.h>
#include <sx_random.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Gives a block a detail with one input reader and one output buffer, so
// that its general_work can be called directly and its consumption read
// back through nitems_read.
void attach_detail(const sx_block_sptr& block, size_t item_size)
{
    // The buffers only let the block keep its counts: run hands general_work its own vectors, so
    // no sample passes through them. The input buffer has no block writing to it, hence the empty
    // pointer.
    sx_buffer_sptr in = sx_make_buffer(65536, item_size, sx_block_sptr());
    sx_buffer_sptr out = sx_make_buffer(65536, item_size, block);
    sx_block_detail_sptr d = sx_make_block_detail(1, 1);
    d->set_input(0, sx_buffer_add_reader(in, 0, block));
    d->set_output(0, out);
    block->set_detail(d);
}

// One general_work call on in[offset...]; returns the items consumed.
template <class T>
int run(sx_fractional_interpolator<T>& b, const std::vector<T>& in, size_t offset,
        std::vector<T>& out, int n)
{
    // nitems_read counts over the block's whole life, so the consumption of one call is the
    // difference around it.
    uint64_t before = b.nitems_read(0);
    std::vector<int> nin(1, static_cast<int>(in.size() - offset));
    std::vector<const void*> ip(1, in.data() + offset);
    size_t start = out.size();
    // Must come before out.data() is taken, because growing the vector may move its storage.
    // Results of earlier calls stay in front, so successive calls build one stream.
    out.resize(start + n);
    std::vector<void*> op(1, out.data() + start);
    // Each caller supplies enough input for n outputs, so a shorter return counts as a failure.
    EXPECT_EQ(b.general_work(n, nin, ip, op), n);
    return static_cast<int>(b.nitems_read(0) - before);
}

// Not a rising sequence in spite of its name, but random values. The generator is built anew with
// the same seed on each call, so the same length gives the same data.
std::vector<float> ramp(int n)
{
    std::vector<float> v(n);
    sx_random r(99);
    for (float& x : v)
        x = r.gasdev();
    return v;
}

// The refusal text of both item types, or a note when they differ.
std::string refusal(float phase_shift, float ratio)
{
    // Both texts start empty and are filled only by a refusal, so an empty result means that both
    // item types accepted the arguments.
    std::string texts[2];
    try {
        sx_make_fractional_interpolator_cc(phase_shift, ratio);
    } catch (const std::out_of_range& e) {
        texts[0] = e.what();
    }
    try {
        sx_make_fractional_interpolator_ff(phase_shift, ratio);
    } catch (const std::out_of_range& e) {
        texts[1] = e.what();
    }
    return texts[0] == texts[1] ? texts[0] : texts[0] + " | ff: " + texts[1];
}

} // namespace

TEST(FractionalInterpolator, NamesSignaturesAndRate)
{
    sx_fractional_interpolator_cc_sptr c = sx_make_fractional_interpolator_cc(0, 2);
    sx_fractional_interpolator_ff_sptr f = sx_make_fractional_interpolator_ff(0, 0.5);
    EXPECT_EQ(c->name(), "fractional_interpolator_cc");
    EXPECT_EQ(f->name(), "fractional_interpolator_ff");
    EXPECT_EQ(c->input_signature()->sizeof_stream_item(0), 8);
    EXPECT_EQ(f->output_signature()->sizeof_stream_item(0), 4);
    EXPECT_EQ(c->input_signature()->max_stream_count(), 1);
    // The rate is outputs per input, the inverse of the ratio: 2 gives 0.5 and 0.5 gives 2.
    EXPECT_EQ(c->relative_rate(), 0.5);
    EXPECT_EQ(f->relative_rate(), 2.0);
}

TEST(FractionalInterpolator, RefusesBadRatioFirstThenBadPhase)
{
    const std::string ratio = "interpolation ratio must be > 0";
    const std::string phase = "phase shift ratio must be > 0 and < 1";
    EXPECT_EQ(refusal(0, 0), ratio);
    EXPECT_EQ(refusal(0, -1), ratio);
    // Both arguments are bad here, and the text shows that the ratio is checked first.
    EXPECT_EQ(refusal(1.5f, 0), ratio);
    // NaN is unordered, so it must be refused by a test that asks for a ratio above zero; a test
    // for a ratio at or below zero would let it through.
    EXPECT_EQ(refusal(0, std::nanf("")), ratio);
    EXPECT_EQ(refusal(0, -INFINITY), ratio);
    EXPECT_EQ(refusal(0, INFINITY), "interpolation ratio must be finite");
    EXPECT_EQ(refusal(1.5f, INFINITY), "interpolation ratio must be finite");
    EXPECT_EQ(refusal(-0.1f, 1), phase);
    EXPECT_EQ(refusal(1.5f, 1), phase);
    EXPECT_EQ(refusal(std::nanf(""), 1), phase);
    // Both end values of the phase, 0 and 1, are accepted.
    EXPECT_EQ(refusal(0, 1), "");
    EXPECT_EQ(refusal(1, 1), "");
}

TEST(FractionalInterpolator, NewRatioAppliesFromTheNextCall)
{
    auto b = sx_make_fractional_interpolator_ff(0, 1);
    attach_detail(b, sizeof(float));
    std::vector<float> in = ramp(300), out;
    EXPECT_EQ(run(*b, in, 0, out, 10), 10);
    b->set_interp_ratio(2);
    EXPECT_EQ(b->interp_ratio(), 2.0f);
    EXPECT_EQ(b->relative_rate(), 1.0);
    // Starts at item 10, where the first call stopped, and at ratio 2 ten outputs consume 20
    // items. Output 10 is in[13], the same three-item lead as before the change.
    EXPECT_EQ(run(*b, in, 10, out, 10), 20);
    for (int o = 0; o < 10; o++)
        EXPECT_EQ(out[10 + o], in[10 + 3 + 2 * o]) << o;
    std::vector<int> need(1);
    b->forecast(10, need);
    // 10 outputs at the new ratio 2, plus a window of 8 items: 10 * 2 + 8 = 28.
    EXPECT_EQ(need[0], 28);
    // A refused ratio must leave the old one in force, which is checked after the loop.
    for (float bad : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
        try {
            b->set_interp_ratio(bad);
            ADD_FAILURE() << bad;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), bad == INFINITY ? "interpolation ratio must be finite"
                                                   : "interpolation ratio must be > 0");
        }
    }
    EXPECT_EQ(b->interp_ratio(), 2.0f);
}

TEST(FractionalInterpolator, ForecastAsksForTheLastWindow)
{
    std::vector<int> need(1);
    sx_make_fractional_interpolator_ff(0, 1.25f)->forecast(100, need);
    // 100 * 1.25 + 8 = 133 input items.
    EXPECT_EQ(need[0], 133);
    sx_make_fractional_interpolator_ff(0, 1)->forecast(100, need);
    EXPECT_EQ(need[0], 108);
    sx_make_fractional_interpolator_ff(0, 1e30f)->forecast(100, need);
    // The product is far beyond the range of int, so the forecast has to stop at INT_MAX and not
    // overflow in the conversion.
    EXPECT_EQ(need[0], INT_MAX);
}

TEST(FractionalInterpolator, RatioOneCopiesWithThreeItemsDelay)
{
    auto b = sx_make_fractional_interpolator_ff(0, 1);
    attach_detail(b, sizeof(float));
    std::vector<float> in = ramp(300), out;
    EXPECT_EQ(run(*b, in, 0, out, 100), 100);
    // The offset equals what the first call consumed. Outputs 99 and 100 come from different calls
    // but must still be neighbours, in[102] and in[103].
    EXPECT_EQ(run(*b, in, 100, out, 150), 150);
    for (int o = 0; o < 250; o++)
        ASSERT_EQ(out[o], in[o + 3]) << o;
}

TEST(FractionalInterpolator, RatioTwoTakesEveryOtherItem)
{
    auto b = sx_make_fractional_interpolator_ff(0, 2);
    attach_detail(b, sizeof(float));
    std::vector<float> in = ramp(300), out;
    // Two items are consumed per output, so 100 outputs use 200. The last of them is in[201], read
    // ahead within the window.
    EXPECT_EQ(run(*b, in, 0, out, 100), 200);
    for (int o = 0; o < 100; o++)
        ASSERT_EQ(out[o], in[3 + 2 * o]) << o;
}

TEST(FractionalInterpolator, RatioHalfAddsHalfWayPoints)
{
    auto b = sx_make_fractional_interpolator_ff(0, 0.5f);
    attach_detail(b, sizeof(float));
    // A separate interpolator supplies the expected half-way values. It is given the start of the
    // window, in[i], and phase 0.5 yields the point between in[i + 3] and in[i + 4].
    sxi_mmse_fir_interpolator interp;
    std::vector<float> in = ramp(300), out;
    EXPECT_EQ(run(*b, in, 0, out, 200), 100);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(out[2 * i], in[i + 3]) << i;
        ASSERT_EQ(out[2 * i + 1], interp.interpolate(&in[i], 0.5f)) << i;
    }
}

TEST(FractionalInterpolator, PhaseShiftOneStartsAtTheFifthItem)
{
    auto b = sx_make_fractional_interpolator_cc(1, 1);
    attach_detail(b, sizeof(sx_complex));
    std::vector<sx_complex> in(40), out;
    for (int i = 0; i < 40; i++)
        in[i] = sx_complex(static_cast<float>(i), static_cast<float>(-i));
    // The first step passes two whole items (1 + 1), the others one each.
    EXPECT_EQ(run(*b, in, 0, out, 20), 21);
    // Position 3 + 1 = 4. The block must carry a phase of exactly 1 over into a whole item.
    EXPECT_EQ(out[0], in[4]);
    for (int o = 1; o < 20; o++)
        EXPECT_EQ(out[o], in[o + 4]) << o;
}

// The fractional position has to survive from call to call. If it were reset or rounded at a call
// boundary, the pieces would drift away from the single run.
TEST(FractionalInterpolator, OutputDoesNotDependOnHowTheWorkIsSplit)
{
    const float ratio = 1.37f, phase = 0.3f;
    sx_random r(5);
    std::vector<sx_complex> in(3000);
    for (sx_complex& z : in)
        z = sx_complex(r.gasdev(), r.gasdev());

    auto whole = sx_make_fractional_interpolator_cc(phase, ratio);
    attach_detail(whole, sizeof(sx_complex));
    std::vector<sx_complex> once;
    run(*whole, in, 0, once, 2000);

    auto split = sx_make_fractional_interpolator_cc(phase, ratio);
    attach_detail(split, sizeof(sx_complex));
    std::vector<sx_complex> pieces;
    size_t offset = 0;
    // The sizes add up to the 2000 outputs of the single call and mix very short with long calls.
    const int sizes[] = {1, 7, 100, 3, 512, 1, 64, 999, 313};
    for (int n : sizes)
        offset += run(*split, in, offset, pieces, n);
    // Exact equality, so the position must be advanced by the same float operations however the
    // work is cut.
    EXPECT_EQ(pieces, once);
}

// A slow tone resampled by a ratio below one, against the tone itself at
// the output positions 3 + phase + o * ratio.
TEST(FractionalInterpolator, ResamplesAToneByAnyRatio)
{
    const double pi = 3.141592653589793;
    auto tone = [&](double n) { return std::sin(2 * pi * 0.05 * n + 0.4); };
    std::vector<float> in(1200);
    for (int n = 0; n < 1200; n++)
        in[n] = static_cast<float>(tone(n));
    for (float ratio : {0.73f, 1.0f / 3, 1.61f}) {
        auto b = sx_make_fractional_interpolator_ff(0.25f, ratio);
        attach_detail(b, sizeof(float));
        std::vector<float> out;
        // The outputs span about 1100 input items, which keeps the last window inside the 1200
        // supplied for every ratio.
        int nout = static_cast<int>(1100 / ratio);
        run(*b, in, 0, out, nout);
        for (int o = 0; o < nout; o++) {
            // Computed afresh from o in double precision, so rounding that builds up in the
            // block's own position counts against the tolerance.
            double pos = 3 + 0.25 + static_cast<double>(o) * ratio;
            ASSERT_NEAR(out[o], tone(pos), 0.005) << "ratio " << ratio << " output " << o;
        }
    }
}

namespace {

// Picks the factory from the item type. if constexpr is needed because the two factories return
// different pointer types, and the branch not taken would fail to compile.
template <class T>
std::shared_ptr<sx_fractional_interpolator<T>> make_block(float phase_shift, float ratio)
{
    if constexpr (std::is_same<T, float>::value)
        return sx_make_fractional_interpolator_ff(phase_shift, ratio);
    else
        return sx_make_fractional_interpolator_cc(phase_shift, ratio);
}

// Output of a graph source -> interpolator -> sink over the given input.
template <class T, class Source, class Sink>
std::vector<T> run_graph(Source source, Sink sink, float phase_shift, float ratio,
                         const std::vector<T>& in)
{
    // The factories for source and sink come in as arguments, which lets one body serve both item
    // types. run returns once the graph has finished, so the sink's data are complete when read.
    sx_top_block_sptr tb = sx_make_top_block("fractional_interpolator_graph");
    auto interp = make_block<T>(phase_shift, ratio);
    auto src = source(in, false, 1);
    auto dst = sink(1);
    tb->connect(src, 0, interp, 0);
    tb->connect(interp, 0, dst, 0);
    tb->run();
    return dst->data();
}

// The same resampling done in one direct call, enough outputs for any graph run.
template <class T>
std::vector<T> reference(float phase_shift, float ratio, const std::vector<T>& in)
{
    auto b = make_block<T>(phase_shift, ratio);
    attach_detail(b, sizeof(T));
    std::vector<T> padded(in);
    // The outputs asked for below go slightly past the end of the real input, and 64 extra items
    // keep their windows inside the vector. At ratio 3.3, for example, 20000 inputs give 6062
    // outputs, the last starting near item 20001.
    padded.resize(in.size() + 64);
    std::vector<T> out;
    // Four more than the rounded-down estimate, so the reference is longer than any graph result
    // that passes the two-output margin in expect_resampled.
    int n = static_cast<int>((in.size() - 8) / ratio) + 4;
    run(*b, padded, 0, out, n);
    return out;
}

template <class T>
void expect_resampled(const std::vector<T>& got, const std::vector<T>& ref, size_t nin, float ratio)
{
    // The run ends when the input left cannot fill one more window.
    double expect = (nin - 8) / static_cast<double>(ratio);
    // The count may differ by two either way: 20000 inputs at ratio 0.5 estimate 39984 outputs, so
    // 39982 to 39986 pass.
    EXPECT_GE(static_cast<double>(got.size()), expect - 2) << "ratio " << ratio;
    EXPECT_LE(static_cast<double>(got.size()), expect + 2) << "ratio " << ratio;
    // Stops the test before the loop could index past the end of ref.
    ASSERT_LE(got.size(), ref.size());
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(got[i], ref[i]) << "ratio " << ratio << " output " << i;
}

} // namespace

// The scheduler decides how the stream is cut into calls, and the result must still equal the
// single direct call bit for bit, from a starting phase of 0.4.
TEST(FractionalInterpolatorGraph, FloatStreamIsResampledByAnyRatio)
{
    std::vector<float> in = ramp(20000);
    for (float ratio : {1.0f, 2.0f, 0.5f, 0.73f, 1.37f, 3.3f}) {
        std::vector<float> got =
            run_graph<float>(sx_make_vector_source_f, sx_make_vector_sink_f, 0.4f, ratio, in);
        expect_resampled(got, reference(0.4f, ratio, in), in.size(), ratio);
    }
}

TEST(FractionalInterpolatorGraph, ComplexStreamIsResampledByAnyRatio)
{
    sx_random r(31);
    std::vector<sx_complex> in(20000);
    for (sx_complex& z : in)
        z = sx_complex(r.gasdev(), r.gasdev());
    // One ratio that copies, one that adds items and one that drops them, here from phase 0.
    for (float ratio : {1.0f, 0.61f, 1.9f}) {
        std::vector<sx_complex> got =
            run_graph<sx_complex>(sx_make_vector_source_c, sx_make_vector_sink_c, 0.0f, ratio, in);
        expect_resampled(got, reference(0.0f, ratio, in), in.size(), ratio);
    }
}
