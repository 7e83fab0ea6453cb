/*
 * Checks that splitting packed items into k-bit chunks, and joining such chunks back into items,
 * follows the chosen bit order and loses no bits. The hand-driven tests go through Driver, which
 * fills the input buffers, asks forecast, calls general_work and drains the outputs, while bits_of
 * and chunks_of work out the expected chunks without the blocks. A block keeps a bit index between
 * calls, so the order and sizes of the calls in a test matter: an item counts as consumed once its
 * last bit is taken. The graph tests repeat the round trip inside a running top block under two
 * scheduler settings.
 */
#include <sx_packed_to_unpacked.h>
#include <sx_unpacked_to_packed.h>

#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

// Drives the general_work of one block by hand through real buffers, the
// way the executor does: forecast first, then the call only when every
// input holds what forecast asks for.
template <typename T> class Driver {
  public:
    Driver(const sx_block_sptr& block, int nstreams) : d_block(block)
    {
        // The detail has to be in place before the loop, which hangs the buffers of each stream on
        // it.
        block->set_detail(sx_make_block_detail(nstreams, nstreams));
        for (int i = 0; i < nstreams; i++) {
            // The input buffer gets an empty block pointer because the test itself is its writer.
            // The output side mirrors this: the buffer belongs to the block and its reader has no
            // block, since pull does the reading.
            sx_buffer_sptr up = sx_make_buffer(1 << 16, sizeof(T), sx_block_sptr());
            block->detail()->set_input(i, sx_buffer_add_reader(up, 0, block));
            d_up.push_back(up);
            sx_buffer_sptr out = sx_make_buffer(1 << 16, sizeof(T), block);
            block->detail()->set_output(i, out);
            d_down.push_back(sx_buffer_add_reader(out, 0, sx_block_sptr()));
        }
    }
    // Takes away the detail installed by the constructor, so the block no longer holds these
    // buffers once the driver is gone.
    ~Driver() { d_block->set_detail(sx_block_detail_sptr()); }

    // Copies the items first and advances the write pointer afterwards, which is what makes them
    // visible to items_available in call. Nothing checks the free space, so a test has to stay
    // well within the 65536 items requested for each buffer.
    void push(int stream, const std::vector<T>& items)
    {
        std::memcpy(d_up[stream]->write_pointer(), items.data(), items.size() * sizeof(T));
        d_up[stream]->update_write_pointer(static_cast<int>(items.size()));
    }

    // Returns the forecast for n output items. The -1 filler exposes a stream that forecast leaves
    // unset, and the streams must agree because call compares all of them with this one number.
    int required(int n)
    {
        std::vector<int> r(d_up.size(), -1);
        d_block->forecast(n, r);
        for (int v : r)
            EXPECT_EQ(v, r[0]);
        return r[0];
    }

    // One call of n items when the inputs allow it; -2 when they do not.
    int call(int n)
    {
        sx_block_detail_sptr d = d_block->detail();
        const int need = required(n);
        std::vector<int> available(d->ninputs());
        std::vector<const void*> in(d->ninputs());
        std::vector<void*> out(d->noutputs());
        for (unsigned i = 0; i < d->ninputs(); i++) {
            // Availability is checked before general_work runs, so a refused call leaves the bit
            // index and the buffers as they were.
            available[i] = d->input(i)->items_available();
            if (available[i] < need)
                return -2;
            in[i] = d->input(i)->read_pointer();
        }
        for (unsigned j = 0; j < d->noutputs(); j++)
            out[j] = d->output(j)->write_pointer();
        int r = d_block->general_work(n, available, in, out);
        // Only the output side is advanced here. The input count that consumed reports comes from
        // the block, which consumes during general_work.
        if (r > 0)
            d->produce_each(r);
        return r;
    }

    // Returns everything produced since the last pull, even over several calls, and then releases
    // it. The copy is made before the read pointer moves because p points straight into the
    // buffer.
    std::vector<T> pull(int stream)
    {
        const sx_buffer_reader_sptr& r = d_down[stream];
        int n = r->items_available();
        const T* p = static_cast<const T*>(r->read_pointer());
        std::vector<T> items(p, p + n);
        r->update_read_pointer(n);
        return items;
    }

    uint64_t consumed(int stream) { return d_block->nitems_read(stream); }

  private:
    sx_block_sptr d_block;
    std::vector<sx_buffer_sptr> d_up;
    std::vector<sx_buffer_reader_sptr> d_down;
};

