/*
 * Checks the sample-type converter blocks and the plain element functions against numpy results,
 * against tables of worked values and inside a running graph. The input builder makes one stream
 * per sample type, a small wrapper pushes a stream through a single work call, and a comparison
 * helper reports the first element that differs. The numpy test passes its data through files that
 * have to be written before the script runs and are deleted after each scale. The graph test picks
 * a scheduler through an environment variable, which is process-wide and so is cleared at the end.
 */
#include "converter_buffers.h"

#include <sx_scalar_converter.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>
#include <sxi_scalar_convert.h>
#include <sxi_uchar_to_float.h>
#include <tessel.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using sxtest::run_block;

namespace {

// Passes the input length both as the output size and as the item count, so it suits only blocks
// that turn one scalar into one scalar per item, that is, a vector length of 1. Tests with longer
// vectors call run_block directly.
template <typename OUT, typename IN>
std::vector<OUT> convert(sx_sync_block& b, const std::vector<IN>& in, bool unaligned = false)
{
    return run_block<OUT>(b, in, in.size(), static_cast<int>(in.size()), unaligned);
}

// Inputs that reach every branch: halves (ties), values past every clip
// bound, signed zeros, infinities and ordinary random values.
struct inputs {
    std::vector<float> f;
    std::vector<short> s;
    std::vector<int> i;
    std::vector<int8_t> c;
    std::vector<unsigned char> u;
};

// Needs n of at least 2 for the fixed extremes at the end, and at least 27 for the whole table of
// special floats to be used. The float stream holds no NaN, because expect_same compares with ==
// and a NaN never equals itself.
inputs make_inputs(size_t n)
{
    // The fixed seed makes the streams repeat from run to run, so a failing element index can be
    // reproduced.
    std::mt19937 rng(2024);
    inputs in;
    // The ties sit just past the char, unsigned char and short limits. 2147483520 is the largest
    // float below 2^31, so it tests the int limit from inside.
    const float specials[] = {
        0.0f,     -0.0f,     0.5f,     1.5f,      2.5f,          -2.5f,         2.9f,
        -2.9f,    127.5f,    -128.5f,  254.5f,    255.5f,        32767.5f,      -32768.5f,
        40000.0f, -40000.0f, 3e9f,     -3e9f,     1e30f,         -1e30f,        -0.4f,
        1000.0f,  -1000.0f,  INFINITY, -INFINITY, 2147483520.0f, -2147483648.0f};
    std::uniform_real_distribution<float> wide(-70000.0f, 70000.0f), narrow(-300.0f, 300.0f);
    for (size_t k = 0; k < n; k++) {
        // After the table, every third value is forced onto a tie, for example 12.3 becomes 12.5.
        // The others alternate by index between the wide range, which overflows a short, and the
        // narrow one, which overflows only the byte types.
        if (k < sizeof(specials) / sizeof(specials[0]))
            in.f.push_back(specials[k]);
        else if (k % 3 == 0)
            in.f.push_back(std::round(narrow(rng)) + 0.5f);
        else
            in.f.push_back(k % 2 ? wide(rng) : narrow(rng));
        in.s.push_back(static_cast<short>(rng()));
        in.i.push_back(static_cast<int>(rng()));
        in.c.push_back(static_cast<int8_t>(rng()));
        in.u.push_back(static_cast<unsigned char>(rng()));
    }
    // Random draws may miss the type limits, so they are written over the first elements.
    in.s[0] = -32768;
    in.s[1] = 32767;
    in.i[0] = INT32_MIN;
    in.i[1] = INT32_MAX;
    in.c[0] = -128;
    return in;
}

// The ASSERT macros return from this helper only, so after a mismatch the calling test goes on to
// its next comparison and still reaches its cleanup. As == treats 0.0 and -0.0 as equal, the sign
// of a zero is not checked.
template <typename T> void expect_same(const std::vector<T>& got, const std::vector<T>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); k++)
        ASSERT_EQ(got[k], want[k]) << "element " << k;
}

} // namespace

