/*
 * Checks the CVSD encoder and decoder blocks against tables worked out by hand, by running short
 * streams through a flow graph. The encode and decode helpers share run_block, which builds a new
 * graph and block for each call, so no codec state passes between runs. The encoder gives only
 * bits, so its accumulator is inferred from where a bit flips, while the decoder's samples show
 * the accumulator directly. Further tests cut the stream into small calls and pass parameters that
 * the factories must refuse.
 */
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>
#include <vocoder_cvsd_decode_bs.h>
#include <vocoder_cvsd_encode_sb.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The tests copy these defaults and change only what a case is about. The small round steps keep
// the expected tracks easy to add up by hand.
struct params {
    short step_min = 100, step_max = 1000;
    double step_decay = 0.5, accum_decay = 1.0;
    int counter_limit = 10, run_length = 3;
    short accum_max = 30000, accum_min = -30000;
};

// Runs the items through one CVSD block made with the parameters.
template <typename In, typename Out, typename Make>
std::vector<Out> run_block(const params& p, Make make, const std::vector<In>& in, int max_noutput)
{
    sx_top_block_sptr tb = sx_make_top_block("cvsd");
    auto block = make(p.step_min, p.step_max, p.step_decay, p.accum_decay, p.counter_limit,
                      p.run_length, p.accum_max, p.accum_min);
    auto sink = sx_make_vector_sink<Out>(1);
    // The source does not repeat, so run() returns once the input is used up, and only then is the
    // sink's data complete.
    tb->connect(sx_make_vector_source<In>(in, false, 1), 0, block, 0);
    tb->connect(block, 0, sink, 0);
    tb->run(max_noutput);
    return sink->data();
}

std::vector<unsigned char> encode(const params& p, const std::vector<short>& in,
                                  int max_noutput = 100000)
{
    return run_block<short, unsigned char>(p, vocoder_make_cvsd_encode_sb, in, max_noutput);
}

std::vector<short> decode(const params& p, const std::vector<unsigned char>& in,
                          int max_noutput = 100000)
{
    return run_block<unsigned char, short>(p, vocoder_make_cvsd_decode_bs, in, max_noutput);
}

} // namespace

