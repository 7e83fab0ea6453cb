/*
 * Feeds bit streams to the framer and packet sinks and compares the messages they put in a queue
 * with hand-made or oracle-built ones. Helpers turn numbers into bits, most significant first, and
 * then into flagged bytes for the framer sink or +1/-1 floats for the packet sink. The first tests
 * call work() directly through feed(), whole or one item at a time; the later ones run the sinks
 * in graphs under two schedulers. Each check ends in drain(), which empties the queue so that it
 * can be used again. The access code helpers are tested on their own against a bit-by-bit count.
 */
#include <access_code_match.h>
#include <sx_framer_sink_1.h>
#include <sx_head.h>
#include <sx_msg_queue.h>
#include <sx_packet_sink.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include "block_in_graph.h"

#include <oracle.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// One expected or received message. The comparison of param1 is exact, which suits the small whole
// numbers that the header tests expect there.
struct message {
    double param1;
    std::vector<unsigned char> payload;
    bool operator==(const message& o) const { return param1 == o.param1 && payload == o.payload; }
};

std::vector<message> read_messages(const std::string& name)
{
    std::vector<char> raw = sxtest::read_vector<char>(name);
    std::vector<message> out;
    size_t p = 0;
    // A record is an 8-byte double, a 4-byte payload length and then the payload, in host byte
    // order with no padding. That is why the fields are copied out one at a time instead of
    // reading a struct; fewer than 12 bytes left ends the list.
    while (p + 12 <= raw.size()) {
        message m;
        int32_t len;
        std::memcpy(&m.param1, raw.data() + p, 8);
        std::memcpy(&len, raw.data() + p + 8, 4);
        p += 12;
        m.payload.assign(raw.begin() + long(p), raw.begin() + long(p) + len);
        p += size_t(len);
        out.push_back(m);
    }
    return out;
}

// Every message in the queue, checking code and param2 on the way.
std::vector<message> drain(const sx_msg_queue_sptr& q)
{
    std::vector<message> out;
    // A null message means the queue is empty and ends the loop without blocking.
    while (sx_message_sptr m = q->delete_head_nowait()) {
        EXPECT_EQ(0, m->code());
        EXPECT_EQ(0.0, m->param2());
        out.push_back(
            {m->param1(), std::vector<unsigned char>(m->payload(), m->payload() + m->length())});
    }
    return out;
}

// The highest of the n bits comes first: bits_of(0xA5, 8) gives 1 0 1 0 0 1 0 1. n must not exceed
// 64, since the shift is on a 64-bit value.
std::vector<unsigned> bits_of(uint64_t v, int n)
{
    std::vector<unsigned> b;
    for (int k = n - 1; k >= 0; k--)
        b.push_back(unsigned(v >> k) & 1);
    return b;
}

// Flagged bytes for the framer sink: the flag on the first bit.
std::vector<unsigned char> flagged(const std::vector<unsigned>& bits)
{
    std::vector<unsigned char> v;
    for (size_t i = 0; i < bits.size(); i++)
        v.push_back((unsigned char)(bits[i] | (i == 0 ? 2 : 0)));
    return v;
}

// The header carries the same 16 bits twice, and a sink drops a packet whose halves differ. For
// the framer sink the low 12 bits are the payload length in bytes and the top 4 become param1; the
// packet sink cases use the value as a length up to 4096.
std::vector<unsigned> header(uint32_t half)
{
    return bits_of((uint64_t(half) << 16) | half, 32);
}

// Sending one item per call makes the sink carry its whole state from call to call, so a header or
// byte split between calls must give the same messages. The output list stays empty because sinks
// have no outputs. The return type must be void for ASSERT_EQ to be usable here.
template <typename T, typename B> void feed(B& block, const std::vector<T>& in, bool one_by_one)
{
    std::vector<void*> outs;
    if (one_by_one) {
        for (const T& x : in) {
            std::vector<const void*> ins{&x};
            ASSERT_EQ(1, block.work(1, ins, outs));
        }
    } else {
        std::vector<const void*> ins{in.data()};
        ASSERT_EQ(int(in.size()), block.work(int(in.size()), ins, outs));
    }
}

const uint64_t SYNC = 0x0123456789ABCDEFULL;
// The first eight bytes equal SYNC. The streams carry only those 64 bits and must still match, so
// the ninth byte must not take part in the comparison.
const std::vector<unsigned char> SYNC_VECTOR{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x99};

