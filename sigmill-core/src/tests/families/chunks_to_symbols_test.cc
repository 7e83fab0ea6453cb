/*
 * Checks the mapping of integer indices to symbols of D consecutive table values, with zeros for
 * an index outside the table. run_work calls work directly on plain vectors and guards the end of
 * each output, which suits these tests because the tested results depend only on the table and the
 * current indices. The remaining tests cover the block's properties, refused arguments and partial
 * requests, and a graph test checks that the output stays the same when the call size is capped.
 */
#include <sx_chunks_to_symbols.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// One work call over every input item of each stream; checks that nothing
// is written past the request.
template <typename B, typename IN_T, typename OUT_T>
std::vector<std::vector<OUT_T>> run_work(const B& block, const std::vector<std::vector<IN_T>>& in,
                                         int D, OUT_T marker)
{
    // The length of the first stream sets the request, so there must be at least one stream and
    // the others need as many items. D has to match the block's own D, or the request would not
    // fit the input.
    const int n = static_cast<int>(in[0].size()) * D;
    // One extra element per stream holds the marker, which work must leave alone. The marker
    // should be a value the table cannot produce, otherwise an overrun that writes the same value
    // goes unnoticed. Its type also fixes OUT_T.
    std::vector<std::vector<OUT_T>> out(in.size(), std::vector<OUT_T>(size_t(n) + 1, marker));
    std::vector<const void*> in_items;
    std::vector<void*> out_items;
    for (const auto& v : in)
        in_items.push_back(v.data());
    for (auto& v : out)
        out_items.push_back(v.data());
    EXPECT_EQ(block->work(n, in_items, out_items), n);
    for (auto& v : out) {
        EXPECT_EQ(v.back(), marker) << "written past the request";
        // The guard is removed so that callers compare only the requested values.
        v.pop_back();
    }
    return out;
}

TEST(ChunksToSymbols, NamesSizesAndRate)
{
    // With D = 2 the two table values form a single symbol. Each input item yields two outputs,
    // hence the rate of 2.0 and an output multiple of 2 that keeps requests to whole symbols.
    struct Case {
        sx_block_sptr block;
        const char* name;
        int in_size, out_size;
    } cases[] = {
        {sx_make_chunks_to_symbols_bc({1, -1}, 2), "chunks_to_symbols_bc", 1, 8},
        {sx_make_chunks_to_symbols_bf({1, -1}, 2), "chunks_to_symbols_bf", 1, 4},
        {sx_make_chunks_to_symbols_sc({1, -1}, 2), "chunks_to_symbols_sc", 2, 8},
        {sx_make_chunks_to_symbols_sf({1, -1}, 2), "chunks_to_symbols_sf", 2, 4},
        {sx_make_chunks_to_symbols_ic({1, -1}, 2), "chunks_to_symbols_ic", 4, 8},
        {sx_make_chunks_to_symbols_if({1, -1}, 2), "chunks_to_symbols_if", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.block->name(), c.name);
        EXPECT_EQ(c.block->input_signature()->sizeof_stream_item(0), c.in_size);
        EXPECT_EQ(c.block->output_signature()->sizeof_stream_item(0), c.out_size);
        EXPECT_EQ(c.block->input_signature()->max_stream_count(), SX_IO_UNBOUNDED);
        EXPECT_EQ(c.block->relative_rate(), 2.0);
        EXPECT_EQ(c.block->output_multiple(), 2);
        EXPECT_TRUE(c.block->check_topology(3, 3));
        EXPECT_FALSE(c.block->check_topology(1, 2));
    }
}

TEST(ChunksToSymbols, EachIndexBecomesItsSymbol)
{
    auto bf = sx_make_chunks_to_symbols_bf({1, -1}, 1);
    EXPECT_EQ(run_work(bf, std::vector<std::vector<uint8_t>>{{0, 1, 1, 0}}, 1, 99.0f)[0],
              (std::vector<float>{1, -1, -1, 1}));

    // Symbol i starts at table position i * D: index 1 gives positions 2 and 3, so 1.0 and 1.5,
    // and index 0 gives 0.0 and 0.5.
    auto d2 = sx_make_chunks_to_symbols_bf({0.0f, 0.5f, 1.0f, 1.5f}, 2);
    EXPECT_EQ(run_work(d2, std::vector<std::vector<uint8_t>>{{1, 0}}, 2, 99.0f)[0],
              (std::vector<float>{1.0f, 1.5f, 0.0f, 0.5f}));
    std::vector<int> required(1);
    // Six outputs at two per index need three inputs.
    d2->forecast(6, required);
    EXPECT_EQ(required[0], 3);

    typedef sx_complex C;
    const std::vector<C> qpsk{C(1, 1), C(-1, 1), C(-1, -1), C(1, -1)};
    auto bc = sx_make_chunks_to_symbols_bc(qpsk, 1);
    EXPECT_EQ(run_work(bc, std::vector<std::vector<uint8_t>>{{3, 0, 2}}, 1, C(99, 99))[0],
              (std::vector<C>{C(1, -1), C(1, 1), C(-1, -1)}));
    // 8-bit indices read unsigned: 200 of a 256-symbol table.
    std::vector<float> big(256);
    for (int i = 0; i < 256; i++)
        big[size_t(i)] = float(i) * 0.5f;
    // Read as signed, 200 would be -56 and give zero. The expected 100.0 is 200 * 0.5.
    auto wide = sx_make_chunks_to_symbols_bf(big, 1);
    EXPECT_EQ(run_work(wide, std::vector<std::vector<uint8_t>>{{200, 255}}, 1, 99.0f)[0],
              (std::vector<float>{100.0f, 127.5f}));
}

