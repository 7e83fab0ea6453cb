/*
 * Checks the access code tagger, the simple framer and the simple correlator, mostly in running
 * graphs. bits_with() makes random bytes with embedded codes for the tagger, while frame(),
 * frame_bits() and oversampled() turn a payload into the samples the correlator reads. Expected
 * tags come from an outside Python script through files; expected frames and payloads are built
 * here. The correlator prints sequence numbers to stdout, so its tests capture that stream around
 * each run. Tests on the CorrelateGraph fixture run once per scheduler, the others once.
 */
#include <sx_chunks_to_symbols.h>
#include <sx_correlate_access_code_tag_bb.h>
#include <sx_packed_to_unpacked.h>
#include <sx_repeat.h>
#include <sx_simple_correlator.h>
#include <sx_simple_framer.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include "block_in_graph.h"
#include "tag_recorder.h"

#include <oracle.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Framing blocks in running graphs, each scheduler in its own test process.
class CorrelateGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // Set before the test body builds its graph; TearDown() removes it so that a later test in the
    // same process does not inherit it.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// Put in front of each frame, most significant byte first. It has to agree with the value the
// framer writes and the correlator locks on.
const uint64_t SYNC = 0xACDDA4E2F28C20FCULL;

struct tagged_run {
    std::vector<unsigned char> data;
    std::vector<sx_tag_t> tags;
};

// Runs the input once through the tagger and returns what the recorder holds when run() is back.
// The tagger comes from the caller, so a test can try setters on it first. A max_items of 0 or
// less leaves the call size to the top block's default.
tagged_run run_tagger(const sx_correlate_access_code_tag_bb_sptr& tagger,
                      const std::vector<unsigned char>& in, int max_items)
{
    auto tb = sx_make_top_block("tagger");
    auto src = sx_make_vector_source<unsigned char>(in, false, 1);
    auto rec = std::make_shared<sxtest::tag_recorder>();
    tb->connect(src, 0, tagger, 0);
    tb->connect(tagger, 0, rec, 0);
    if (max_items > 0)
        tb->run(max_items);
    else
        tb->run();
    return {rec->data(), rec->tags()};
}

// Random bits with copies of code (some bits flipped) embedded; the upper
// bits of every byte random too.
std::vector<unsigned char> bits_with(const std::string& code, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<unsigned char> v;
    for (int k = 0; k < 40; k++) {
        // A gap is 0 to 89 bytes long, so two copies of the code can also touch.
        for (unsigned n = gen() % 90; n > 0; n--)
            v.push_back((unsigned char)(gen() & 0xff));
        const unsigned wrong = gen() % 4;
        std::vector<unsigned char> c;
        // '0' is 0x30 and '1' is 0x31, so ch & 1 is the bit value. The seven random bits above it
        // show that the tagger looks at the lowest bit alone.
        for (char ch : code)
            c.push_back((unsigned char)((gen() & 0xfe) | (ch & 1)));
        // Two flips may hit the same bit and cancel out, so wrong is an upper bound for the errors
        // in this copy. The empty check keeps the modulo from dividing by zero for the empty code.
        for (unsigned w = 0; w < wrong && !c.empty(); w++)
            c[gen() % c.size()] ^= 1;
        v.insert(v.end(), c.begin(), c.end());
    }
    return v;
}

// Unpacks each byte into eight items of 0 or 1, highest bit first: 0xAC gives 1, 0, 1, 0, 1, 1, 0,
// 0.
std::vector<unsigned char> frame_bits(const std::vector<unsigned char>& frame)
{
    std::vector<unsigned char> bits;
    for (unsigned char b : frame)
        for (int k = 7; k >= 0; k--)
            bits.push_back((b >> k) & 1);
    return bits;
}

// A whole frame of the simple framer's layout, P payload bytes.
std::vector<unsigned char> frame(int seq, const std::vector<unsigned char>& payload)
{
    std::vector<unsigned char> f;
    // k = 0 shifts by 56 and yields 0xAC, k = 7 shifts by 0 and yields 0xFC. With the sequence
    // byte and the closing 0x55 a frame is P + 10 bytes long.
    for (int k = 0; k < 8; k++)
        f.push_back((unsigned char)(SYNC >> (56 - 8 * k)));
    f.push_back((unsigned char)seq);
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0x55);
    return f;
}

// 2 bit - 1, eight samples per bit, starting `phase` samples into a bit,
// with noise; `lead` noise-free zeros-as-minus-one bits in front.
std::vector<float> oversampled(const std::vector<unsigned char>& bits, int phase, float noise,
                               unsigned seed, int lead = 40)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> g(0, noise);
    std::vector<float> v;
    // Leaving out phase samples moves the start of the first bit: with lead 40 and phase 3 it
    // begins at sample 317, five past a multiple of eight.
    for (int i = 0; i < lead * 8 - phase; i++)
        v.push_back(-1.0f + g(gen));
    for (unsigned char b : bits)
        for (int k = 0; k < 8; k++)
            v.push_back((b ? 1.0f : -1.0f) + g(gen));
    for (int i = 0; i < 80; i++)
        v.push_back(-1.0f + g(gen));
    return v;
}

} // namespace