// The sync word of the stream builder.
const std::vector<unsigned char> FRAMING_SYNC{0xAC, 0xDD, 0xA4, 0xE2, 0xF2, 0x8C, 0x20, 0xFC};

std::vector<float> soft(const std::vector<unsigned>& bits)
{
    std::vector<float> v;
    for (unsigned b : bits)
        v.push_back(b ? 1.0f : -1.0f);
    return v;
}

std::vector<unsigned> concat(std::initializer_list<std::vector<unsigned>> parts)
{
    std::vector<unsigned> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

} // namespace

TEST(AccessCodeMatch, PopcountUnderTheMaskAgainstTheThreshold)
{
    std::mt19937_64 gen(1);
    for (unsigned n = 0; n <= 64; n++) {
        const uint64_t mask = sigmill::detail::access_code_mask(n);
        // Setting the bits one by one from the top avoids a shift by 64, which would be undefined
        // for n = 0.
        uint64_t want_mask = 0;
        for (unsigned k = 0; k < n; k++)
            want_mask |= uint64_t(1) << (63 - k);
        ASSERT_EQ(want_mask, mask) << n;
        for (int t = 0; t < 20; t++) {
            const uint64_t code = gen() & mask;
            uint64_t reg = code;
            const int flips = int(gen() % (n + 1));
            // The same bit may be drawn twice and flip back, so the distance is counted below from
            // reg and not taken from flips. The inner test of n keeps the modulus from being zero.
            for (int f = 0; f < flips; f++)
                reg ^= uint64_t(1) << (63 - gen() % (n ? n : 1));
            reg ^= gen() & ~mask; // bits outside the code do not count
            int diff = 0;
            for (unsigned k = 0; k < n; k++)
                diff += int(((reg ^ code) >> (63 - k)) & 1);
            for (int thr : {-5, -1, 0, 1, 2, 3, 12, 64}) {
                // A negative threshold matches any register, however many bits differ. The packet
                // sink test below treats -1 differently: there it stands for 12.
                const bool want = thr < 0 || diff <= thr;
                ASSERT_EQ(want, sigmill::detail::access_code_matches(reg, code, mask, thr))
                    << n << " " << thr << " " << diff;
            }
        }
    }
    sigmill::detail::access_code c;
    EXPECT_TRUE(sigmill::detail::parse_access_code("1a0", c)); // 'a' is odd: a 1
    EXPECT_EQ(3u, c.length);
    // The bits 1, 1, 0 sit at the top of the word, so the highest hex digit is 1100, or 0xC.
    EXPECT_EQ(uint64_t(0xC) << 60, c.code);
    EXPECT_FALSE(sigmill::detail::parse_access_code(std::string(65, '1'), c));
    // A code longer than 64 bits is refused and the earlier result is left as it was.
    EXPECT_EQ(3u, c.length);
}

TEST(FramerSink, HeaderAndPayloadCases)
{
    auto q = sx_make_msg_queue();
    auto sink = sx_make_framer_sink_1(q);
    EXPECT_EQ("framer_sink_1", sink->name());
    const std::vector<unsigned char> data{0x12, 0xff, 0x00, 0x80, 0x5a};
    std::vector<unsigned> bits;
    for (unsigned char b : data)
        for (unsigned x : bits_of(b, 8))
            bits.push_back(x);
    std::vector<unsigned char> in{0, 4, 1}; // no flag yet
    // The header 0x3005 gives param1 3 and a length of 5 bytes.
    auto pkt = flagged(concat({header((3 << 12) | 5), bits}));
    pkt[7] |= 2; // flags inside a packet are ignored
    // Index 7 lies in the 32 header bits, and index 40 is the first bit of the second payload
    // byte, so both parts are covered.
    pkt[40] |= 2;
    in.insert(in.end(), pkt.begin(), pkt.end());
    auto empty = flagged(header((7 << 12) | 0));
    in.insert(in.end(), empty.begin(), empty.end());
    // The halves 5 and 6 differ, so this header gives no message, and the sink must look for a
    // flag again to catch the packet after it.
    auto bad = flagged(bits_of((uint64_t(5) << 16) | 6, 32));
    in.insert(in.end(), bad.begin(), bad.end());
    auto again = flagged(concat({header(1), bits_of(0xA5, 8)}));
    in.insert(in.end(), again.begin(), again.end());
    // The second pass reuses the same sink, so it also shows that a finished stream leaves the
    // sink ready for the next one.
    for (bool one : {false, true}) {
        feed(*sink, in, one);
        auto got = drain(q);
        ASSERT_EQ(3u, got.size());
        EXPECT_EQ((message{3.0, data}), got[0]);
        EXPECT_EQ((message{7.0, {}}), got[1]);
        EXPECT_EQ((message{0.0, {0xA5}}), got[2]);
    }
}