// The encoder cases: parameters, input and the bytes.
TEST(Cvsd, EncoderCases)
{
    struct Case {
        const char* what;
        params p;
        std::vector<short> in;
        std::vector<unsigned char> bytes;
    };
    params base;
    params clamp = base;
    clamp.accum_max = 250;
    params nocount = base;
    nocount.counter_limit = 1;
    params leak = base;
    leak.accum_decay = 0.5;
    // A sample equal to the accumulator gives a 1. With zeros as input the accumulator goes 0,
    // 100, 0, 100, so the bits are 1, 0, 1, 0 and the byte is 0xAA, first sample in the high bit.
    // The other levels stay out of the accumulator's reach, so all their bits are alike.
    Case cases[] = {
        {"zeros alternate", base, std::vector<short>(16, 0), {0xAA, 0xAA}},
        {"positive run", base, std::vector<short>(16, 10000), {0xFF, 0xFF}},
        {"negative run", base, std::vector<short>(8, -10000), {0x00}},
        {"clamped", clamp, std::vector<short>(8, 10000), {0xFF}},
        {"no adaptation", nocount, std::vector<short>(8, 10000), {0xFF}},
        {"leaky", leak, std::vector<short>(8, 10000), {0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.bytes, encode(c.p, c.in));
    }
}

// The encoder's accumulator tracks of the cases above, observed through
// inputs that sit just above or below them: one sample of the track (or one
// below it) flips the next bit, which shows where the accumulator stood.
TEST(Cvsd, EncoderAccumulatorTracks)
{
    struct Case {
        const char* what;
        params p;
        short level;
        std::vector<int> track;
    };
    params base;
    params clamp = base;
    clamp.accum_max = 250;
    params nocount = base;
    nocount.counter_limit = 1;
    params leak = base;
    leak.accum_decay = 0.5;
    // The differences between entries are the steps. The positive track takes four steps of 100
    // before it grows to 200, the negative one three. In the leaky track the decay applies after
    // the step is added, with rounding: (75 + 100) * 0.5 = 87.5 gives 88.
    Case cases[] = {
        {"positive",
         base,
         10000,
         {100, 200, 300, 400, 600, 900, 1300, 1800, 2400, 3100, 3900, 4800, 5800, 6800, 7800,
          8800}},
        {"negative", base, -10000, {-100, -200, -300, -500, -800, -1200, -1700, -2300}},
        {"clamped", clamp, 10000, {100, 200, 250, 250, 250, 250, 250, 250}},
        {"no adaptation", nocount, 10000, {100, 200, 300, 400, 500, 600, 700, 800}},
        {"leaky", leak, 10000, {50, 75, 88, 94, 147, 224, 312, 406}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The probe is sample k + 1, so the loop stops one entry early: with 16 entries, k = 15
        // would put it past the 16 samples kept.
        for (size_t k = 0; k + 1 < c.track.size(); k++) {
            // After k + 1 samples of the level the accumulator is track[k]:
            // a next sample equal to it gives a 1, one below it a 0.
            std::vector<short> in(k + 1, c.level);
            in.push_back(static_cast<short>(c.track[k]));
            in.resize(16, 0);
            // Eight samples make a byte, the first in the high bit: for k = 2 the probe is sample
            // 3, bit 4 of byte 0, and for k = 7 it is sample 8, bit 7 of byte 1.
            unsigned char bit = (encode(c.p, in)[(k + 1) / 8] >> (7 - (k + 1) % 8)) & 1;
            EXPECT_EQ(1, bit) << k;
            // Only the probe changes, so the accumulator it meets is the same as in the first run.
            in[k + 1] = static_cast<short>(c.track[k] - 1);
            bit = (encode(c.p, in)[(k + 1) / 8] >> (7 - (k + 1) % 8)) & 1;
            EXPECT_EQ(0, bit) << k;
        }
    }
}

TEST(Cvsd, DecoderCases)
{
    struct Case {
        const char* what;
        params p;
        std::vector<unsigned char> in;
        std::vector<short> want;
    };
    params base;
    params clamp = base;
    clamp.accum_max = 250;
    // With run_length 3 the third equal bit already raises the step: 100, 100, 200, 300 add up to
    // 100, 200, 400, 700. From the eleventh sample the step stays at step_max, 1000. In the
    // clamped case the third sample would be 200 + 200 = 400 and is held at 250.
    Case cases[] = {
        {"ones",
         base,
         {0xFF, 0xFF},
         {100, 200, 400, 700, 1100, 1600, 2200, 2900, 3700, 4600, 5600, 6600, 7600, 8600, 9600,
          10600}},
        {"zeros", base, {0x00}, {-100, -200, -400, -700, -1100, -1600, -2200, -2900}},
        {"alternating", base, {0xAA}, {100, 0, 100, 0, 100, 0, 100, 0}},
        {"clamped", clamp, {0xFF}, {100, 200, 250, 250, 250, 250, 250, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.want, decode(c.p, c.in));
    }
}

// Split into calls of any size (max_noutput_items 1 and 7 cut the stream at
// every byte boundary), both directions give the same items.
TEST(Cvsd, SplitCallsChangeNothing)
{
    params p;
    std::vector<short> in;
    // A sine with a repeatable jitter of up to 1800 either way mixes runs with alternations, and
    // the peak of 9800 still fits a short.
    for (int i = 0; i < 800; i++)
        in.push_back(static_cast<short>(8000 * std::sin(i * 0.05) + 300 * ((i * 7919) % 13 - 6)));
    std::vector<unsigned char> bytes = encode(p, in);
    ASSERT_EQ(100u, bytes.size());
    std::vector<short> samples = decode(p, bytes);
    for (int m : {1, 7}) {
        EXPECT_EQ(bytes, encode(p, in, m)) << m;
        EXPECT_EQ(samples, decode(p, bytes, m)) << m;
    }
}

TEST(Cvsd, RefusesParametersThe16BitStepCannotHold)
{
    struct Case {
        const char* what;
        params p;
    };
    params base;
    std::vector<Case> cases;
    // Each change works on a fresh copy of the defaults, so a refusal can come only from the
    // values set in that case.
    auto add = [&](const char* what, auto change) {
        params p = base;
        change(p);
        cases.push_back({what, p});
    };
    add("run_length 0", [](params& p) { p.run_length = 0; });
    add("run_length 31", [](params& p) { p.run_length = 31; });
    add("accum_min above accum_max", [](params& p) { p.accum_min = 10, p.accum_max = 5; });
    add("step_min 0", [](params& p) { p.step_min = 0; });
    add("step_min above step_max", [](params& p) { p.step_min = 2000; });
    // The sum is 33000, above the 32767 that a short can hold, though each value fits alone.
    add("step sum too large", [](params& p) { p.step_max = 32000, p.step_min = 1000; });
    // Here the sum fits, but 20000 * 2.0 = 40000 does not.
    add("step decay too large", [](params& p) { p.step_max = 20000, p.step_decay = 2.0; });
    add("negative step decay", [](params& p) { p.step_decay = -0.5; });
    // Every ordered comparison with NaN is false, so a plain range test written as two "out of
    // range" comparisons would let it pass.
    add("NaN accum decay", [](params& p) { p.accum_decay = std::nan(""); });
    add("infinite accum decay", [](params& p) { p.accum_decay = INFINITY; });
    add("negative infinite accum decay", [](params& p) { p.accum_decay = -INFINITY; });
    add("NaN step decay", [](params& p) { p.step_decay = std::nan(""); });
    add("infinite step decay", [](params& p) { p.step_decay = INFINITY; });
    add("negative infinite step decay", [](params& p) { p.step_decay = -INFINITY; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const params& p = c.p;
        EXPECT_THROW(vocoder_make_cvsd_encode_sb(p.step_min, p.step_max, p.step_decay,
                                                 p.accum_decay, p.counter_limit, p.run_length,
                                                 p.accum_max, p.accum_min),
                     std::invalid_argument);
        EXPECT_THROW(vocoder_make_cvsd_decode_bs(p.step_min, p.step_max, p.step_decay,
                                                 p.accum_decay, p.counter_limit, p.run_length,
                                                 p.accum_max, p.accum_min),
                     std::invalid_argument);
    }
    // The limits themselves are accepted.
    EXPECT_NO_THROW(vocoder_make_cvsd_encode_sb(1, 16383, 2.0, 1.0, 10, 30, 100, 100));
}