// The script works out the expected offsets once per case, and each call size has to give the same
// ones, so codes split between two work calls are covered too. The cases include an empty code, a
// full 64-bit code and a negative threshold.
TEST_P(CorrelateGraph, TaggerMarksTheItemAfterEachCode)
{
    const struct {
        std::string code;
        int threshold;
    } cases[] = {{"1010", 0},
                 {"11100010110101110001", 2},
                 {"11100010110101110001", 3},
                 {"1011000111001101011001011110101011000110101110010100101101011101", 0},
                 {"1011000111001101011001011110101011000110101110010100101101011101", 1},
                 {"", 0},
                 {"110", -1}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + " " + std::to_string(c.threshold));
        // Scheduler name and case number go into the file names, so the TPB and STS runs do not
        // overwrite each other's files. k is already advanced when it seeds bits_with(), so the
        // first case uses seed 1.
        const std::string tag = std::string(GetParam()) + std::to_string(k++);
        auto in = bits_with(c.code, unsigned(k));
        sxtest::write_vector("tag_in" + tag + ".u8", in);
        std::ofstream("" + sxtest::data_dir() + "/tag_code" + tag + ".txt") << c.code << "\n";
        sxtest::run_oracle("framing.py", "tags tag_in" + tag + ".u8 tag_code" + tag + ".txt " +
                                             std::to_string(c.threshold) + " tag_out" + tag +
                                             ".u64");
        auto want = sxtest::read_vector<uint64_t>("tag_out" + tag + ".u64");
        for (int max_items : sxtest::call_sizes()) {
            SCOPED_TRACE(max_items);
            // Made anew for each run, so that no run starts with bits left over from the one
            // before.
            auto tagger = sx_make_correlate_access_code_tag_bb(c.code, c.threshold, "sync");
            auto r = run_tagger(tagger, in, max_items);
            ASSERT_EQ(in, r.data);
            std::vector<uint64_t> got;
            for (const sx_tag_t& t : r.tags) {
                got.push_back(t.abs_offset);
                ASSERT_TRUE(pmt::pmt_eqv(pmt::pmt_string_to_symbol("sync"), t.key));
                ASSERT_FALSE(t.value);
                ASSERT_TRUE(pmt::pmt_eqv(
                    pmt::pmt_string_to_symbol(tagger->name() + std::to_string(tagger->unique_id())),
                    t.source));
            }
            ASSERT_EQ(want, got);
        }
    }
}

// Both ways of setting a code refuse 65 bits, but differently: the maker writes to stderr and
// throws, while set_access_code() returns false.
TEST(Tagger, RefusesCodesOfMoreThan64Bits)
{
    testing::internal::CaptureStderr();
    try {
        sx_make_correlate_access_code_tag_bb(std::string(65, '1'), 0, "x");
        ADD_FAILURE() << "65-bit code accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ("access_code is > 64 bits", e.what());
    }
    EXPECT_EQ("sx_correlate_access_code_tag_bb: access_code is > 64 bits\n",
              testing::internal::GetCapturedStderr());
    auto t = sx_make_correlate_access_code_tag_bb("1111", 0, "x");
    EXPECT_EQ("correlate_access_code_tag_bb", t->name());
    // The refused code leaves the old one in force, so the run below still finds 1111.
    EXPECT_FALSE(t->set_access_code(std::string(65, '0')));
    // Items 0 to 3 complete the code, which marks item 4. The 3s count as ones through their
    // lowest bit, so items 5 to 8 mark item 9. The final 5 completes four ones again, but the item
    // after it would be number 10, past the end, so two tags remain.
    auto r = run_tagger(t, {1, 1, 1, 1, 0, 3, 3, 3, 3, 5}, 0);
    ASSERT_EQ(2u, r.tags.size());
    EXPECT_EQ(4u, r.tags[0].abs_offset);
    EXPECT_EQ(9u, r.tags[1].abs_offset);
}