// Every converter on aligned and unaligned calls against numpy, for a scale
// of 1 and one that is not a power of two.
TEST(Converters, MatchNumpyOnAlignedAndUnalignedCalls)
{
    // 1003 is not a multiple of 4, 8 or 16, so a loop that works in groups of those sizes has a
    // tail left to handle.
    const size_t n = 1003;
    inputs in = make_inputs(n);
    for (float scale : {1.0f, 3.7f, -0.3f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        // Gives conv10, conv37 and conv-3. Scales that agree in the first decimal would share file
        // names.
        const std::string tag = "conv" + std::to_string(static_cast<int>(scale * 10));
        sxtest::write_vector(tag + "_f.f32", in.f);
        sxtest::write_vector(tag + "_s.i16", in.s);
        sxtest::write_vector(tag + "_i.i32", in.i);
        sxtest::write_vector(tag + "_c.i8", in.c);
        sxtest::write_vector(tag + "_u.u8", in.u);
        char arg[64];
        // Nine significant digits are enough to restore a float exactly: 3.7f is printed as
        // 3.70000005, so the script can use the same scale as the blocks.
        std::snprintf(arg, sizeof arg, "%s %.9g", tag.c_str(), scale);
        // One run per scale serves both the aligned and the unaligned pass, since the expected
        // output is the same for both.
        sxtest::run_oracle("converters.py", arg);
        auto want = [&](const char* name) { return tag + "_" + name + ".out"; };

        for (bool unaligned : {false, true}) {
            SCOPED_TRACE(unaligned ? "unaligned" : "aligned");
            // The temporary pointer returned by the factory lives until the end of the full
            // expression, which keeps the block alive during the call.
            expect_same(convert<short>(*sx_make_float_to_short(1, scale), in.f, unaligned),
                        sxtest::read_vector<short>(want("float_to_short")));
            expect_same(convert<int8_t>(*sx_make_float_to_char(1, scale), in.f, unaligned),
                        sxtest::read_vector<int8_t>(want("float_to_char")));
            expect_same(convert<int>(*sx_make_float_to_int(1, scale), in.f, unaligned),
                        sxtest::read_vector<int>(want("float_to_int")));
            expect_same(convert<float>(*sx_make_short_to_float(1, scale), in.s, unaligned),
                        sxtest::read_vector<float>(want("short_to_float")));
            expect_same(convert<float>(*sx_make_int_to_float(1, scale), in.i, unaligned),
                        sxtest::read_vector<float>(want("int_to_float")));
            expect_same(convert<float>(*sx_make_char_to_float(1, scale), in.c, unaligned),
                        sxtest::read_vector<float>(want("char_to_float")));
            // This converter and the three below take no scale, so their results are the same in
            // each pass of the scale loop.
            expect_same(convert<short>(*sx_make_char_to_short(1), in.c, unaligned),
                        sxtest::read_vector<short>(want("char_to_short")));
            expect_same(convert<int8_t>(*sx_make_short_to_char(1), in.s, unaligned),
                        sxtest::read_vector<int8_t>(want("short_to_char")));
            expect_same(convert<unsigned char>(*sx_make_float_to_uchar(), in.f, unaligned),
                        sxtest::read_vector<unsigned char>(want("float_to_uchar")));
            expect_same(convert<float>(*sx_make_uchar_to_float(), in.u, unaligned),
                        sxtest::read_vector<float>(want("uchar_to_float")));
        }
        for (const char* f : {"_f.f32", "_s.i16", "_i.i32", "_c.i8", "_u.u8"})
            std::remove((sxtest::data_dir() + "/" + tag + f).c_str());
        for (const char* name : {"float_to_short", "float_to_char", "float_to_int",
                                 "short_to_float", "int_to_float", "char_to_float", "char_to_short",
                                 "short_to_char", "float_to_uchar", "uchar_to_float"})
            std::remove((sxtest::data_dir() + "/" + want(name)).c_str());
    }
}

TEST(Converters, ValueTables)
{
    // The scale multiplies before clipping: 1.5 * 32767 = 49150.5 clips to 32767, and -2 * 32767 =
    // -65534 clips to -32768.
    auto f2s = sx_make_float_to_short(1, 32767);
    EXPECT_EQ(convert<short>(*f2s, std::vector<float>{1.0f, 1.5f, -1.0f, -2.0f}),
              (std::vector<short>{32767, 32767, -32767, -32768}));
    f2s->set_scale(1);
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(convert<short>(*f2s, std::vector<float>{2.5f, 3.5f, -2.5f}),
              (std::vector<short>{2, 4, -2}));

    // Unlike the short converter, this block drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(convert<int8_t>(*sx_make_float_to_char(1, 1),
                              std::vector<float>{2.9f, -2.9f, 127.9f, 300, -128.5f, -300}),
              (std::vector<int8_t>{2, -2, 127, 127, -128, -128}));
    // The lower clip bound is -2147483647, one above the smallest int, so the range is symmetric.
    EXPECT_EQ(convert<int>(*sx_make_float_to_int(1, 1), std::vector<float>{3e9f, -3e9f, 2.5f}),
              (std::vector<int>{2147483647, -2147483647, 2}));
    // The result is the high byte, a division by 256 rounded down: 0x1234 gives 0x12, 255 gives 0
    // and -1 stays -1.
    EXPECT_EQ(convert<int8_t>(*sx_make_short_to_char(1),
                              std::vector<short>{0x1234, -1, 255, -256, 32767, -32768}),
              (std::vector<int8_t>{0x12, -1, 0, -1, 127, -128}));
    // The reverse direction multiplies by 256, so 127 gives 32512 and not 32767.
    EXPECT_EQ(convert<short>(*sx_make_char_to_short(1), std::vector<int8_t>{-1, 127, -128}),
              (std::vector<short>{-256, 32512, -32768}));
    // Towards float the scale divides, where towards integers it multiplies: -1 / 2 = -0.5 and 127
    // / 2 = 63.5.
    EXPECT_EQ(convert<float>(*sx_make_char_to_float(1, 2),
                             std::vector<int8_t>{static_cast<int8_t>(0xFF), 0x7F}),
              (std::vector<float>{-0.5f, 63.5f}));
    EXPECT_EQ(convert<float>(*sx_make_short_to_float(1, 4), std::vector<short>{-32768}),
              (std::vector<float>{-8192.0f}));
    EXPECT_EQ(convert<float>(*sx_make_short_to_float(1, 0.5f), std::vector<short>{3}),
              (std::vector<float>{6.0f}));
    // Rounds ties to even and then clips to 0..255, so 254.5 gives 254 while 255.5 ends at 255.
    EXPECT_EQ(convert<unsigned char>(*sx_make_float_to_uchar(),
                                     std::vector<float>{-0.4f, 2.5f, 254.5f, 255.5f, 1000, -1000}),
              (std::vector<unsigned char>{0, 2, 254, 255, 255, 0}));
    std::vector<unsigned char> bytes;
    std::vector<float> floats;
    for (int b = 0; b < 256; b++) {
        bytes.push_back(static_cast<unsigned char>(b));
        floats.push_back(static_cast<float>(b));
    }
    // Every byte value must survive the trip to float and back unchanged.
    EXPECT_EQ(convert<float>(*sx_make_uchar_to_float(), bytes), floats);
    EXPECT_EQ(convert<unsigned char>(*sx_make_float_to_uchar(), floats), bytes);

    // A scale of 0: integers come out 0, floats infinite or NaN.
    EXPECT_EQ(convert<short>(*sx_make_float_to_short(1, 0), std::vector<float>{5, -7}),
              (std::vector<short>{0, 0}));
    std::vector<float> inf =
        convert<float>(*sx_make_short_to_float(1, 0), std::vector<short>{3, 0});
    EXPECT_EQ(inf[0], INFINITY);
    // 0 / 0 is NaN, which EXPECT_EQ could not match, hence isnan.
    EXPECT_TRUE(std::isnan(inf[1]));
}

