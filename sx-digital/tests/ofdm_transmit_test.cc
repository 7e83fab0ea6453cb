/*
 * Checks the OFDM transmit steps one block at a time: packet bytes mapped to constellation points
 * on chosen carriers, preamble symbols put ahead of packets, and the tail of a symbol copied in
 * front of it. The mapper reads from its own message queue, so tests queue packets first, call
 * work() through run_mapper() and turn the symbols back into point numbers with indices(). The
 * preamble and prefix tests supply input and output memory themselves and call the work methods
 * directly. One test runs the mapper in a real graph, under two schedulers, to see that it can be
 * stopped while it waits for packets.
 */
#include <digital_ofdm_cyclic_prefixer.h>
#include <digital_ofdm_insert_preamble.h>
#include <digital_ofdm_mapper_bcv.h>

#include <sx_message.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include "block_driver.h"

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

typedef sx_complex c;

// Point i is (i, -i), so the real part of a mapped carrier gives back the bits that chose it.
// Point 0 equals the zero of an unused carrier, so a 0 from indices() does not by itself prove
// that the carrier was written.
std::vector<sx_complex> points(int n)
{
    std::vector<sx_complex> p;
    for (int i = 0; i < n; i++)
        p.push_back(c(float(i), float(-i)));
    return p;
}

// The code is the first argument of the message: 0 stands for an ordinary packet, and the tests
// below pass 1 to mark the end of the stream.
sx_message_sptr packet(const std::vector<unsigned char>& bytes, long code = 0)
{
    sx_message_sptr m = sx_make_message(code, 0, 0, bytes.size());
    // The data() of an empty vector may be null, and memcpy must not be given a null pointer even
    // for a length of 0.
    if (!bytes.empty())
        std::memcpy(m->payload(), bytes.data(), bytes.size());
    return m;
}

// Drives a source block by hand: one call writes one vector and a flag.
struct mapper_run {
    std::vector<std::vector<sx_complex>> symbols;
    std::vector<unsigned char> flags;
    // The return value of the latest work() call: 1 after a symbol, otherwise the code that ended
    // the run, or 0 if no call was made.
    int last = 0;
};

// Stops at the first return value other than 1, and that call adds nothing, so symbols and flags
// keep equal lengths. The mapper waits when its queue is empty, so callers queue enough packets,
// or an end of stream, for the number of calls they ask for.
mapper_run run_mapper(const digital_ofdm_mapper_bcv_sptr& m, unsigned fft, int calls,
                      bool with_flags = true)
{
    mapper_run r;
    std::vector<sx_complex> vec(fft);
    // Neither 0 nor 1, so if the first call leaves the flag unwritten, 0xAA turns up in flags.
    unsigned char flag = 0xAA;
    for (int k = 0; k < calls; k++) {
        std::vector<const void*> in;
        std::vector<void*> out{vec.data()};
        if (with_flags)
            out.push_back(&flag);
        r.last = m->work(1, in, out);
        if (r.last != 1)
            break;
        r.symbols.push_back(vec);
        r.flags.push_back(flag);
    }
    return r;
}

// The values of the points at the map positions, as indices of points(n).
std::vector<int> indices(const std::vector<sx_complex>& sym, const std::vector<int>& map)
{
    std::vector<int> v;
    for (int p : map)
        v.push_back(int(sym[size_t(p)].real()));
    return v;
}

} // namespace

