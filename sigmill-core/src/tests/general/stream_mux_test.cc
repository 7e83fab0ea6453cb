/*
 * Checks the stream mux, which interleaves its inputs by taking a fixed number of items from each
 * in turn. The first tests call general_work through MuxDriver on hand-filled buffers, so they
 * decide exactly how much input and output space a call sees and can read back both the output and
 * the consumed counts. Others check which lengths and input counts are accepted. The
 * StreamMuxGraph tests run the block in a real graph under each scheduler, where the executor
 * picks the call sizes.
 */
#include <sx_stream_mux.h>

#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_head.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Drives the general_work of one mux by hand through real buffers, the way
// the executor does, with 4-byte items.
class MuxDriver {
  public:
    // A null block pointer is passed for the ends the driver plays itself: the writer of the input
    // buffers and the reader of the output buffer.
    MuxDriver(const sx_stream_mux_sptr& block, int ninputs) : d_block(block)
    {
        block->set_detail(sx_make_block_detail(ninputs, 1));
        for (int i = 0; i < ninputs; i++) {
            sx_buffer_sptr up = sx_make_buffer(4096, sizeof(int), sx_block_sptr());
            block->detail()->set_input(i, sx_buffer_add_reader(up, 0, block));
            d_up.push_back(up);
        }
        sx_buffer_sptr out = sx_make_buffer(4096, sizeof(int), block);
        block->detail()->set_output(0, out);
        d_down = sx_buffer_add_reader(out, 0, sx_block_sptr());
    }
    ~MuxDriver() { d_block->set_detail(sx_block_detail_sptr()); }

    // The items count as available only once the write pointer has moved, so the copy comes first.
    // Free space is not checked: pushes must fit in what the 4096-item buffer has left.
    void push(int stream, const std::vector<int>& items)
    {
        std::memcpy(d_up[stream]->write_pointer(), items.data(), items.size() * sizeof(int));
        d_up[stream]->update_write_pointer(static_cast<int>(items.size()));
    }

    // Offers all unread items of each input and n items of output space. Only a positive result is
    // published with produce_each; consumption is left to general_work itself and shows up in
    // consumed().
    int call(int n)
    {
        sx_block_detail_sptr d = d_block->detail();
        std::vector<int> available(d->ninputs());
        std::vector<const void*> in(d->ninputs());
        for (unsigned i = 0; i < d->ninputs(); i++) {
            available[i] = d->input(i)->items_available();
            in[i] = d->input(i)->read_pointer();
        }
        std::vector<void*> out{d->output(0)->write_pointer()};
        int r = d_block->general_work(n, available, in, out);
        if (r > 0)
            d->produce_each(r);
        return r;
    }

    std::vector<int> pull()
    {
        int n = d_down->items_available();
        const int* p = static_cast<const int*>(d_down->read_pointer());
        std::vector<int> items(p, p + n);
        // Moved after the copy, so the next pull starts behind the items returned here.
        d_down->update_read_pointer(n);
        return items;
    }

    uint64_t consumed(int stream) { return d_block->nitems_read(stream); }

  private:
    sx_stream_mux_sptr d_block;
    std::vector<sx_buffer_sptr> d_up;
    sx_buffer_reader_sptr d_down;
};

std::vector<int> counting(int first, int n)
{
    std::vector<int> v;
    for (int i = 0; i < n; i++)
        v.push_back(first + i);
    return v;
}

TEST(StreamMux, TurnsOfTheGivenLengths)
{
    auto mux = sx_make_stream_mux(sizeof(int), {2, 3});
    EXPECT_EQ(mux->name(), "stream_mux");
    MuxDriver drv(mux, 2);
    drv.push(0, counting(100, 6));
    drv.push(1, counting(200, 9));
    // Six items at 2 per turn and nine at 3 per turn both last three rounds, so the call yields 3
    // * (2 + 3) = 15 items although 100 were asked for.
    EXPECT_EQ(drv.call(100), 15);
    EXPECT_EQ(drv.pull(), (std::vector<int>{100, 101, 200, 201, 202, 102, 103, 203, 204, 205, 104,
                                            105, 206, 207, 208}));
}

TEST(StreamMux, TurnCutShortResumesInTheNextCall)
{
    auto mux = sx_make_stream_mux(sizeof(int), {2, 3});
    MuxDriver drv(mux, 2);
    drv.push(0, counting(100, 4));
    drv.push(1, counting(200, 1));
    // Output space ends inside input 0's turn.
    EXPECT_EQ(drv.call(1), 1);
    // Input 1 runs dry inside its turn.
    EXPECT_EQ(drv.call(10), 2);
    // 101 ends input 0's turn and 200 is all that input 1 has. Items 102 and 103 are waiting on
    // input 0, but they may not overtake the open turn of input 1.
    EXPECT_EQ(drv.pull(), (std::vector<int>{100, 101, 200}));
    EXPECT_EQ(drv.consumed(0), 2u);
    EXPECT_EQ(drv.consumed(1), 1u);
    // The turn goes on where it stopped: two more of input 1.
    drv.push(1, counting(201, 5));
    // Two items finish the open turn, then one full round of 2 + 3 empties both inputs.
    EXPECT_EQ(drv.call(10), 7);
    EXPECT_EQ(drv.pull(), (std::vector<int>{201, 202, 102, 103, 203, 204, 205}));
}