TEST(Converters, NamesSignaturesAndAlignment)
{
    // The expected multiples follow the machine's alignment in bytes instead of fixed numbers.
    // With 32, float to short expects 16 and the conversions from short, int and char to float
    // expect 8.
    const unsigned a = tessel_get_alignment();
    struct {
        sx_block_sptr b;
        const char* name;
        // The sizes are bytes per stream item. With a vector length of 3, a float item takes 12
        // bytes, a short item 6 and a char item 3; the two unsigned char converters take no length
        // and handle single scalars.
        int in_size, out_size, multiple;
    } cases[] = {
        {sx_make_float_to_short(3, 1), "sx_float_to_short", 12, 6, int(a / 2)},
        {sx_make_float_to_char(3, 1), "sx_float_to_char", 12, 3, int(a)},
        {sx_make_float_to_int(3, 1), "sx_float_to_int", 12, 12, int(a / 4)},
        {sx_make_short_to_float(3, 1), "sx_short_to_float", 6, 12, int(a / 4)},
        {sx_make_int_to_float(3, 1), "sx_int_to_float", 12, 12, int(a / 4)},
        {sx_make_char_to_float(3, 1), "sx_char_to_float", 3, 12, int(a / 4)},
        {sx_make_char_to_short(3), "sx_char_to_short", 3, 6, int(a)},
        {sx_make_short_to_char(3), "sx_short_to_char", 6, 3, int(a)},
        {sx_make_uchar_to_float(), "sx_uchar_to_float", 1, 4, 1},
        {sx_make_float_to_uchar(), "sx_float_to_uchar", 4, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.b->name(), c.name);
        EXPECT_EQ(c.b->input_signature()->sizeof_stream_item(0), c.in_size) << c.name;
        EXPECT_EQ(c.b->output_signature()->sizeof_stream_item(0), c.out_size) << c.name;
        EXPECT_EQ(c.b->output_multiple(), c.multiple) << c.name;
        // The flag must stay false even for the blocks whose multiple is above 1.
        EXPECT_FALSE(c.b->output_multiple_set()) << c.name;
    }
}