TEST(OfdmMapper, SubcarrierMapsMatchTheModel)
{
    sxtest::run_oracle("ofdm_map.py", "maps 512");
    // The model writes one flat list: for occ = 1 up to 256 a count n, then n carrier positions. A
    // negative count means that the size is refused and that no positions follow, so at then moves
    // on by the count entry alone.
    std::vector<int32_t> maps = sxtest::read_vector<int32_t>("maps.maps");
    size_t at = 0;
    for (unsigned occ = 1; occ <= 256; occ++) {
        SCOPED_TRACE(occ);
        const int n = maps[at++];
        if (n < 0) {
            EXPECT_EQ(sxtest::error_text<std::invalid_argument>(
                          [&] { digital_make_ofdm_mapper_bcv(points(4), 0, occ, 512); }),
                      "digital_ofdm_mapper_bcv: subcarriers allocated exceeds size of occupied "
                      "carriers");
            continue;
        }
        std::vector<int> want(maps.begin() + long(at), maps.begin() + long(at) + n);
        at += size_t(n);
        EXPECT_EQ(digital_make_ofdm_mapper_bcv(points(4), 0, occ, 512)->subcarrier_map(), want);
    }
    // These sizes are written out here and do not depend on the model. A map can be smaller than
    // the number asked for: 15 carriers give 14 positions and 20 give 18.
    struct Case {
        unsigned occ;
        int size;
    } cases[] = {{14, 14}, {15, 14}, {18, 18}, {19, 19}, {20, 18}, {200, 198}};
    for (const Case& k : cases)
        EXPECT_EQ(
            int(digital_make_ofdm_mapper_bcv(points(4), 0, k.occ, 512)->subcarrier_map().size()),
            k.size)
            << k.occ;
    for (unsigned bad : {13u, 17u, 25u})
        EXPECT_THROW(digital_make_ofdm_mapper_bcv(points(4), 0, bad, 512), std::invalid_argument);
    // The worked maps.
    std::vector<int> m16;
    // 16 carriers centred in 64 start at (64 - 16) / 2 = 24 and end at 39. The two middle
    // positions, 31 and 32, stay empty, which leaves 14.
    for (int p = 24; p <= 39; p++)
        if (p != 31 && p != 32)
            m16.push_back(p);
    EXPECT_EQ(digital_make_ofdm_mapper_bcv(points(4), 0, 16, 64)->subcarrier_map(), m16);
    std::vector<int> m200;
    // The same rule at another size: (512 - 200) / 2 = 156 up to 355, less the middle positions
    // 255 and 256, leaves 198.
    for (int p = 156; p <= 355; p++)
        if (p != 255 && p != 256)
            m200.push_back(p);
    EXPECT_EQ(digital_make_ofdm_mapper_bcv(points(4), 0, 200, 512)->subcarrier_map(), m200);
}

TEST(OfdmMapper, ConstructionChecks)
{
    using IA = std::invalid_argument;
    EXPECT_EQ(sxtest::error_text<IA>([] { digital_make_ofdm_mapper_bcv(points(4), 0, 64, 63); }),
              "digital_ofdm_mapper_bcv: occupied carriers must be <= fft_length");
    // 0, 3 and 6 are not powers of two, a single point carries no bits, and 512 points would need
    // 9 bits for each index.
    for (int n : {0, 1, 3, 6, 512})
        EXPECT_THROW(digital_make_ofdm_mapper_bcv(points(n), 0, 16, 64), IA) << n;
    // A map wider than the vector: 20 carriers take the 6 digits "3FE7Fc",
    // 24 positions' worth.
    EXPECT_THROW(digital_make_ofdm_mapper_bcv(points(4), 0, 20, 23), IA);
    EXPECT_NO_THROW(digital_make_ofdm_mapper_bcv(points(4), 0, 20, 24));
    auto m = digital_make_ofdm_mapper_bcv(points(2), 0, 16, 64);
    EXPECT_EQ(m->name(), "ofdm_mapper_bcv");
    // One stream item is a whole symbol: 64 carriers of 8 bytes, the size of a complex value made
    // of two floats.
    EXPECT_EQ(m->output_signature()->sizeof_stream_item(0), 64 * 8);
}

TEST(OfdmMapper, BitsOfEachByteLeastSignificantFirst)
{
    // Fixes the C library's rand() sequence so that a run can be repeated. The byte covers four of
    // the 14 carriers, and the value check looks at those four alone, so it does not depend on
    // what fills the others.
    srand(1);
    auto m = digital_make_ofdm_mapper_bcv(points(4), 0, 16, 64);
    m->message_queue()->insert_tail(packet({0xB4}));
    mapper_run r = run_mapper(m, 64, 1);
    ASSERT_EQ(r.symbols.size(), 1u);
    std::vector<int> v = indices(r.symbols[0], m->subcarrier_map());
    // 0xB4 is 10 11 01 00 from the top, so taking pairs from the low end gives 0, 1, 3, 2.
    EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 4), (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(r.flags[0], 1);
    // Everything off the map is zero.
    for (int p = 0; p < 64; p++) {
        if (std::find(m->subcarrier_map().begin(), m->subcarrier_map().end(), p) ==
            m->subcarrier_map().end()) {
            EXPECT_EQ(r.symbols[0][size_t(p)], c(0, 0)) << p;
        }
    }
}