TEST(FramerSink, BuiltStreamsGiveTheExpectedMessages)
{
    sxtest::run_oracle("framing.py", "framer 11 40 framer_in.u8 framer_msgs.bin");
    auto in = sxtest::read_vector<unsigned char>("framer_in.u8");
    auto want = read_messages("framer_msgs.bin");
    ASSERT_EQ(40u, want.size());
    auto q = sx_make_msg_queue();
    auto sink = sx_make_framer_sink_1(q);
    feed(*sink, in, false);
    EXPECT_TRUE(drain(q) == want);
}

TEST(PacketSink, HeaderLengthsThresholdAndSlicing)
{
    try {
        sx_make_packet_sink({1, 2, 3, 4, 5, 6, 7}, sx_make_msg_queue(), 0);
        ADD_FAILURE() << "short sync vector accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("sx_packet_sink: sync_vector must hold at least 8 bytes", e.what());
    }
    auto q = sx_make_msg_queue();
    auto sink = sx_make_packet_sink(SYNC_VECTOR, q, 0);
    EXPECT_EQ("packet_sink", sink->name());
    std::vector<unsigned> big;
    for (int i = 0; i < 4096 * 8; i++)
        big.push_back(unsigned(i % 3 == 0));
    // Four packets test the length limit: 4096 is accepted, 4097 and the unequal halves 5 and 6
    // are dropped, and 0 gives an empty message. Each dropped header is followed directly by a
    // sync word, which the sink must still find.
    auto in = soft(concat({bits_of(SYNC, 64), header(4096), big, bits_of(SYNC, 64), header(4097),
                           bits_of(SYNC, 64), bits_of((uint64_t(5) << 16) | 6, 32),
                           bits_of(SYNC, 64), header(0)}));
    feed(*sink, in, false);
    auto got = drain(q);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(4096u, got[0].payload.size());
    EXPECT_EQ(0x92, got[0].payload[0]); // 1 0 0 1 0 0 1 0
    EXPECT_TRUE(got[1].payload.empty());

    // Threshold -1 is 12: 12 wrong sync bits match, 13 do not.
    for (int wrong : {12, 13}) {
        auto s = sx_make_packet_sink(SYNC_VECTOR, q, -1);
        uint64_t w = SYNC;
        // The flipped positions 0, 5, 10 and so on are distinct, and the thirteenth is bit 60, so
        // exactly `wrong` bits of the 64 differ.
        for (int k = 0; k < wrong; k++)
            w ^= uint64_t(1) << (5 * k);
        feed(*s, soft(concat({bits_of(w, 64), header(1), bits_of(0x3C, 8)})), false);
        EXPECT_EQ(wrong == 12 ? 1u : 0u, drain(q).size()) << wrong;
    }
    // 0.0 and NaN slice to 0.
    auto z = sx_make_packet_sink(SYNC_VECTOR, q, 0);
    auto zin = soft(concat({bits_of(SYNC, 64), header(1), bits_of(0x81, 8)}));
    // The payload 0x81 is 1 0 0 0 0 0 0 1. Its last bit becomes 0.0 and its first NaN, both read
    // as 0, while the tiny positive value makes the second bit 1, which leaves 0x40.
    zin[64 + 32 + 7] = 0.0f;
    zin[64 + 32 + 0] = std::nanf("");
    zin[64 + 32 + 1] = 1e-30f;
    feed(*z, zin, true);
    auto zm = drain(q);
    ASSERT_EQ(1u, zm.size());
    EXPECT_EQ((std::vector<unsigned char>{0x40}), zm[0].payload);
}

TEST(PacketSink, BuiltStreamsGiveTheExpectedMessages)
{
    for (int wrong : {0, 3}) {
        const std::string tag = std::to_string(wrong);
        sxtest::run_oracle("framing.py", "packet 7 30 " + tag + " packet_in" + tag +
                                             ".f32 packet_msgs" + tag + ".bin");
        auto in = sxtest::read_vector<float>("packet_in" + tag + ".f32");
        auto want = read_messages("packet_msgs" + tag + ".bin");
        auto q = sx_make_msg_queue();
        // The threshold stays at 3 in both rounds, so the same sink settings must serve both
        // streams.
        auto sink = sx_make_packet_sink(FRAMING_SYNC, q, 3);
        feed(*sink, in, false);
        EXPECT_TRUE(drain(q) == want) << wrong;
    }
}

