/*
 * Checks the vector source blocks for five item types, first by calling work directly and then
 * inside running graphs. A table of scripts holds int data and the expected outcome of successive
 * calls; run_scripts converts it to the item type under test and replays it on one block, so a
 * step depends on the position the step before it left. Separate tests cover complex values,
 * signatures, refused lengths and the block's own copy of its data. The graph tests run once per
 * scheduler name, which the fixture puts in the environment before the test body builds its graph.
 */
#include <sx_head.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Calls work for noutput_items and returns the result and the elements
// written (the output is twice the size asked, and what lies past the
// written part must stay untouched).
template <typename T> struct call_result {
    int result;
    std::vector<T> written;
};

template <typename T>
call_result<T> call(sx_block_sptr block, int noutput_items, int vlen, const T& marker)
{
    // The cast succeeds only when T is the block's own item type, so callers must pair the two.
    auto* source = dynamic_cast<sx_vector_source<T>*>(block.get());
    // work counts items of vlen elements: 4 items of vlen 3 are 12 elements, and the buffer then
    // holds 24.
    std::vector<T> out(size_t(noutput_items) * size_t(vlen) * 2, marker);
    std::vector<const void*> in_items;
    std::vector<void*> out_items{out.data()};
    int r = source->work(noutput_items, in_items, out_items);
    // A result of zero or below counts as nothing written, so the loop then checks the whole
    // buffer for the marker.
    size_t n = r > 0 ? size_t(r) * size_t(vlen) : 0;
    for (size_t k = n; k < out.size(); k++)
        EXPECT_EQ(out[k], marker) << "element " << k << " written past the result";
    return {r, std::vector<T>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n))};
}

// One call of work with its expected outcome, in ints whatever the item type. result counts items
// and written holds elements, so with vlen 2 a result of 2 goes with four values.
struct Step {
    int noutput_items;
    int result;
    std::vector<int> written;
};

// The arguments a block is made with and the calls made on it, in order. data is counted in
// elements, not in items of vlen.
struct Script {
    const char* what;
    std::vector<int> data;
    bool repeat;
    int vlen;
    std::vector<Step> steps;
};

// In the first script, calls of 2 on three elements give 1 2, then 3 alone with a short result of
// 1, then SX_WORK_FINISHED however often work is called again. In the second, a call of 4 wraps to
// 1 after the 3, and the next call goes on from 2. Empty data finishes at once even when
// repeating, as there is nothing to play again.
const Script scripts[] = {
    {"once, vlen 1",
     {1, 2, 3},
     false,
     1,
     {{2, 2, {1, 2}}, {2, 1, {3}}, {2, SX_WORK_FINISHED, {}}, {5, SX_WORK_FINISHED, {}}}},
    {"repeating, vlen 1", {1, 2, 3}, true, 1, {{4, 4, {1, 2, 3, 1}}, {4, 4, {2, 3, 1, 2}}}},
    {"repeating wraps several times in one call",
     {5, 6},
     true,
     1,
     {{1, 1, {5}}, {6, 6, {6, 5, 6, 5, 6, 5}}}},
    {"once, vlen 2",
     {1, 2, 3, 4, 5, 6},
     false,
     2,
     {{2, 2, {1, 2, 3, 4}}, {2, 1, {5, 6}}, {2, SX_WORK_FINISHED, {}}}},
    {"repeating, vlen 2", {1, 2, 3, 4}, true, 2, {{3, 3, {1, 2, 3, 4, 1, 2}}, {1, 1, {3, 4}}}},
    {"empty, once", {}, false, 1, {{4, SX_WORK_FINISHED, {}}}},
    {"empty, repeating", {}, true, 3, {{4, SX_WORK_FINISHED, {}}}},
};

// Runs every script on one member of the family.
template <typename T> void run_scripts(sx_block_sptr (*make)(const std::vector<T>&, bool, int))
{
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.what);
        std::vector<T> data;
        for (int v : s.data)
            data.push_back(static_cast<T>(v));
        // One block serves all steps of a script; a new one per step would start from the first
        // element each time.
        sx_block_sptr block = make(data, s.repeat, s.vlen);
        for (size_t k = 0; k < s.steps.size(); k++) {
            SCOPED_TRACE(k);
            const Step& step = s.steps[k];
            // 99 occurs in no script, so an element wrongly overwritten past the result cannot
            // pass for the marker.
            call_result<T> got = call<T>(block, step.noutput_items, s.vlen, static_cast<T>(99));
            EXPECT_EQ(got.result, step.result);
            std::vector<T> want;
            for (int v : step.written)
                want.push_back(static_cast<T>(v));
            EXPECT_EQ(got.written, want);
        }
    }
}

// The lambdas capture nothing, so they convert to the plain function pointer run_scripts takes,
// and each turns the factory's own pointer type into the common sx_block_sptr.
TEST(VectorSource, EveryMemberPlaysItsDataOnceOrEndlessly)
{
    run_scripts<unsigned char>([](const std::vector<unsigned char>& d, bool r, int v) {
        return sx_block_sptr(sx_make_vector_source_b(d, r, v));
    });
    run_scripts<short>([](const std::vector<short>& d, bool r, int v) {
        return sx_block_sptr(sx_make_vector_source_s(d, r, v));
    });
    run_scripts<int>([](const std::vector<int>& d, bool r, int v) {
        return sx_block_sptr(sx_make_vector_source_i(d, r, v));
    });
    run_scripts<float>([](const std::vector<float>& d, bool r, int v) {
        return sx_block_sptr(sx_make_vector_source_f(d, r, v));
    });
    run_scripts<sx_complex>([](const std::vector<sx_complex>& d, bool r, int v) {
        return sx_block_sptr(sx_make_vector_source_c(d, r, v));
    });
}