TEST(ChunksToSymbols, StreamsShareTheTable)
{
    auto sc = sx_make_chunks_to_symbols_sc({sx_complex(0, 1), sx_complex(2, 3)}, 1);
    // The three streams carry different indices, so a stream that read another's input or wrote to
    // another's output would show up.
    auto out = run_work(sc, std::vector<std::vector<int16_t>>{{0, 1}, {1, 1}, {0, 0}}, 1,
                        sx_complex(9, 9));
    EXPECT_EQ(out[0], (std::vector<sx_complex>{{0, 1}, {2, 3}}));
    EXPECT_EQ(out[1], (std::vector<sx_complex>{{2, 3}, {2, 3}}));
    EXPECT_EQ(out[2], (std::vector<sx_complex>{{0, 1}, {0, 1}}));
}

TEST(ChunksToSymbols, IndexOutsideTheTableGivesZeros)
{
    // Six values with D = 2 make three symbols, so 0 to 2 are valid and 3 is the first index past
    // the end. Negative indices are outside as well. The marker is 99, so the zeros prove that the
    // block wrote them and did not skip those places.
    auto sf = sx_make_chunks_to_symbols_sf({1, 2, 3, 4, 5, 6}, 2);
    EXPECT_EQ(
        run_work(sf, std::vector<std::vector<int16_t>>{{2, 3, -1, 32767, -32768, 0}}, 2, 99.0f)[0],
        (std::vector<float>{5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
    auto ic = sx_make_chunks_to_symbols_ic({sx_complex(1, 1)}, 1);
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an int
    // literal before the minus sign applies.
    EXPECT_EQ(run_work(ic, std::vector<std::vector<int32_t>>{{0, 1, -2147483647 - 1, 2147483647}},
                       1, sx_complex(9, 9))[0],
              (std::vector<sx_complex>{{1, 1}, {0, 0}, {0, 0}, {0, 0}}));
    // An empty table maps everything to zeros.
    auto none = sx_make_chunks_to_symbols_if({}, 3);
    EXPECT_EQ(run_work(none, std::vector<std::vector<int32_t>>{{0, 5}}, 3, 99.0f)[0],
              std::vector<float>(6, 0.0f));
}

TEST(ChunksToSymbols, CallOfPartSymbolsWritesWholeSymbolsOnly)
{
    auto bf = sx_make_chunks_to_symbols_bf({1, 2, 3, 4}, 2);
    const std::vector<uint8_t> in{1, 0, 1};
    std::vector<float> out(6, -1);
    std::vector<const void*> in_items{in.data()};
    std::vector<void*> out_items{out.data()};
    // Five values hold two whole symbols, so work returns 4 and leaves the fifth place at -1. The
    // third index is not used.
    EXPECT_EQ(bf->work(5, in_items, out_items), 4);
    EXPECT_EQ(out, (std::vector<float>{3, 4, 1, 2, -1, -1}));
}

TEST(ChunksToSymbols, BadDimensionOrTableIsRefused)
{
    // The message shows where the refusal comes from. With D = -5 the two table values would not
    // divide evenly either, yet the error is still that of set_output_multiple, so D is judged
    // before the table length.
    for (int D : {0, -1, -5}) {
        SCOPED_TRACE(D);
        try {
            sx_make_chunks_to_symbols_bf({1, 2}, D);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "sx_block::set_output_multiple");
        }
    }
    // A table must hold whole symbols: 3 values do not divide by 2, nor 1 by 4.
    EXPECT_THROW(sx_make_chunks_to_symbols_bf({1, 2, 3}, 2), std::invalid_argument);
    EXPECT_THROW(sx_make_chunks_to_symbols_ic({sx_complex(1, 0)}, 4), std::invalid_argument);
}

class ChunksToSymbolsGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // The setting must be in the environment before the test body creates and runs its top block.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

TEST_P(ChunksToSymbolsGraph, OutputDoesNotDependOnCallSizes)
{
    const int D = 3;
    // The values encode their own origin: the tens give the index and the units the place within
    // the symbol, so 21 is the middle value of symbol 2.
    const std::vector<float> table{0, 1, 2, 10, 11, 12, 20, 21, 22, 30, 31, 32};
    std::vector<uint8_t> in;
    std::vector<float> want;
    for (int i = 0; i < 400; i++) {
        // The indices cycle through 0, 2, 4, 1, 3, so one in five falls outside the table and
        // zeros are mixed in with real symbols.
        in.push_back(static_cast<uint8_t>((i * 7) % 5)); // 4 is outside the table
        for (int j = 0; j < D; j++)
            want.push_back(in.back() < 4 ? table[size_t(in.back()) * D + size_t(j)] : 0.0f);
    }
    // 1 and 7 are not multiples of D = 3, so these caps do not line up with whole symbols, while
    // 100000 exceeds the 1200 values of the full output.
    for (int max_n : {1, 7, 100000}) {
        SCOPED_TRACE(max_n);
        sx_top_block_sptr tb = sx_make_top_block("chunks");
        auto src = sx_make_vector_source_b(in, false, 1);
        auto map = sx_make_chunks_to_symbols_bf(table, D);
        auto sink = sx_make_vector_sink_f(1);
        tb->connect(src, 0, map, 0);
        tb->connect(map, 0, sink, 0);
        tb->run(max_n);
        EXPECT_EQ(sink->data(), want);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, ChunksToSymbolsGraph, ::testing::Values("STS", "TPB"));

} // namespace