namespace {

// The framing sinks in running graphs, each scheduler in its own process.
class FramingGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // The variable is set before the test body builds its graph and removed afterwards, so the
    // choice does not leak into later tests in the same process.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// The source does not repeat, so run() returns once the stream has been consumed, and the caller
// can then drain a queue that no longer changes. A max_items of 0 or less leaves the call size to
// the scheduler's default.
template <typename T>
void run_sink(const std::vector<T>& in, const sx_block_sptr& sink, int max_items)
{
    auto tb = sx_make_top_block("framing");
    auto src = sx_make_vector_source<T>(in, false, 1);
    tb->connect(src, 0, sink, 0);
    if (max_items > 0)
        tb->run(max_items);
    else
        tb->run();
}

} // namespace

TEST_P(FramingGraph, MessagesDoNotDependOnTheCallSplit)
{
    const std::string s = GetParam();
    // The scheduler name is part of the file names, so the two variants can run at the same time
    // without overwriting each other's data.
    sxtest::run_oracle("framing.py", "framer 5 12 fg_framer" + s + ".u8 fg_framer" + s + ".bin");
    sxtest::run_oracle("framing.py", "packet 6 12 2 fg_packet" + s + ".f32 fg_packet" + s + ".bin");
    auto fin = sxtest::read_vector<unsigned char>("fg_framer" + s + ".u8");
    auto fwant = read_messages("fg_framer" + s + ".bin");
    auto pin = sxtest::read_vector<float>("fg_packet" + s + ".f32");
    auto pwant = read_messages("fg_packet" + s + ".bin");
    for (int max_items : sxtest::call_sizes()) {
        SCOPED_TRACE(max_items);
        auto q = sx_make_msg_queue();
        run_sink(fin, sx_make_framer_sink_1(q), max_items);
        EXPECT_TRUE(drain(q) == fwant);
        run_sink(pin, sx_make_packet_sink(FRAMING_SYNC, q, 2), max_items);
        EXPECT_TRUE(drain(q) == pwant);
    }
}

// A bounded queue that fills stalls the sink without losing a packet; and
// while the sink waits on it, stop() and wait() end the graph.
TEST_P(FramingGraph, FullBoundedQueueWaitsAndStops)
{
    sxtest::run_oracle("framing.py", std::string("framer 9 30 fq_") + GetParam() + ".u8 fq_" +
                                         GetParam() + ".bin");
    auto in = sxtest::read_vector<unsigned char>(std::string("fq_") + GetParam() + ".u8");
    auto want = read_messages(std::string("fq_") + GetParam() + ".bin");
    {
        // With room for two messages and a consumer that sleeps before each read, the sink can
        // find the queue full and has to wait. The vector got belongs to the consumer thread until
        // join(), so it is compared only after that.
        auto q = sx_make_msg_queue(2);
        std::vector<message> got;
        std::thread consumer([&] {
            while (got.size() < want.size()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                sx_message_sptr m = q->delete_head();
                got.push_back({m->param1(), std::vector<unsigned char>(
                                                m->payload(), m->payload() + m->length())});
            }
        });
        run_sink(in, sx_make_framer_sink_1(q), 0);
        consumer.join();
        EXPECT_TRUE(got == want);
    }
    {
        auto q = sx_make_msg_queue(1);
        auto tb = sx_make_top_block("stalled");
        // The source repeats without end, so the graph cannot finish by itself and only stop() can
        // end it.
        auto src = sx_make_vector_source<unsigned char>(in, true, 1);
        tb->connect(src, 0, sx_make_framer_sink_1(q), 0);
        tb->start();
        // Polls for at least 5000 waits of one millisecond before giving up, so a slow machine
        // does not fail the test early.
        for (int k = 0; k < 5000 && !q->full_p(); k++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(q->full_p());
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the sink now waits
        tb->stop(); // interrupts the sink's wait for room
        tb->wait();
        // The queue still holds just its one message: the one the sink was waiting to insert must
        // not be pushed past the limit when the wait is interrupted.
        EXPECT_EQ(1u, q->count());
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, FramingGraph, ::testing::Values("TPB", "STS"));