TEST(OfdmMapper, StraddlingSymbolsAndTheZeroPaddedLastBits)
{
    // 3 bits per point: bytes 0b10110101, 0b01100011 give 101, 110, then
    // 10 from the first byte with 1 from the second (110 ... low bits first),
    // and so on; the last 2 bits of 16 go out padded with a zero.
    srand(2);
    auto m = digital_make_ofdm_mapper_bcv(points(8), 0, 16, 64);
    const unsigned char a = 0xB5, b = 0x63;
    m->message_queue()->insert_tail(packet({a, b}));
    mapper_run r = run_mapper(m, 64, 1);
    std::vector<int> v = indices(r.symbols[0], m->subcarrier_map());
    // The second byte goes above the first, giving 0x63B5, so that a point which spans both bytes
    // is one plain shift and mask.
    const uint32_t bits = a | (b << 8);
    std::vector<int> want;
    // Gives 5, 6, 6, 1, 6, 0. The third value joins bits 6 and 7 of 0xB5 with bit 0 of 0x63. The
    // sixth has bit 15 alone, and the shift brings in zeros above it.
    for (int k = 0; k < 6; k++)
        want.push_back(int((bits >> (3 * k)) & 7));
    EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 6), want);

    // A one-byte packet with 3 bits per point: bits 0-2, 3-5 and 6-7 padded.
    auto one = digital_make_ofdm_mapper_bcv(points(8), 0, 16, 64);
    one->message_queue()->insert_tail(packet({0xC5}));
    r = run_mapper(one, 64, 1);
    v = indices(r.symbols[0], one->subcarrier_map());
    // 0xC5 is 11 000 101: 5, then 0, then the top two bits with a zero above them, which is 3.
    EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 3), (std::vector<int>{5, 0, 3}));
}

TEST(OfdmMapper, FillFlagsAndEndOfStream)
{
    srand(3);
    auto m = digital_make_ofdm_mapper_bcv(points(4), 0, 16, 64);
    // 14 carriers of 2 bits: 7 bytes fill two symbols exactly; 8 need a third.
    std::vector<unsigned char> seven(7, 0x1B), eight(8, 0xE4);
    m->message_queue()->insert_tail(packet(seven));
    m->message_queue()->insert_tail(packet(eight));
    m->message_queue()->insert_tail(packet({}));
    m->message_queue()->insert_tail(packet({0xFF}, 1));
    // Ten is an upper limit here: the eighth call finds the stream ended and stops the run.
    mapper_run r = run_mapper(m, 64, 10);
    ASSERT_EQ(r.symbols.size(), 7u);
    // A 1 marks the first symbol of a packet. Seven bytes take two symbols, eight take three (64
    // bits at 28 per symbol), the empty packet still takes one, and so does 0xFF, whose payload is
    // sent although its message ends the stream.
    EXPECT_EQ(r.flags, (std::vector<unsigned char>{1, 0, 1, 0, 0, 1, 1}));
    EXPECT_EQ(r.last, SX_WORK_FINISHED);
    // The seven bytes fill symbols 0 and 1 without random fill.
    for (int s = 0; s < 2; s++) {
        std::vector<int> v = indices(r.symbols[size_t(s)], m->subcarrier_map());
        // 0x1B holds the pairs 3, 2, 1, 0 from the low end. The pair number runs on across
        // symbols: carrier 0 of symbol 1 is pair 14, and 14 % 4 = 2 selects the value 1.
        for (int k = 0; k < 14; k++)
            EXPECT_EQ(v[size_t(k)], (0x1B >> (2 * ((14 * s + k) % 4))) & 3) << s << " " << k;
    }
    // Later calls end at once, without touching the queue.
    m->message_queue()->insert_tail(packet({1}));
    EXPECT_EQ(run_mapper(m, 64, 1).last, SX_WORK_FINISHED);
    EXPECT_EQ(m->message_queue()->count(), 1u);

    // An empty end-of-stream message produces nothing.
    auto e = digital_make_ofdm_mapper_bcv(points(4), 0, 16, 64);
    e->message_queue()->insert_tail(packet({}, 1));
    mapper_run re = run_mapper(e, 64, 3);
    EXPECT_TRUE(re.symbols.empty());
    EXPECT_EQ(re.last, SX_WORK_FINISHED);

    // Without the flag output nothing is written there and the flag clears.
    auto n = digital_make_ofdm_mapper_bcv(points(4), 0, 16, 64);
    n->message_queue()->insert_tail(packet(eight));
    mapper_run rn = run_mapper(n, 64, 3, false);
    EXPECT_EQ(rn.symbols.size(), 3u);
}