TEST(Converters, VectorLengthMultipliesTheScalarsPerCall)
{
    std::vector<float> in(40);
    for (int k = 0; k < 40; k++)
        in[k] = k - 20.0f;
    auto b = sx_make_float_to_short(4, 2);
    // Ten items of four scalars each make the 40 conversions, so the item count passed to work is
    // not the scalar count.
    std::vector<short> out = run_block<short>(*b, in, 41, 10, false);
    for (int k = 0; k < 40; k++)
        EXPECT_EQ(out[k], 2 * (k - 20));

    // The byte converters always convert exactly noutput_items scalars.
    std::vector<unsigned char> bytes = run_block<unsigned char>(
        *sx_make_float_to_uchar(), std::vector<float>{1, 2, 3, 4}, 4, 3, false);
    EXPECT_EQ(bytes[2], 3);
    // The fourth input is 4, but only three items were requested. The 0 is the buffer's initial
    // zero fill, which shows that the element was not written.
    EXPECT_EQ(bytes[3], 0);
}

TEST(Converters, ZeroItemsWriteNothing)
{
    auto b = sx_make_short_to_float(1, 1);
    std::vector<short> in{1};
    // 42 is a marker that a conversion of the input 1 could not produce, so any write would show.
    std::vector<float> out{42.0f};
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(b->work(0, ins, outs), 0);
    EXPECT_EQ(out[0], 42.0f);
}

TEST(Converters, NewScaleAppliesFromTheNextCall)
{
    // The same block object is used for both calls, so the second result depends on set_scale
    // replacing the value given at construction.
    auto b = sx_make_float_to_short(1, 1);
    EXPECT_EQ(convert<short>(*b, std::vector<float>{3}), std::vector<short>{3});
    b->set_scale(2);
    EXPECT_EQ(b->scale(), 2.0f);
    EXPECT_EQ(convert<short>(*b, std::vector<float>{3}), std::vector<short>{6});
    auto c = sx_make_char_to_float(1, 4);
    c->set_scale(-1);
    EXPECT_EQ(c->scale(), -1.0f);
    EXPECT_EQ(convert<float>(*c, std::vector<int8_t>{5}), std::vector<float>{-5.0f});
}

TEST(Converters, BadVectorLengthsAreRefused)
{
    try {
        sx_make_float_to_short(0, 1);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        // A length of 0 is refused by the signature, not by the converter itself, as the text
        // shows. The whole message is compared, so rewording it breaks this test.
        EXPECT_STREQ(e.what(), "sx_io_signature(3)");
    }
    try {
        sx_make_char_to_float(0x40000000u, 1); // 4 bytes * 2^30 overflows an int
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "sx_char_to_float: vlen too large");
    }
}