// Reference: the bits of the items in stream order, one bit per element.
template <typename T> std::vector<int> bits_of(const std::vector<T>& items, sx_endianness_t order)
{
    // Shifting the unsigned form avoids right shifts of negative values for the signed item types.
    typedef typename std::make_unsigned<T>::type U;
    const int W = 8 * sizeof(T);
    std::vector<int> bits;
    for (T item : items)
        for (int b = 0; b < W; b++) {
            // With 0xB4 (10110100), high bit first visits positions 7 down to 0 and gives
            // 1,0,1,1,0,1,0,0. Low bit first visits 0 up to 7 and gives 0,0,1,0,1,1,0,1.
            const int pos = order == SX_HIGH_BIT_FIRST ? W - 1 - b : b;
            bits.push_back((static_cast<U>(item) >> pos) & 1);
        }
    return bits;
}

// Reference: chunks of k bits, the first bit of each as its high bit.
template <typename T> std::vector<T> chunks_of(const std::vector<int>& bits, unsigned k)
{
    typedef typename std::make_unsigned<T>::type U;
    std::vector<T> out;
    // Trailing bits that do not fill a chunk are dropped. k must be at least 1, or i would never
    // advance.
    for (size_t i = 0; i + k <= bits.size(); i += k) {
        uint64_t x = 0;
        for (unsigned b = 0; b < k; b++)
            x = (x << 1) | static_cast<uint64_t>(bits[i + b]);
        // When k is wider than T, the narrowing keeps the last bits of the chunk: 1111111100 in a
        // uint8_t becomes 0xFC. This is the same rule WideChunkKeepsItsLastBits expects of the
        // block.
        out.push_back(static_cast<T>(static_cast<U>(x)));
    }
    return out;
}

// The same n and seed give the same items on every run, so a failure can be repeated. Each 32-bit
// draw is cut to the width of T.
template <typename T> std::vector<T> random_items(size_t n, unsigned seed)
{
    typedef typename std::make_unsigned<T>::type U;
    std::mt19937 gen(seed);
    std::vector<T> v;
    for (size_t i = 0; i < n; i++)
        v.push_back(static_cast<T>(static_cast<U>(gen())));
    return v;
}

TEST(BitPacking, NamesAndRates)
{
    // The rate is output items per input item for an item of W bits: W/k when unpacking and k/W
    // when packing. The 40-bit case shows that an unpacked chunk may be wider than its item,
    // giving 32/40 = 0.8.
    struct Case {
        sx_block_sptr block;
        const char* name;
        int item_size;
        double rate;
    } cases[] = {
        {sx_make_packed_to_unpacked_bb(3, SX_HIGH_BIT_FIRST), "packed_to_unpacked_bb", 1, 8.0 / 3},
        {sx_make_packed_to_unpacked_ss(5, SX_LOW_BIT_FIRST), "packed_to_unpacked_ss", 2, 16.0 / 5},
        {sx_make_packed_to_unpacked_ii(40, SX_HIGH_BIT_FIRST), "packed_to_unpacked_ii", 4, 0.8},
        {sx_make_unpacked_to_packed_bb(3, SX_HIGH_BIT_FIRST), "unpacked_to_packed_bb", 1, 0.375},
        {sx_make_unpacked_to_packed_ss(16, SX_LOW_BIT_FIRST), "unpacked_to_packed_ss", 2, 1.0},
        {sx_make_unpacked_to_packed_ii(1, SX_HIGH_BIT_FIRST), "unpacked_to_packed_ii", 4, 1.0 / 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.block->name(), c.name);
        EXPECT_EQ(c.block->input_signature()->sizeof_stream_item(0), c.item_size);
        EXPECT_EQ(c.block->output_signature()->sizeof_stream_item(0), c.item_size);
        EXPECT_EQ(c.block->input_signature()->max_stream_count(), SX_IO_UNBOUNDED);
        EXPECT_DOUBLE_EQ(c.block->relative_rate(), c.rate);
        EXPECT_FALSE(c.block->fixed_rate());
        // Any number of streams is fine as long as inputs and outputs match in number.
        EXPECT_TRUE(c.block->check_topology(2, 2));
        EXPECT_FALSE(c.block->check_topology(2, 1));
        EXPECT_FALSE(c.block->check_topology(1, 3));
    }
}