TEST(StreamMux, InputWithoutItsTurnIsNotRead)
{
    auto mux = sx_make_stream_mux(sizeof(int), {1, 1});
    MuxDriver drv(mux, 2);
    drv.push(1, counting(200, 5));
    // Input 0 has the first turn and is empty, so nothing moves although input 1 holds five items.
    EXPECT_EQ(drv.call(10), 0);
    EXPECT_EQ(drv.consumed(1), 0u);
    std::vector<int> required(2, -1);
    mux->forecast(1000, required);
    // One item per input is requested whatever the output size; the -1 fill shows that both
    // entries were written.
    EXPECT_EQ(required, (std::vector<int>{1, 1}));
}

TEST(StreamMux, ZeroLengthInputIsSkippedFromTheStart)
{
    auto mux = sx_make_stream_mux(sizeof(int), {0, 2, 0, 1});
    std::vector<int> required(4, -1);
    mux->forecast(5, required);
    EXPECT_EQ(required, (std::vector<int>{0, 1, 0, 1}));
    MuxDriver drv(mux, 4);
    drv.push(0, counting(100, 3));
    drv.push(1, counting(200, 4));
    drv.push(2, counting(300, 3));
    drv.push(3, counting(400, 2));
    // A round is 2 items of input 1 and 1 of input 3; two rounds use up both inputs, giving 6.
    EXPECT_EQ(drv.call(100), 6);
    EXPECT_EQ(drv.pull(), (std::vector<int>{200, 201, 400, 202, 203, 401}));
    EXPECT_EQ(drv.consumed(0), 0u);
    EXPECT_EQ(drv.consumed(2), 0u);
}

TEST(StreamMux, LengthsThatCannotMakeTurnsAreRefused)
{
    // Refused are an empty list, lists of zeros only and lists with a negative entry. Zeros next
    // to a positive length are fine, as {0, 2, 0, 1} shows above.
    const std::vector<int> bad[] = {{}, {0}, {0, 0, 0}, {2, -1}, {-3}};
    for (const std::vector<int>& lengths : bad) {
        SCOPED_TRACE(lengths.size());
        EXPECT_THROW(sx_make_stream_mux(sizeof(int), lengths), std::invalid_argument);
    }
}

TEST(StreamMux, OneLengthPerConnectedInput)
{
    auto mux = sx_make_stream_mux(sizeof(int), {1, 2, 3});
    EXPECT_TRUE(mux->check_topology(3, 1));
    EXPECT_FALSE(mux->check_topology(2, 1));
    EXPECT_FALSE(mux->check_topology(4, 1));
}

class StreamMuxGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // Has to be set before the test body builds its graph; TearDown removes it so that it does not
    // reach later tests in the process.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// Limits on the items per call: 1 cuts inside the turns of 2 and 3, and 7 is out of step with the
// 6-item round.
const int kCallSizes[] = {1, 7, 100000};

TEST_P(StreamMuxGraph, OutputDoesNotDependOnCallSizes)
{
    // Every input holds more than the turns taken, and a head ends the graph
    // after 50 rounds: a mux whose input runs out stops at a point that
    // depends on how the calls fall.
    const std::vector<int> lengths{2, 0, 3, 1};
    const int rounds = 50;
    std::vector<std::vector<int>> in(lengths.size());
    // Inputs start 1000 apart and the longest holds 60 * 3 + 5 = 185 items, so a value tells which
    // input it came from. The zero-length input gets 5 items that must not appear in the output.
    for (size_t j = 0; j < lengths.size(); j++)
        in[j] = counting(static_cast<int>(1000 * j), (rounds + 10) * lengths[j] + 5);
    std::vector<int> want;
    for (int t = 0; t < rounds; t++)
        for (size_t j = 0; j < lengths.size(); j++)
            for (int i = 0; i < lengths[j]; i++)
                want.push_back(in[j][static_cast<size_t>(t * lengths[j] + i)]);

    for (int max_n : kCallSizes) {
        SCOPED_TRACE(max_n);
        sx_top_block_sptr tb = sx_make_top_block("mux");
        auto mux = sx_make_stream_mux(sizeof(int), lengths);
        auto head = sx_make_head(sizeof(int), want.size());
        auto sink = sx_make_vector_sink_i(1);
        for (size_t j = 0; j < lengths.size(); j++)
            tb->connect(sx_make_vector_source_i(in[j], false, 1), 0, mux, static_cast<int>(j));
        tb->connect(mux, 0, head, 0);
        tb->connect(head, 0, sink, 0);
        tb->run(max_n);
        EXPECT_EQ(sink->data(), want);
    }
}

TEST_P(StreamMuxGraph, LengthCountOtherThanInputCountFailsValidation)
{
    sx_top_block_sptr tb = sx_make_top_block("mux");
    auto mux = sx_make_stream_mux(sizeof(int), {1, 1, 1});
    tb->connect(sx_make_vector_source_i({1, 2}, false, 1), 0, mux, 0);
    tb->connect(sx_make_vector_source_i({3, 4}, false, 1), 0, mux, 1);
    tb->connect(mux, 0, sx_make_vector_sink_i(1), 0);
    // Three lengths meet two connected inputs; the connects are accepted and the error comes from
    // run.
    EXPECT_THROW(tb->run(), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Schedulers, StreamMuxGraph, ::testing::Values("STS", "TPB"));

} // namespace