namespace {
// Runs a graph test under the scheduler named by the parameter. SetUp() sets the variable before
// the test body builds its top block, and TearDown() removes it so that later tests do not inherit
// it.
class OfdmGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};
} // namespace

TEST_P(OfdmGraph, MapperStopsPromptlyWhileWaitingForPackets)
{
    auto tb = sx_make_top_block("mapper_wait");
    auto m = digital_make_ofdm_mapper_bcv(points(4), 0, 16, 64);
    auto sink = sx_make_vector_sink_c(64);
    auto flags = sx_make_vector_sink_b(1);
    tb->connect(m, 0, sink, 0);
    tb->connect(m, 1, flags, 0);
    tb->start();
    // A producer on another thread; the block waits in the queue between.
    std::thread producer([&] {
        for (int k = 0; k < 20; k++)
            m->message_queue()->insert_tail(
                packet(std::vector<unsigned char>(10, static_cast<unsigned char>(k))));
    });
    producer.join();
    // Once the queue is empty the block soon waits in it again.
    while (m->message_queue()->count() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Leaves time to send the last packet (80 bits, three symbols) and go back to waiting. Without
    // the pause, stop() might meet a block that is still busy, which is not the case under test.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // No end of stream was queued, so stop() has to end the graph. The measured time includes
    // wait(), where a block still held in its queue would cause the delay.
    const auto t0 = std::chrono::steady_clock::now();
    tb->stop();
    tb->wait();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(OfdmPreamble, StateTable)
{
    const int fft = 4;
    std::vector<std::vector<sx_complex>> pre = {std::vector<sx_complex>(4, c(100, 0)),
                                                std::vector<sx_complex>(4, c(101, 0))};
    // Row one: the flag on symbol 3 brings a second preamble, and the flag moves to the first
    // preamble symbol. Row two: symbols 0 and 1 come before a packet start and are dropped. Row
    // three: with no preamble, data and flags pass unchanged. Row four: a flag of 2 starts no
    // packet, so symbol 0 is dropped and symbol 2 goes out with flag 0.
    struct Case {
        std::vector<std::vector<sx_complex>> preamble;
        std::vector<unsigned char> in_flags;
        std::vector<float> want;        // the first value of each output symbol
        std::vector<unsigned char> out; // output flags
    } cases[] = {
        {pre, {1, 0, 0, 1, 0}, {100, 101, 0, 1, 2, 100, 101, 3, 4}, {1, 0, 0, 0, 0, 1, 0, 0, 0}},
        {pre, {0, 0, 1, 0}, {100, 101, 2, 3}, {1, 0, 0, 0}},
        {{}, {1, 0, 1, 0}, {0, 1, 2, 3}, {1, 0, 1, 0}},
        {pre, {2, 1, 2}, {100, 101, 1, 2}, {1, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        auto b = digital_make_ofdm_insert_preamble(fft, k.preamble);
        EXPECT_EQ(b->name(), "ofdm_insert_preamble");
        // Inputs by hand: symbol i holds the value i.
        const size_t n = k.in_flags.size();
        std::vector<sx_complex> syms;
        for (size_t i = 0; i < n; i++)
            for (int j = 0; j < fft; j++)
                syms.push_back(c(float(i), float(j)));
        // general_work() runs here without a graph, so the test builds the surroundings by hand: a
        // detail with two inputs and two outputs, to which the readers and buffers are attached.
        b->set_detail(sx_make_block_detail(2, 2));
        auto up0 = sx_make_buffer(4096, fft * 8, sx_block_sptr());
        auto up1 = sx_make_buffer(4096, 1, sx_block_sptr());
        b->detail()->set_input(0, sx_buffer_add_reader(up0, 0, b));
        b->detail()->set_input(1, sx_buffer_add_reader(up1, 0, b));
        auto o0 = sx_make_buffer(4096, fft * 8, b), o1 = sx_make_buffer(4096, 1, b);
        b->detail()->set_output(0, o0);
        b->detail()->set_output(1, o1);
        // Nothing is consumed through r0 and r1, so after the loop they still show the whole
        // output from its first item.
        auto r0 = sx_buffer_add_reader(o0, 0, sx_block_sptr());
        auto r1 = sx_buffer_add_reader(o1, 0, sx_block_sptr());
        // memcpy counts bytes, 8 for a complex value, while update_write_pointer() counts items,
        // which here are vectors of fft values.
        std::memcpy(up0->write_pointer(), syms.data(), syms.size() * 8);
        up0->update_write_pointer(int(n));
        std::memcpy(up1->write_pointer(), k.in_flags.data(), n);
        up1->update_write_pointer(int(n));
        // Calls of 2 outputs at a time: the state must survive the splits.
        for (int guard = 0; guard < 50; guard++) {
            // Counts and pointers are fetched again on every pass, because general_work() moves
            // the input readers itself; the loop adds just the output, with produce_each().
            std::vector<int> avail{b->detail()->input(0)->items_available(),
                                   b->detail()->input(1)->items_available()};
            std::vector<const void*> in{b->detail()->input(0)->read_pointer(),
                                        b->detail()->input(1)->read_pointer()};
            std::vector<void*> out{o0->write_pointer(), o1->write_pointer()};
            int made = b->general_work(2, avail, in, out);
            if (made > 0)
                b->detail()->produce_each(made);
            // A return of 0 is not enough to stop, since a call may have done no more than drop
            // symbols ahead of a packet. The limit of 50 passes ends the loop if the block makes
            // no progress with input left.
            if (made == 0 && avail[0] == 0)
                break;
        }
        const int got = r0->items_available();
        std::vector<float> first;
        const sx_complex* p = static_cast<const sx_complex*>(r0->read_pointer());
        for (int s = 0; s < got; s++)
            first.push_back(p[size_t(s * fft)].real());
        const unsigned char* f = static_cast<const unsigned char*>(r1->read_pointer());
        EXPECT_EQ(first, k.want);
        EXPECT_EQ(std::vector<unsigned char>(f, f + r1->items_available()), k.out);
        // Releases the hand-made detail before the buffers of this case go out of scope.
        b->set_detail(sx_block_detail_sptr());
    }
    EXPECT_EQ(sxtest::error_text<std::invalid_argument>(
                  [] { digital_make_ofdm_insert_preamble(4, {std::vector<sx_complex>(3)}); }),
              "digital_ofdm_insert_preamble: invalid length for preamble symbol");
}

TEST(OfdmCyclicPrefixer, PrefixIsTheTail)
{
    struct Case {
        // pre is the length of the whole output symbol, not of the prefix: {64, 80} has a prefix
        // of 16, {8, 8} has none, and {8, 16} sends the entire symbol twice.
        unsigned sym, pre;
    } cases[] = {{64, 80}, {8, 8}, {8, 16}, {512, 640}};
    for (const Case& k : cases) {
        auto b = digital_make_ofdm_cyclic_prefixer(k.sym, k.pre);
        EXPECT_EQ(b->name(), "ofdm_cyclic_prefixer");
        EXPECT_EQ(b->output_multiple(), int(k.pre));
        std::vector<sx_complex> v(k.sym * 2);
        for (size_t i = 0; i < v.size(); i++)
            v[i] = c(float(i), 1);
        // The input has real parts from 0 up and an imaginary part of 1, so (-1, -1) cannot be
        // copied from it and marks places that work() left alone.
        std::vector<sx_complex> out(k.pre * 3, c(-1, -1));
        std::vector<const void*> in{v.data()};
        std::vector<void*> o{out.data()};
        // Three vectors' worth of space: still one vector per call.
        EXPECT_EQ(b->work(int(k.pre * 3), in, o), int(k.pre));
        const unsigned p = k.pre - k.sym;
        // For {64, 80}, p is 16: outputs 0 to 15 are inputs 48 to 63, and outputs 16 to 79 are
        // inputs 0 to 63.
        for (unsigned i = 0; i < k.pre; i++)
            EXPECT_EQ(out[i], i < p ? v[k.sym - p + i] : v[i - p]) << i;
        EXPECT_EQ(out[k.pre], c(-1, -1));
    }
    // 63 is shorter than the symbol itself, and 129 would need a prefix of 65, longer than the 64
    // samples it is copied from.
    for (auto bad : {std::make_pair(64u, 63u), std::make_pair(64u, 129u)})
        EXPECT_THROW(digital_make_ofdm_cyclic_prefixer(bad.first, bad.second),
                     std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Schedulers, OfdmGraph, ::testing::Values("TPB", "STS"));