TEST(BitPacking, UnpackingTakesBitsInTheGivenOrder)
{
    // 0xB4 is 10110100. High bit first with k = 2 splits it into 10 11 01 00, so 2,3,1,0. Low bit
    // first reads it backwards as 00 10 11 01, so 0,2,3,1. The order decides which bit is read
    // next, while the first bit read is the high bit of its chunk in both orders.
    struct Case {
        uint8_t byte;
        unsigned k;
        sx_endianness_t order;
        std::vector<uint8_t> want;
    } cases[] = {
        {0x01, 1, SX_HIGH_BIT_FIRST, {0, 0, 0, 0, 0, 0, 0, 1}},
        {0x01, 1, SX_LOW_BIT_FIRST, {1, 0, 0, 0, 0, 0, 0, 0}},
        {0xB4, 2, SX_HIGH_BIT_FIRST, {2, 3, 1, 0}},
        {0xB4, 2, SX_LOW_BIT_FIRST, {0, 2, 3, 1}},
        {0xB4, 8, SX_LOW_BIT_FIRST, {0x2D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.byte) << " k " << c.k << " order " << c.order);
        auto b = sx_make_packed_to_unpacked_bb(c.k, c.order);
        Driver<uint8_t> drv(b, 1);
        drv.push(0, {c.byte});
        const int n = static_cast<int>(c.want.size());
        EXPECT_EQ(drv.call(n), n);
        EXPECT_EQ(drv.pull(0), c.want);
        // Every row takes all 8 bits of the byte, so exactly one item is consumed.
        EXPECT_EQ(drv.consumed(0), 1u);
    }
}

TEST(BitPacking, UnpackingCarriesAPartlyUsedItem)
{
    auto b = sx_make_packed_to_unpacked_bb(3, SX_HIGH_BIT_FIRST);
    Driver<uint8_t> drv(b, 1);
    EXPECT_EQ(drv.required(1), 1);
    drv.push(0, {0xB4, 0x5A, 0xC3});
    EXPECT_EQ(drv.call(1), 1);
    EXPECT_EQ(drv.pull(0), std::vector<uint8_t>{5}); // 101 of 10110100
    // Three of the eight bits are used, so the byte must stay in the buffer for the next call.
    EXPECT_EQ(drv.consumed(0), 0u);
    // The index is now 3: two more chunks need 3 + 6 bits, two items.
    EXPECT_EQ(drv.required(2), 2);
    // Single-item calls force the index to carry over each time, including chunks that straddle
    // two bytes: the third chunk takes bits 6 and 7 of the first byte and bit 0 of the second.
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(drv.call(1), 1);
    EXPECT_EQ(drv.consumed(0), 3u);
    const std::vector<uint8_t> all =
        chunks_of<uint8_t>(bits_of<uint8_t>({0xB4, 0x5A, 0xC3}, SX_HIGH_BIT_FIRST), 3);
    ASSERT_EQ(all.size(), 8u);
    // The first chunk was already pulled above, so the comparison starts at the second.
    EXPECT_EQ(drv.pull(0), std::vector<uint8_t>(all.begin() + 1, all.end()));
}