// Calls the element functions directly, without a block around them. They define a result for NaN,
// which is 0 for short, char and int alike.
TEST(Converters, ElementRoutines)
{
    const float in[] = {40000.0f, -40000.0f, 2.5f, -3.5f, NAN};
    short s[5];
    sxi_float_to_short(in, s, 5);
    EXPECT_EQ(std::vector<short>(s, s + 5), (std::vector<short>{32767, -32768, 2, -4, 0}));
    char c[5];
    // This function rounds to nearest with ties to even, so -3.5 gives -4, whereas the float to
    // char block truncates. The two are not interchangeable.
    sxi_float_to_char(in, c, 5);
    EXPECT_EQ(std::vector<char>(c, c + 5), (std::vector<char>{127, -128, 2, -4, 0}));
    int i[5];
    // The scale is applied before clipping: 2.5 * 1e6 = 2500000 fits, while 40000 * 1e6 is far
    // past the int limit.
    sxi_float_to_int(in, i, 1e6f, 5);
    EXPECT_EQ(std::vector<int>(i, i + 5),
              (std::vector<int>{2147483647, -2147483647, 2500000, -3500000, 0}));

    // n of 0 or below writes nothing.
    short untouched[1] = {7};
    sxi_float_to_short(in, untouched, 0);
    sxi_float_to_short(in, untouched, -3);
    EXPECT_EQ(untouched[0], 7);
    float f[1] = {7};
    sxi_char_to_float(c, f, -1);
    sxi_uchar_to_float(reinterpret_cast<const unsigned char*>(c), f, 0);
    EXPECT_EQ(f[0], 7.0f);

    // The four-at-a-time loops and their tails, for every length up to 9.
    for (int n = 0; n <= 9; n++) {
        std::vector<char> bytes(n);
        std::vector<short> shorts(n);
        for (int k = 0; k < n; k++) {
            // Runs from -8 up to 0 at k = 8, where 0x100 wraps to 0, so both signed and zero bytes
            // are covered.
            bytes[k] = static_cast<char>(0xF8 + k); // -8, -7, ...
            // The largest value, at k = 8, is -30000 + 56008 = 26008, which still fits a short.
            shorts[k] = static_cast<short>(-30000 + 7001 * k);
        }
        // The extra element holds 99, a value none of the inputs converts to, so a loop that runs
        // one element too far is caught.
        std::vector<float> fb(n + 1, 99.0f), fs(n + 1, 99.0f);
        sxi_char_to_float(bytes.data(), fb.data(), n);
        sxi_short_to_float(shorts.data(), fs.data(), n);
        for (int k = 0; k < n; k++) {
            EXPECT_EQ(fb[k], -8.0f + k);
            EXPECT_EQ(fs[k], -30000.0f + 7001 * k);
        }
        EXPECT_EQ(fb[n], 99.0f);
        EXPECT_EQ(fs[n], 99.0f);
    }
    // 16777217 is 2^24 + 1, which a float cannot hold; it lies halfway between two floats and goes
    // to the even one, 16777216. The smallest int is a power of two and converts exactly.
    const int big[] = {16777217, -2147483647 - 1};
    float fi[2];
    sxi_int_to_float(big, fi, 2);
    EXPECT_EQ(fi[0], 16777216.0f);
    EXPECT_EQ(fi[1], -2147483648.0f);
}

// In a graph the executor splits the stream into aligned and unaligned
// calls; the output must not depend on how it does so.
TEST(Converters, GraphResultDoesNotDependOnTheCallSplit)
{
    inputs in = make_inputs(5000);
    // The reference is one aligned work call over the whole stream, outside any graph.
    std::vector<short> want = convert<short>(*sx_make_float_to_short(1, 3.7f), in.f);
    for (const char* sched : {"TPB", "STS"}) {
        // Set before the top block is created, so that the choice is in place whenever the graph
        // reads it.
        setenv("SX_SCHEDULER", sched, 1);
        for (int max_items : {1, 7, 100000}) {
            SCOPED_TRACE(testing::Message() << sched << " " << max_items);
            // The graph is built anew for each combination, so the sink holds the output of a
            // single run and can be compared with the full reference.
            auto tb = sx_make_top_block("top");
            auto src = sx_make_vector_source_f(in.f, false, 1);
            auto conv = sx_make_float_to_short(1, 3.7f);
            auto sink = sx_make_vector_sink_s(1);
            tb->connect(src, 0, conv, 0);
            tb->connect(conv, 0, sink, 0);
            tb->run(max_items);
            expect_same(sink->data(), want);
        }
    }
    // Without this, later tests in the same process would inherit the last scheduler.
    unsetenv("SX_SCHEDULER");
}