// set_access_code from another thread while the graph runs.
TEST_P(CorrelateGraph, AccessCodeChangesWhileTheGraphRuns)
{
    std::vector<unsigned char> in(200000);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = (unsigned char)((i * 2654435761u) >> 13) & 1;
    auto tb = sx_make_top_block("live");
    auto src = sx_make_vector_source<unsigned char>(in, false, 1);
    auto tagger = sx_make_correlate_access_code_tag_bb("10110", 0, "k");
    auto rec = std::make_shared<sxtest::tag_recorder>();
    tb->connect(src, 0, tagger, 0);
    tb->connect(tagger, 0, rec, 0);
    std::atomic<bool> done(false);
    // start() returns while the graph runs, which lets the other thread change codes meanwhile.
    // The recorder is read after wait() and join(), when neither is active any more.
    tb->start(64);
    std::thread app([&] {
        const char* codes[] = {"1", "101100111", "", "1111111111111111111111111111111111111111"};
        // The loop ends after 5000 changes or as soon as the graph has finished, whichever comes
        // first.
        for (int k = 0; k < 5000 && !done.load(); k++)
            EXPECT_TRUE(tagger->set_access_code(codes[k % 4]));
        tagger->set_access_code("10110");
    });
    tb->wait();
    done.store(true);
    app.join();
    // Which code applied to which item depends on timing, so tags are not compared; the data has
    // to pass unchanged in any case.
    EXPECT_EQ(in, rec->data());
}

TEST(SimpleFramer, FramesWithSequenceNumbers)
{
    for (int bad : {-1, -20}) {
        try {
            sx_make_simple_framer(bad);
            ADD_FAILURE();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ("sx_simple_framer: payload_bytesize must be >= 0", e.what());
        }
        try {
            sx_make_simple_correlator(bad);
            ADD_FAILURE();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ("sx_simple_correlator: payload_bytesize must be >= 0", e.what());
        }
    }
    auto f = sx_make_simple_framer(4);
    EXPECT_EQ("simple_framer", f->name());
    // A payload of 4 makes a 14-byte frame, and output comes in whole frames. Room for 27 bytes
    // holds one frame and needs 4 input bytes; room for 42 holds three and needs 12.
    EXPECT_EQ(14, f->output_multiple());
    std::vector<int> need(1);
    f->forecast(2 * 14 - 1, need);
    EXPECT_EQ(4, need[0]);
    f->forecast(3 * 14, need);
    EXPECT_EQ(12, need[0]);
    auto out = sxtest::run_in_graph<unsigned char>(
        f, std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}, 0);
    std::vector<unsigned char> want = frame(0, {1, 2, 3, 4});
    auto second = frame(1, {5, 6, 7, 8});
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(want, out);

    // 258 frames of 12 bytes take the one-byte sequence number, at offset 8 of each frame, past
    // its range: it reaches 255 and starts again at 0.
    std::vector<unsigned char> many(2 * 258);
    auto wrapped = sxtest::run_in_graph<unsigned char>(sx_make_simple_framer(2), many, 7);
    ASSERT_EQ(258u * 12, wrapped.size());
    EXPECT_EQ(255, wrapped[255 * 12 + 8]);
    EXPECT_EQ(0, wrapped[256 * 12 + 8]); // the 257th frame
    EXPECT_EQ(1, wrapped[257 * 12 + 8]);
}

// The frame starts at three different places within a bit time and carries light noise, so the
// correlator has to find the bit boundaries by itself.
TEST(SimpleCorrelator, LocksOnceAndOutputsThePayload)
{
    std::mt19937 gen(4);
    for (int phase : {0, 3, 7}) {
        std::vector<unsigned char> payload(6);
        for (auto& b : payload)
            b = (unsigned char)(gen() & 0xff);
        auto bits = frame_bits(frame(42, payload));
        auto in = oversampled(bits, phase, 0.1f, unsigned(phase));
        testing::internal::CaptureStdout();
        auto c = sx_make_simple_correlator(6);
        EXPECT_EQ(6, c->output_multiple());
        auto out = sxtest::run_in_graph<unsigned char>(c, in, 0);
        EXPECT_EQ("seqno  42\n", testing::internal::GetCapturedStdout()) << phase;
        EXPECT_EQ(payload, out) << phase;
    }
}

TEST(SimpleCorrelator, ThreeWrongSyncBitsLockFourDoNot)
{
    for (int wrong : {0, 3, 4}) {
        auto bits = frame_bits(frame(7, {0xde, 0xad}));
        // Flips bits 5, 18, 31 and 44 at most, all within the 64 sync bits, so the sequence number
        // and the payload stay intact.
        for (int k = 0; k < wrong; k++)
            bits[size_t(5 + 13 * k)] ^= 1;
        testing::internal::CaptureStdout();
        auto out = sxtest::run_in_graph<unsigned char>(sx_make_simple_correlator(2),
                                                       oversampled(bits, 2, 0.0f, 1), 0);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (wrong <= 3) {
            EXPECT_EQ((std::vector<unsigned char>{0xde, 0xad}), out) << wrong;
            EXPECT_EQ("seqno   7\n", printed);
        } else {
            EXPECT_TRUE(out.empty()) << wrong;
            EXPECT_EQ("", printed);
        }
    }
}