TEST(BitPacking, WideChunkKeepsItsLastBits)
{
    // 10 bits per chunk from 8-bit items: only the last 8 remain.
    auto b = sx_make_packed_to_unpacked_bb(10, SX_HIGH_BIT_FIRST);
    Driver<uint8_t> drv(b, 1);
    drv.push(0, {0xFF, 0x00, 0xAA, 0x55, 0x0F});
    // Four chunks of 10 bits use exactly the 40 bits of the five bytes.
    EXPECT_EQ(drv.call(4), 4);
    // Chunks 1111111100 0000001010 1010010101 0100001111.
    EXPECT_EQ(drv.pull(0), (std::vector<uint8_t>{0xFC, 0x0A, 0x95, 0x0F}));
    EXPECT_EQ(drv.consumed(0), 5u);
}

TEST(BitPacking, PackingFillsItemsInTheGivenOrder)
{
    const std::vector<uint8_t> bits{1, 0, 1, 1, 0, 1, 0, 0};
    auto high = sx_make_unpacked_to_packed_bb(1, SX_HIGH_BIT_FIRST);
    Driver<uint8_t> dh(high, 1);
    dh.push(0, bits);
    EXPECT_EQ(dh.call(1), 1);
    EXPECT_EQ(dh.pull(0), std::vector<uint8_t>{0xB4});

    // The same bits fill the byte from bit 0 upwards: 1 + 4 + 8 + 32 = 45, which is 0x2D.
    auto low = sx_make_unpacked_to_packed_bb(1, SX_LOW_BIT_FIRST);
    Driver<uint8_t> dl(low, 1);
    dl.push(0, bits);
    EXPECT_EQ(dl.call(1), 1);
    EXPECT_EQ(dl.pull(0), std::vector<uint8_t>{0x2D});

    // Only the low k bits of an input item count.
    auto masked = sx_make_unpacked_to_packed_bb(1, SX_HIGH_BIT_FIRST);
    Driver<uint8_t> dm(masked, 1);
    // 0xFF and 0xFE differ only in their lowest bit, so with k = 1 they count as 1 and 0 and the
    // byte is 10101010.
    dm.push(0, {0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFE});
    EXPECT_EQ(dm.call(1), 1);
    EXPECT_EQ(dm.pull(0), std::vector<uint8_t>{0xAA});
}

TEST(BitPacking, PackingCarriesAPartlyUsedItem)
{
    auto b = sx_make_unpacked_to_packed_bb(3, SX_HIGH_BIT_FIRST);
    Driver<uint8_t> drv(b, 1);
    // 8 bits at 3 per input round up to three items.
    EXPECT_EQ(drv.required(1), 3);
    drv.push(0, {5, 3, 7, 0, 6, 1, 2, 4});
    EXPECT_EQ(drv.call(1), 1);
    // 101, 011 and the first two bits of 111 make 10101111. The third input still has one bit
    // left, so only two are consumed.
    EXPECT_EQ(drv.pull(0), std::vector<uint8_t>{0xAF});
    EXPECT_EQ(drv.consumed(0), 2u);
    // The index is 2: one more item needs 2 + 8 bits, four input items.
    EXPECT_EQ(drv.required(1), 4);
    // Two bytes from index 2 need 2 + 16 = 18 bits, exactly the six inputs still unconsumed.
    EXPECT_EQ(drv.call(2), 2);
    // The last bit of 7 (111), then 000 110 001 010 100.
    EXPECT_EQ(drv.pull(0), (std::vector<uint8_t>{0x8C, 0x54}));
    EXPECT_EQ(drv.consumed(0), 8u);
}

TEST(BitPacking, StreamsConvertAlikeFromTheSameIndex)
{
    auto b = sx_make_packed_to_unpacked_ss(5, SX_LOW_BIT_FIRST);
    Driver<int16_t> drv(b, 2);
    const auto a = random_items<int16_t>(4, 1), c = random_items<int16_t>(4, 2);
    drv.push(0, a);
    drv.push(1, c);
    // Three chunks use 15 of the 16 bits, so the second call starts at bit 15 of the first item on
    // both streams. A block that moved its index once per stream would start the second stream at
    // the wrong bit.
    EXPECT_EQ(drv.call(3), 3);
    EXPECT_EQ(drv.call(4), 4);
    // Seven chunks are 35 bits: two whole items and 3 bits of a third, which stays unconsumed.
    EXPECT_EQ(drv.consumed(0), 2u);
    EXPECT_EQ(drv.consumed(1), 2u);
    const auto wa = chunks_of<int16_t>(bits_of(a, SX_LOW_BIT_FIRST), 5);
    const auto wc = chunks_of<int16_t>(bits_of(c, SX_LOW_BIT_FIRST), 5);
    EXPECT_EQ(drv.pull(0), std::vector<int16_t>(wa.begin(), wa.begin() + 7));
    EXPECT_EQ(drv.pull(1), std::vector<int16_t>(wc.begin(), wc.begin() + 7));
}

