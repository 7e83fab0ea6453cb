/*
 * Tests six blocks that regroup items between parallel streams, one serial stream and vectors of N
 * items without changing a byte. Small hand-written arrays fix the layouts, and round trips over
 * pseudo-random bytes show that each block undoes its counterpart. Work sizes count output items
 * of the block called, so the same data is k items for a block that writes vectors or parallel
 * streams and k * N for one that writes a serial stream. The graph tests chain all six under each
 * scheduler, with different caps on the call size, and check that a missing input stops the run.
 */
#include <sx_stream_to_streams.h>
#include <sx_stream_to_vector.h>
#include <sx_streams_to_stream.h>
#include <sx_streams_to_vector.h>
#include <sx_vector_to_stream.h>
#include <sx_vector_to_streams.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Bytes that differ from item to item and stream to stream.
std::vector<uint8_t> pattern(size_t nbytes, unsigned seed)
{
    std::vector<uint8_t> v(nbytes);
    // The shifts and exclusive ors below would keep a zero state at zero forever; this constant
    // plus the small seeds used here stays nonzero.
    uint32_t x = 2463534242u + seed;
    for (uint8_t& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

// Makes one work() call on byte buffers and returns the outputs in the form the next call takes as
// inputs, so round trips can be chained. Nothing here checks the buffer sizes: the caller must
// give inputs and out_bytes large enough for noutput_items.
template <typename B>
std::vector<std::vector<uint8_t>> call_work(const B& block, int noutput_items,
                                            const std::vector<std::vector<uint8_t>>& inputs,
                                            size_t nout, size_t out_bytes)
{
    // The filler makes bytes the block did not write stand out from the expected pattern.
    std::vector<std::vector<uint8_t>> outputs(nout, std::vector<uint8_t>(out_bytes, 0xEE));
    std::vector<const void*> in;
    std::vector<void*> out;
    for (const auto& v : inputs)
        in.push_back(v.data());
    for (auto& v : outputs)
        out.push_back(v.data());
    EXPECT_EQ(block->work(noutput_items, in, out), noutput_items);
    return outputs;
}

TEST(Reshapers, NamesSignaturesAndRatios)
{
    const size_t s = 3, N = 4;
    // With s = 3 and N = 4 a vector item is 12 bytes. The rate is output items per item on each
    // input: merging four streams writes 4 for each one read, while dealing out writes 0.25 to
    // each output. The blocks that expand into a serial stream have an output multiple of N, to
    // keep groups whole.
    struct Case {
        sx_block_sptr block;
        const char* name;
        int in_min, in_max, in_size, out_min, out_max, out_size;
        double rate;
        int multiple;
    } cases[] = {
        {sx_make_streams_to_stream(s, N), "streams_to_stream", 4, 4, 3, 1, 1, 3, 4.0, 4},
        {sx_make_stream_to_streams(s, N), "stream_to_streams", 1, 1, 3, 4, 4, 3, 0.25, 1},
        {sx_make_streams_to_vector(s, N), "streams_to_vector", 4, 4, 3, 1, 1, 12, 1.0, 1},
        {sx_make_vector_to_streams(s, N), "vector_to_streams", 1, 1, 12, 4, 4, 3, 1.0, 1},
        {sx_make_stream_to_vector(s, N), "stream_to_vector", 1, 1, 3, 1, 1, 12, 0.25, 1},
        {sx_make_vector_to_stream(s, N), "vector_to_stream", 1, 1, 12, 1, 1, 3, 4.0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.block->name(), c.name);
        EXPECT_EQ(c.block->input_signature()->min_stream_count(), c.in_min);
        EXPECT_EQ(c.block->input_signature()->max_stream_count(), c.in_max);
        EXPECT_EQ(c.block->input_signature()->sizeof_stream_item(0), c.in_size);
        EXPECT_EQ(c.block->output_signature()->min_stream_count(), c.out_min);
        EXPECT_EQ(c.block->output_signature()->max_stream_count(), c.out_max);
        EXPECT_EQ(c.block->output_signature()->sizeof_stream_item(0), c.out_size);
        EXPECT_EQ(c.block->relative_rate(), c.rate);
        EXPECT_EQ(c.block->output_multiple(), c.multiple);
        EXPECT_TRUE(c.block->fixed_rate());
    }
}

TEST(Reshapers, StreamsToStreamTakesOneItemOfEachInputInTurn)
{
    auto b = sx_make_streams_to_stream(sizeof(int), 3);
    std::vector<int> a{10, 11}, bb{20, 21}, c{30, 31}, out(6);
    std::vector<const void*> in{a.data(), bb.data(), c.data()};
    std::vector<void*> o{out.data()};
    // Six output items use two items from each of the three inputs.
    EXPECT_EQ(b->work(6, in, o), 6);
    EXPECT_EQ(out, (std::vector<int>{10, 20, 30, 11, 21, 31}));
}

TEST(Reshapers, StreamToStreamsDealsItemsOut)
{
    auto b = sx_make_stream_to_streams(sizeof(int), 2);
    std::vector<int> x{0, 1, 2, 3, 4, 5}, o0(3), o1(3);
    std::vector<const void*> in{x.data()};
    std::vector<void*> o{o0.data(), o1.data()};
    // The count is per output stream: three on each of two outputs use up all six inputs.
    EXPECT_EQ(b->work(3, in, o), 3);
    EXPECT_EQ(o0, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(o1, (std::vector<int>{1, 3, 5}));
}

TEST(Reshapers, StreamToVectorGroupsConsecutiveItems)
{
    auto b = sx_make_stream_to_vector(4, 3);
    std::vector<int32_t> x{0, 1, 2, 3, 4, 5}, out(6, -1);
    std::vector<const void*> in{x.data()};
    std::vector<void*> o{out.data()};
    // Two output items are two vectors of three. A vector is just its items side by side, so the
    // bytes come out in their input order.
    EXPECT_EQ(b->work(2, in, o), 2);
    EXPECT_EQ(out, x);
    EXPECT_EQ(b->output_signature()->sizeof_stream_item(0), 12);
}

TEST(Reshapers, VectorMembersMapElementsToStreams)
{
    // Element j of vector i <-> item i of stream j.
    auto join = sx_make_streams_to_vector(sizeof(int), 2);
    auto split = sx_make_vector_to_streams(sizeof(int), 2);
    std::vector<int> a{1, 2, 3}, c{7, 8, 9}, v(6), a2(3), c2(3);
    std::vector<const void*> in{a.data(), c.data()};
    std::vector<void*> o{v.data()};
    EXPECT_EQ(join->work(3, in, o), 3);
    EXPECT_EQ(v, (std::vector<int>{1, 7, 2, 8, 3, 9}));
    std::vector<const void*> in2{v.data()};
    std::vector<void*> o2{a2.data(), c2.data()};
    EXPECT_EQ(split->work(3, in2, o2), 3);
    // Splitting the joined vectors must give back the original streams, so the two layouts agree
    // with each other and not just with the array above.
    EXPECT_EQ(a2, a);
    EXPECT_EQ(c2, c);
}

TEST(Reshapers, WithOneStreamEveryMemberCopies)
{
    for (size_t s : {1u, 8u, 100u}) {
        SCOPED_TRACE(s);
        const int n = 5;
        const std::vector<std::vector<uint8_t>> in{pattern(n * s, static_cast<unsigned>(s))};
        sx_block_sptr blocks[] = {
            sx_make_streams_to_stream(s, 1), sx_make_stream_to_streams(s, 1),
            sx_make_streams_to_vector(s, 1), sx_make_vector_to_streams(s, 1),
            sx_make_stream_to_vector(s, 1),  sx_make_vector_to_stream(s, 1),
        };
        for (const sx_block_sptr& b : blocks) {
            SCOPED_TRACE(b->name());
            // With N = 1 each block has one output item per input item, and each must then be a
            // sync block. The assertion stops the test before a null pointer could be used.
            auto sync = std::dynamic_pointer_cast<sx_sync_block>(b);
            ASSERT_TRUE(sync);
            EXPECT_EQ(call_work(sync, n, in, 1, n * s)[0], in[0]);
        }
    }
}

TEST(Reshapers, RoundTripsReturnEveryStreamBitForBit)
{
    // Item sizes of one byte, of a complex value and of a 100-byte record.
    for (size_t s : {1u, 8u, 100u}) {
        for (size_t N : {2u, 3u, 5u}) {
            SCOPED_TRACE(testing::Message() << "s " << s << " N " << N);
            const size_t k = 6; // items per stream
            std::vector<std::vector<uint8_t>> streams;
            // The seed combines item size and stream number, such as 802 for stream 2 of size 8,
            // so no two streams hold the same bytes and a swap is noticed.
            for (size_t j = 0; j < N; j++)
                streams.push_back(pattern(k * s, static_cast<unsigned>(100 * s + j)));
            // Blocks with a serial output count single items, so they are asked for k * N; with k
            // = 6 and N = 5 that is 30.
            const int kN = static_cast<int>(k * N);

            // streams -> vector -> streams
            auto v = call_work(sx_make_streams_to_vector(s, N), k, streams, 1, k * N * s);
            EXPECT_EQ(call_work(sx_make_vector_to_streams(s, N), k, v, N, k * s), streams);

            // streams -> stream -> streams
            auto one = call_work(sx_make_streams_to_stream(s, N), kN, streams, 1, k * N * s);
            EXPECT_EQ(one, v); // both are the items of all streams in turn
            EXPECT_EQ(call_work(sx_make_stream_to_streams(s, N), k, one, N, k * s), streams);

            // stream -> vector -> stream
            auto vec = call_work(sx_make_stream_to_vector(s, N), k, {one[0]}, 1, k * N * s);
            EXPECT_EQ(call_work(sx_make_vector_to_stream(s, N), kN, vec, 1, k * N * s), one);
        }
    }
}

TEST(Reshapers, CallOfPartGroupsWritesWholeGroupsOnly)
{
    // A caller that ignores the output multiple gets whole groups only,
    // never items that were not written.
    auto merge = sx_make_streams_to_stream(sizeof(int), 3);
    auto from_vec = sx_make_vector_to_stream(sizeof(int), 3);
    std::vector<int> a{1, 2, 3}, b{4, 5, 6}, c{7, 8, 9}, out(9, -1);
    std::vector<const void*> in{a.data(), b.data(), c.data()};
    std::vector<void*> o{out.data()};
    // Eight is cut down to two groups of three, so 6 is returned and the last three cells keep -1.
    EXPECT_EQ(merge->work(8, in, o), 6);
    EXPECT_EQ(out, (std::vector<int>{1, 4, 7, 2, 5, 8, -1, -1, -1}));
    std::vector<int> vec{1, 2, 3, 4, 5, 6, 7, 8, 9}, out2(9, -1);
    std::vector<const void*> in2{vec.data()};
    std::vector<void*> o2{out2.data()};
    // Five holds only one whole group of three.
    EXPECT_EQ(from_vec->work(5, in2, o2), 3);
    EXPECT_EQ(out2, (std::vector<int>{1, 2, 3, -1, -1, -1, -1, -1, -1}));
}

TEST(Reshapers, BadSizesAreRefusedByTheBases)
{
    try {
        // An item size of zero is refused when the stream signature is built.
        sx_make_stream_to_vector(0, 3);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "sx_io_signature(3)");
    }
    // A count of zero fails at different points. Merging has a valid item size of 4, so it gets as
    // far as the output multiple of 0; the vector input has size 4 * 0 = 0 and is refused by the
    // signature first.
    for (int which = 0; which < 2; which++) {
        try {
            if (which == 0)
                sx_make_streams_to_stream(4, 0);
            else
                sx_make_vector_to_stream(4, 0);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(),
                         which == 0 ? "sx_block::set_output_multiple" : "sx_io_signature(3)");
        }
    }
}

// Selects the scheduler through the environment before each test body builds its graph, and clears
// it afterwards so that later tests are not affected.
class ReshaperGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// 1 and 7 are not multiples of the group size 3, so blocks with an output multiple have to cope
// with an awkward cap; 100000 is more than the whole stream.
const int kCallSizes[] = {1, 7, 100000};

// 12-byte items (vectors of three ints) through the three round trips.
TEST_P(ReshaperGraph, RoundTripsDoNotDependOnCallSizes)
{
    const int N = 3, vlen = 3, nitems = 300;
    std::vector<std::vector<int>> in(N);
    for (int j = 0; j < N; j++)
        for (int i = 0; i < nitems * vlen; i++)
            in[j].push_back(1000 * j + i);
    const size_t s = vlen * sizeof(int);

    for (int max_n : kCallSizes) {
        SCOPED_TRACE(max_n);
        sx_top_block_sptr tb = sx_make_top_block("reshapers");
        std::vector<sx_vector_source_i_sptr> src;
        for (int j = 0; j < N; j++)
            src.push_back(sx_make_vector_source_i(in[j], false, vlen));
        // Three streams of 300 items become 900 serial items, then 300 vectors, then three streams
        // again; the second half repeats this through the other blocks. Stream j sits at position
        // j of each group throughout, so sink j must receive exactly what source j sent.
        auto merge = sx_make_streams_to_stream(s, N);
        auto to_vec = sx_make_stream_to_vector(s, N);
        auto vec_split = sx_make_vector_to_streams(s, N);
        auto join = sx_make_streams_to_vector(s, N);
        auto from_vec = sx_make_vector_to_stream(s, N);
        auto split = sx_make_stream_to_streams(s, N);
        std::vector<sx_vector_sink_i_sptr> sink;
        for (int j = 0; j < N; j++) {
            sink.push_back(sx_make_vector_sink_i(vlen));
            tb->connect(src[j], 0, merge, j);
        }
        tb->connect(merge, 0, to_vec, 0);
        tb->connect(to_vec, 0, vec_split, 0);
        for (int j = 0; j < N; j++)
            tb->connect(vec_split, j, join, j);
        tb->connect(join, 0, from_vec, 0);
        tb->connect(from_vec, 0, split, 0);
        for (int j = 0; j < N; j++)
            tb->connect(split, j, sink[j], 0);
        tb->run(max_n);
        for (int j = 0; j < N; j++)
            EXPECT_EQ(sink[j]->data(), in[j]) << "stream " << j;
    }
}

// The merge block needs three inputs but only two are connected. The connect calls succeed, and
// the gap is reported by run() as an exception.
TEST_P(ReshaperGraph, WrongStreamCountFailsValidation)
{
    sx_top_block_sptr tb = sx_make_top_block("reshapers");
    auto a = sx_make_vector_source_i({1, 2}, false, 1);
    auto b = sx_make_vector_source_i({3, 4}, false, 1);
    auto merge = sx_make_streams_to_stream(sizeof(int), 3);
    auto sink = sx_make_vector_sink_i(1);
    tb->connect(a, 0, merge, 0);
    tb->connect(b, 0, merge, 1);
    tb->connect(merge, 0, sink, 0);
    EXPECT_THROW(tb->run(), std::runtime_error);
}

// No name function is given, so the instances are numbered in this order instead of named after
// the scheduler.
INSTANTIATE_TEST_SUITE_P(Schedulers, ReshaperGraph, ::testing::Values("STS", "TPB"));

} // namespace