// The scripts cast ints to the item type, which leaves the imaginary parts at zero; these values
// have nonzero ones. With vlen 2 both values form a single item, hence a result of 1 with two
// elements written.
TEST(VectorSource, ComplexValuesKeepBothParts)
{
    std::vector<sx_complex> data{{1.5f, -2.0f}, {0.0f, 3.25f}};
    sx_vector_source_c_sptr s = sx_make_vector_source_c(data, false, 2);
    call_result<sx_complex> got = call<sx_complex>(s, 1, 2, sx_complex(9.0f, 9.0f));
    EXPECT_EQ(got.result, 1);
    EXPECT_EQ(got.written, data);
}

// The stream item size is the element size times vlen: with vlen 3, a short gives 2 * 3 = 6 bytes
// and a complex 8 * 3 = 24. Empty data is accepted here because 0 is a multiple of 3.
TEST(VectorSource, SignaturesAndNamesFollowTheItemType)
{
    struct Case {
        sx_block_sptr block;
        const char* name;
        int itemsize;
    } cases[] = {
        {sx_make_vector_source_b({}, false, 3), "vector_source_b", 3},
        {sx_make_vector_source_s({}, false, 3), "vector_source_s", 6},
        {sx_make_vector_source_i({}, false, 3), "vector_source_i", 12},
        {sx_make_vector_source_f({}, false, 3), "vector_source_f", 12},
        {sx_make_vector_source_c({}, false, 3), "vector_source_c", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.block->name(), c.name);
        EXPECT_EQ(c.block->input_signature()->max_stream_count(), 0);
        EXPECT_EQ(c.block->output_signature()->min_stream_count(), 1);
        EXPECT_EQ(c.block->output_signature()->max_stream_count(), 1);
        EXPECT_EQ(c.block->output_signature()->sizeof_stream_item(0), c.itemsize);
    }
}

// 5 is no multiple of 2, nor 1 of 4. For vlen 0 and -2 the expected text names sx_io_signature
// instead. The last case passes the multiple rule with 0 elements and fails on size: 0x40000000
// floats of 4 bytes are 2^32 bytes, more than an int item size can hold.
TEST(VectorSource, BadLengthsAreRefused)
{
    struct Case {
        size_t nelements;
        int vlen;
        const char* text;
    } cases[] = {
        {5, 2, "data length must be a multiple of vlen"},
        {1, 4, "data length must be a multiple of vlen"},
        {4, 0, "sx_io_signature(3)"},
        {4, -2, "sx_io_signature(3)"},
        {0, 0x40000000, "vector_source_f: vlen too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            sx_make_vector_source_f(std::vector<float>(c.nelements, 1.0f), false, c.vlen);
            ADD_FAILURE() << "block made";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST(VectorSource, KeepsItsOwnCopyOfTheData)
{
    std::vector<int> data{1, 2, 3};
    sx_vector_source_i_sptr s = sx_make_vector_source_i(data, false, 1);
    // One change overwrites an element and the next grows the vector, which may move its storage;
    // a block still reading the caller's vector would not give 1, 2, 3.
    data[0] = 100;
    data.push_back(4);
    call_result<int> got = call<int>(s, 10, 1, 99);
    EXPECT_EQ(got.result, 3);
    EXPECT_EQ(got.written, (std::vector<int>{1, 2, 3}));
}

// Graph runs, each test process under one scheduler.
class VectorSourceGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // The last argument makes setenv replace a value already present, so an outer setting does not
    // carry into these tests.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// Caps passed to run: one item per call, a size that divides none of the stream lengths used here,
// and one larger than any of them.
const int kCallSizes[] = {1, 7, 100000};

TEST_P(VectorSourceGraph, OnceSourceEndsTheGraphWithAllItsDataInTheSink)
{
    for (int vlen : {1, 3}) {
        for (int max_n : kCallSizes) {
            SCOPED_TRACE(testing::Message() << "vlen " << vlen << ", max " << max_n);
            std::vector<int> data(3000);
            // The values run from -1000 to 1999 without repeats, so a lost, doubled or reordered
            // element shows in the comparison.
            std::iota(data.begin(), data.end(), -1000);
            sx_top_block_sptr tb = sx_make_top_block("vector_source");
            sx_vector_source_i_sptr src = sx_make_vector_source_i(data, false, vlen);
            sx_vector_sink_i_sptr sink = sx_make_vector_sink_i(vlen);
            tb->connect(src, 0, sink, 0);
            // There is no head in this graph: run returns because the source reports its end, and
            // by then the sink must hold everything.
            tb->run(max_n);
            EXPECT_EQ(sink->data(), data);
        }
    }
}

TEST_P(VectorSourceGraph, RepeatingSourcePlaysOnUntilTheHead)
{
    for (int max_n : kCallSizes) {
        SCOPED_TRACE(max_n);
        const std::vector<float> data{0.5f, -1.0f, 2.0f, 8.0f, -3.5f};
        sx_top_block_sptr tb = sx_make_top_block("vector_source");
        sx_vector_source_f_sptr src = sx_make_vector_source_f(data, true, 1);
        // This source has no end of its own, so the head ends the run. Its 1003 items are 200
        // rounds of the five values and 3 more, which stops the stream inside a round.
        sx_head_sptr head = sx_make_head(sizeof(float), 1003);
        sx_vector_sink_f_sptr sink = sx_make_vector_sink_f(1);
        tb->connect(src, 0, head, 0);
        tb->connect(head, 0, sink, 0);
        tb->run(max_n);
        std::vector<float> want;
        for (size_t k = 0; k < 1003; k++)
            want.push_back(data[k % data.size()]);
        EXPECT_EQ(sink->data(), want);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, VectorSourceGraph, ::testing::Values("TPB", "STS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