TEST(BitPacking, NoItemsWritesAndConsumesNothing)
{
    auto u = sx_make_packed_to_unpacked_ii(7, SX_HIGH_BIT_FIRST);
    Driver<int32_t> du(u, 1);
    du.push(0, {1, 2});
    // The result must be 0 and not the -2 of a refused call, so general_work really ran with an
    // empty request.
    EXPECT_EQ(du.call(0), 0);
    EXPECT_EQ(du.consumed(0), 0u);
    EXPECT_TRUE(du.pull(0).empty());
    auto p = sx_make_unpacked_to_packed_ii(7, SX_HIGH_BIT_FIRST);
    Driver<int32_t> dp(p, 1);
    dp.push(0, {1, 2});
    EXPECT_EQ(dp.call(0), 0);
    EXPECT_EQ(dp.consumed(0), 0u);
}

TEST(BitPacking, BadChunkWidthsAndOrdersAreRefused)
{
    const sx_endianness_t bad = static_cast<sx_endianness_t>(2);
    // Zero is refused in both directions, but only packing has an upper limit, the item width: 9,
    // 17 and 33 are each one bit too many. Unpacking accepts 12 bits from 8-bit items, as the last
    // line shows.
    EXPECT_THROW(sx_make_packed_to_unpacked_bb(0, SX_HIGH_BIT_FIRST), std::invalid_argument);
    EXPECT_THROW(sx_make_packed_to_unpacked_ss(0, SX_LOW_BIT_FIRST), std::invalid_argument);
    EXPECT_THROW(sx_make_packed_to_unpacked_ii(1, bad), std::invalid_argument);
    EXPECT_THROW(sx_make_unpacked_to_packed_bb(0, SX_HIGH_BIT_FIRST), std::invalid_argument);
    EXPECT_THROW(sx_make_unpacked_to_packed_bb(9, SX_HIGH_BIT_FIRST), std::invalid_argument);
    EXPECT_THROW(sx_make_unpacked_to_packed_ss(17, SX_LOW_BIT_FIRST), std::invalid_argument);
    EXPECT_THROW(sx_make_unpacked_to_packed_ii(33, SX_LOW_BIT_FIRST), std::invalid_argument);
    EXPECT_THROW(sx_make_unpacked_to_packed_ss(4, bad), std::invalid_argument);
    // The widest chunks are accepted.
    EXPECT_NO_THROW(sx_make_unpacked_to_packed_ii(32, SX_LOW_BIT_FIRST));
    EXPECT_NO_THROW(sx_make_packed_to_unpacked_bb(12, SX_LOW_BIT_FIRST));
}