// Before the first lock the slice level is 0.0: sync samples of exactly 0.0
// are 1 bits and still lock; the smallest negative value is a 0.
TEST(SimpleCorrelator, ASampleAtTheSliceLevelIsAOne)
{
    for (float level : {0.0f, -1e-30f}) {
        auto bits = frame_bits(frame(3, {0x0f}));
        auto in = oversampled(bits, 0, 0.0f, 1);
        // The lead is 40 bits of eight samples and phase is 0, so the sync word fills samples 320
        // to 831.
        const size_t start = 40 * 8;
        for (size_t i = 0; i < 64 * 8; i++)
            if (in[start + i] > 0)
                in[start + i] = level;
        testing::internal::CaptureStdout();
        auto out = sxtest::run_in_graph<unsigned char>(sx_make_simple_correlator(1), in, 0);
        // The printed text does not matter here, but a capture has to be ended before the next one
        // can start.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(level == 0.0f ? 1u : 0u, out.size()) << level;
    }
}

namespace {
// Compares both the payload bytes and the printed sequence numbers for each call size. nframes
// must not exceed 256, since want_out counts on where the framer's number would wrap to 0.
void round_trip(int P, int nframes)
{
    SCOPED_TRACE(P);
    std::vector<unsigned char> payloads(P * nframes);
    for (size_t i = 0; i < payloads.size(); i++)
        payloads[i] = (unsigned char)(i * 37 + 11);
    std::string want_out;
    for (int s = 0; s < nframes; s++) {
        char line[16];
        snprintf(line, sizeof line, "seqno %3d\n", s);
        want_out += line;
    }
    for (int max_items : sxtest::call_sizes()) {
        SCOPED_TRACE(max_items);
        auto tb = sx_make_top_block("round_trip");
        auto src = sx_make_vector_source<unsigned char>(payloads, false, 1);
        auto framer = sx_make_simple_framer(P);
        // Bytes become bits, highest first; bit 0 maps to -1 and bit 1 to +1, and each value is
        // repeated eight times, the same rate as in oversampled().
        auto unpack = sx_make_packed_to_unpacked_bb(1, SX_HIGH_BIT_FIRST);
        auto symbols = sx_make_chunks_to_symbols_bf(std::vector<float>{-1, 1}, 1);
        auto repeat = sx_make_repeat(sizeof(float), 8);
        auto corr = sx_make_simple_correlator(P);
        auto sink = sx_make_vector_sink<unsigned char>(1);
        tb->connect(src, 0, framer, 0);
        tb->connect(framer, 0, unpack, 0);
        tb->connect(unpack, 0, symbols, 0);
        tb->connect(symbols, 0, repeat, 0);
        tb->connect(repeat, 0, corr, 0);
        tb->connect(corr, 0, sink, 0);
        testing::internal::CaptureStdout();
        if (max_items > 0)
            tb->run(max_items);
        else
            tb->run();
        EXPECT_EQ(want_out, testing::internal::GetCapturedStdout());
        EXPECT_EQ(payloads, sink->data());
    }
}
} // namespace

// Framer, bits, +-1 at eight samples per bit, correlator: every payload
// comes back in order, whatever the call sizes.
TEST_P(CorrelateGraph, FramerToCorrelatorRoundTrip)
{
    // Frames of 15 and of 160 bytes follow each other without a gap, so the correlator has to find
    // the next sync word right after a payload.
    for (int P : {5, 150})
        round_trip(P, 12);
}

// A frame that completes on the last samples of the stream still comes out,
// however few samples remain there.
TEST_P(CorrelateGraph, FrameAtTheEndOfTheStreamIsNotLost)
{
    const int P = 200;
    std::vector<unsigned char> payload(P);
    for (int i = 0; i < P; i++)
        payload[size_t(i)] = (unsigned char)(i * 7);
    auto bits = frame_bits(frame(9, payload));
    bits.resize(bits.size() - 8); // no fill byte: the stream ends on the last payload bit
    auto in = oversampled(bits, 0, 0.0f, 1, 40);
    // 80 removes the tail that oversampled() adds, and 3 leaves five of the last bit's eight
    // samples. The 209 bytes are 1672 bits, so 320 + 13376 - 3 = 13693 samples remain.
    in.resize(in.size() - 80 - 3); // and a few samples into it
    for (int max_items : sxtest::call_sizes()) {
        testing::internal::CaptureStdout();
        auto out = sxtest::run_in_graph<unsigned char>(sx_make_simple_correlator(P), in, max_items);
        EXPECT_EQ("seqno   9\n", testing::internal::GetCapturedStdout());
        EXPECT_EQ(payload, out) << max_items;
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, CorrelateGraph, ::testing::Values("TPB", "STS"));