// Unpacks, checks against the reference, packs again, with calls of
// varying sizes; every k up to the width and both orders.
template <typename T> void round_trip_by_hand()
{
    // Stopping at the item width keeps the trip lossless, since a wider chunk would lose its
    // leading bits when stored in a T.
    const unsigned W = 8 * sizeof(T);
    for (unsigned k = 1; k <= W; k++) {
        // 8k items of W bits hold 8kW bits, which is 8W chunks with nothing left over. For W = 8
        // and k = 3 that is 24 items and 64 chunks.
        const size_t nitems = 8 * k; // a whole number of chunks
        for (sx_endianness_t order : {SX_HIGH_BIT_FIRST, SX_LOW_BIT_FIRST}) {
            SCOPED_TRACE(testing::Message() << "W " << W << " k " << k << " order " << order);
            const std::vector<T> packed = random_items<T>(nitems, 100 * k + order);
            const std::vector<T> want = chunks_of<T>(bits_of(packed, order), k);
            ASSERT_EQ(want.size() * k, nitems * W);

            // Mind the names: un is the block that packs and up the one that unpacks, driven by dp
            // and du in turn.
            auto un = sx_make_unpacked_to_packed<T>(k, order);
            auto up = sx_make_packed_to_unpacked<T>(k, order);
            Driver<T> du(up, 1), dp(un, 1);
            du.push(0, packed);
            std::mt19937 gen(k);
            std::vector<T> chunks;
            while (chunks.size() < want.size()) {
                // Sizes run from 1 to 13 and are capped at what is still missing, so forecast does
                // not ask for more input than was pushed.
                int n = std::min<int>(1 + static_cast<int>(gen() % 13),
                                      static_cast<int>(want.size() - chunks.size()));
                // This has to be an ASSERT: a refused call adds no chunks, and the loop would
                // never end.
                ASSERT_EQ(du.call(n), n);
                for (T v : du.pull(0))
                    chunks.push_back(v);
            }
            EXPECT_EQ(du.consumed(0), nitems);
            ASSERT_EQ(chunks, want);

            dp.push(0, chunks);
            std::vector<T> again;
            while (again.size() < nitems) {
                int n = std::min<int>(1 + static_cast<int>(gen() % 5),
                                      static_cast<int>(nitems - again.size()));
                ASSERT_EQ(dp.call(n), n);
                for (T v : dp.pull(0))
                    again.push_back(v);
            }
            EXPECT_EQ(dp.consumed(0), chunks.size());
            EXPECT_EQ(again, packed);
        }
    }
}

TEST(BitPacking, RoundTripForEveryChunkWidthAndOrder)
{
    round_trip_by_hand<uint8_t>();
    round_trip_by_hand<int16_t>();
    round_trip_by_hand<int32_t>();
}

// The environment belongs to the whole process, so the variable is set before each test body
// builds its graph and removed afterwards to keep it from reaching later tests.
class BitPackingGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

TEST_P(BitPackingGraph, RoundTripDoesNotDependOnCallSizes)
{
    // 360 bytes are 2880 bits, which 1, 3, 5 and 8 all divide, so no bits are stranded at the end
    // and the packed sink can be compared in full.
    const std::vector<uint8_t> packed = random_items<uint8_t>(3 * 120, 7);
    for (unsigned k : {1u, 3u, 5u, 8u}) {
        for (sx_endianness_t order : {SX_HIGH_BIT_FIRST, SX_LOW_BIT_FIRST}) {
            const std::vector<uint8_t> chunks = chunks_of<uint8_t>(bits_of(packed, order), k);
            for (int max_n : {1, 7, 100000}) {
                SCOPED_TRACE(testing::Message()
                             << "k " << k << " order " << order << " max " << max_n);
                // Each cap gets a new graph because the blocks carry a bit index and the sinks
                // collect data.
                sx_top_block_sptr tb = sx_make_top_block("bits");
                auto src = sx_make_vector_source_b(packed, false, 1);
                auto up = sx_make_packed_to_unpacked_bb(k, order);
                auto pk = sx_make_unpacked_to_packed_bb(k, order);
                auto mid = sx_make_vector_sink_b(1);
                auto sink = sx_make_vector_sink_b(1);
                tb->connect(src, 0, up, 0);
                // The unpacked stream feeds both the sink mid and the packer, so a failure shows
                // which half of the trip went wrong.
                tb->connect(up, 0, mid, 0);
                tb->connect(up, 0, pk, 0);
                tb->connect(pk, 0, sink, 0);
                tb->run(max_n);
                EXPECT_EQ(mid->data(), chunks);
                EXPECT_EQ(sink->data(), packed);
            }
        }
    }
}

// Each string reaches SetUp through GetParam, so the graph test runs once with each scheduler
// setting.
INSTANTIATE_TEST_SUITE_P(Schedulers, BitPackingGraph, ::testing::Values("STS", "TPB"));

} // namespace
