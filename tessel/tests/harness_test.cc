// The kernel test harness: name parsing, random data, comparisons and runs
// over made-up implementations.

#include <tessel_harness.h>
#include <tessel_qa_aligned_mem_pool.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

// Joins the tokens with blanks, so that a list of types can be compared with one string.
std::string types(const std::vector<tessel_type_t>& v)
{
    std::string s;
    for (const tessel_type_t& t : v)
        s += (s.empty() ? "" : " ") + t.token;
    return s;
}

// Burns processor time, so that an implementation is measurably slower.
void burn(double seconds)
{
    // std::clock counts the processor time of this process, so time spent waiting for other
    // programs does not shorten the work.
    const clock_t start = std::clock();
    // Volatile keeps the compiler from removing the loop's work.
    volatile double x = 0;
    while (static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC < seconds)
        x = x + 1;
}

// A made-up kernel with three implementations: "generic", a faster "fast"
// that agrees, and a "broken" one that does not.
void fake_add_manual(float* c, const float* a, const float* b, unsigned int n, const char* impl)
{
    // Twenty milliseconds outweigh the few additions by far, so the other implementations are
    // faster even in a single iteration.
    if (std::strcmp(impl, "generic") == 0)
        burn(0.02);
    // The broken variant is off by 1 in every element, far beyond the tolerance of 1e-4 used
    // below.
    for (unsigned int i = 0; i < n; i++)
        c[i] = a[i] + b[i] + (std::strcmp(impl, "broken") == 0 ? 1.0f : 0.0f);
}

// Written by the fake kernels at each call and read after the run; they hold the scalar of the
// latest call.
float seen_real_scalar;
tessel_32fc_t seen_complex_scalar;

void fake_scale_manual(float* c, const float* a, float s, unsigned int n, const char*)
{
    seen_real_scalar = s;
    for (unsigned int i = 0; i < n; i++)
        c[i] = a[i] * s;
}

// Writes every one of the n complex outputs, so that a short buffer shows
// under the address sanitizer.
void fake_complex_manual(tessel_32fc_t* c, const tessel_32fc_t* a, tessel_32fc_t s, unsigned int n,
                         const char*)
{
    seen_complex_scalar = s;
    for (unsigned int i = 0; i < n; i++)
        c[i] = a[i] * s;
}

// The descriptor only points at the names, so the caller's vector must outlive it and stay
// unchanged. The masks allow for at most three names.
tessel_func_desc desc_of(const std::vector<const char*>& names)
{
    static const int masks[3] = {1, 2, 4};
    return tessel_func_desc{names.data(), masks, static_cast<unsigned int>(names.size())};
}

// The type is erased here, and the pointer must be cast back to its real type before a call. The
// harness is told nothing about that type but the kernel name, so the name passed with a fake must
// describe the fake's parameters.
template <typename F> tessel_untyped_fn untyped(F f)
{
    return reinterpret_cast<tessel_untyped_fn>(f);
}

} // namespace

TEST(HarnessTypes, TokensParse)
{
    // The size is that of one component: 32fc gives 4 bytes, though a complex value takes 8. A
    // leading s marks a scalar, and floating types are not reported as signed.
    const struct {
        const char* token;
        bool is_float, is_scalar, is_signed, is_complex;
        int size;
    } cases[] = {
        {"32fc", true, false, false, true, 4},   {"s32f", true, true, false, false, 4},
        {"16u", false, false, false, false, 2},  {"8ic", false, false, true, true, 1},
        {"64f", true, false, false, false, 8},   {"s32fc", true, true, false, true, 4},
        {"16iu", false, false, false, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        const tessel_type_t t = tessel_type_from_string(c.token);
        EXPECT_EQ(t.is_float, c.is_float);
        EXPECT_EQ(t.is_scalar, c.is_scalar);
        EXPECT_EQ(t.is_signed, c.is_signed);
        EXPECT_EQ(t.is_complex, c.is_complex);
        EXPECT_EQ(t.size_bytes, c.size);
        EXPECT_EQ(t.token, c.token);
    }
    // The parser throws a std::string here, so the handler has to catch that type to see the
    // message.
    try {
        tessel_type_from_string("a");
        ADD_FAILURE() << "no exception";
    } catch (const std::string& e) {
        EXPECT_EQ(e, "name too short to be a datatype");
    }
    for (const char* bad : {"x2", "32q", "fc", "s"})
        EXPECT_ANY_THROW(tessel_type_from_string(bad)) << bad;
}

TEST(HarnessTypes, NamesSplitIntoInputsAndOutputs)
{
    // Types before the operation's words are inputs and those after them outputs. A multiplier
    // repeats the type in front of it, so 16i_x4 means four 16i, and the final _a or _u is no
    // type. A name with no type after the operation, such as byteswap, has no outputs.
    const struct {
        const char* name;
        const char* inputs;
        const char* outputs;
    } cases[] = {
        {"tessel_32fc_s32f_magnitude_16i_a", "32fc s32f", "16i"},
        {"tessel_16i_x4_quad_max_star_16i_a", "16i 16i 16i 16i", "16i"},
        {"tessel_16i_x5_add_quad_16i_x4_a", "16i 16i 16i 16i 16i", "16i 16i 16i 16i"},
        {"tessel_32fc_s32f_x2_power_spectral_density_32f_a", "32fc s32f s32f", "32f"},
        {"tessel_32f_accumulator_s32f_a", "32f", "s32f"},
        {"tessel_32fc_deinterleave_32f_x2_u", "32fc", "32f 32f"},
        {"tessel_16u_byteswap_a", "16u", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tessel_type_t> in, out;
        get_signatures_from_name(in, out, c.name);
        EXPECT_EQ(types(in), c.inputs);
        EXPECT_EQ(types(out), c.outputs);
    }
    // The first name has a stray word after its output type, the second a multiplier with no type
    // in front of it to repeat.
    for (const char* bad : {"tessel_32f_add_32f_junk_a", "tessel_x2_add_32f_a"}) {
        std::vector<tessel_type_t> in, out;
        EXPECT_ANY_THROW(get_signatures_from_name(in, out, bad)) << bad;
    }
}

TEST(HarnessData, RandomValuesCoverTheirRange)
{
    // The range is half open: -1 may occur, 1 may not.
    for (int i = 0; i < 1000; i++) {
        const float u = uniform();
        ASSERT_GE(u, -1.0f);
        ASSERT_LT(u, 1.0f);
    }

    // 64-bit integers come from the whole 64-bit range.
    std::vector<uint64_t> wide(64);
    // If the bits are evenly random, all 64 values lack the top bit with a chance of 2^-64, so a
    // failure here is no accident.
    load_random_data(wide.data(), tessel_type_from_string("64u"), 64);
    bool high_bit = false, above_33_bits = false;
    for (uint64_t v : wide) {
        high_bit = high_bit || (v >> 63) != 0;
        above_33_bits = above_33_bits || (v >> 33) != 0;
    }
    EXPECT_TRUE(high_bit);
    EXPECT_TRUE(above_33_bits);

    // Complex types fill twice the count.
    std::vector<int16_t> pairs(9, 0x7777);
    // Four complex values fill elements 0 to 7; the ninth is a guard that must keep its 0x7777.
    load_random_data(pairs.data(), tessel_type_from_string("16ic"), 4);
    EXPECT_EQ(pairs[8], 0x7777);

    // The parser accepts this width but the generator does not. The generator throws a C string,
    // unlike the parser, so the handler's type differs too.
    tessel_type_t odd = tessel_type_from_string("24i");
    try {
        load_random_data(pairs.data(), odd, 1);
        ADD_FAILURE() << "no exception";
    } catch (const char* e) {
        EXPECT_STREQ(e, "load_random_data: no support for data size > 8 or < 1");
    }
}

TEST(HarnessData, PoolAlignsEveryBuffer)
{
    tessel_qa_aligned_mem_pool pool;
    // None of the sizes is a multiple of 16, so alignment cannot result from the sizes alone. The
    // pool keeps all four buffers until the test ends.
    for (size_t size : {1u, 3u, 17u, 1000u}) {
        unsigned char* p = static_cast<unsigned char*>(pool.allocate(size));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % tessel_get_alignment(), 0u);
        for (size_t i = 0; i < size; i++)
            ASSERT_EQ(p[i], 0);
    }
}

TEST(HarnessCompare, FloatsCompareMagnitudesAndCatchNotANumber)
{
    const float qnan = std::numeric_limits<float>::quiet_NaN();
    const float pinf = std::numeric_limits<float>::infinity();
    // Two NaNs agree and equal infinities agree, but a NaN or an infinity on one side only fails.
    // For ordinary values 1 against 1.001 differs by 1e-3 and fails, while 1e-5 is within 1e-4.
    const struct {
        float a, b, tolerance;
        bool fails;
    } cases[] = {
        {-1.0f, 1.0f, 1e-4f, true}, // negative references are compared too
        {-1.0f, -1.00001f, 1e-4f, false},
        {1.0f, 1.001f, 1e-4f, true},
        {1.0f, 1.00001f, 1e-4f, false},
        {qnan, 1.0f, 1e-4f, true},
        {1.0f, qnan, 1e-4f, true},
        {qnan, qnan, 0.0f, false},
        {pinf, pinf, 0.0f, false},
        {pinf, -pinf, 1e-4f, true},
        {1.0f, pinf, 1e-4f, true},
        {1e-31f, 5.0f, 1e-4f, false}, // |reference| below 1e-30 is skipped
        {0.0f, 0.0f, 0.0f, false},
    };
    ::testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        EXPECT_EQ(fcompare(&c.a, &c.b, 1, c.tolerance), c.fails) << c.a << " vs " << c.b;
        // Widening to double keeps each value exactly, NaN and infinities included, so the same
        // verdict is expected of the double comparison.
        const double a = c.a, b = c.b;
        EXPECT_EQ(fcompare(&a, &b, 1, c.tolerance), c.fails) << c.a << " vs " << c.b << " (double)";
    }
    ::testing::internal::GetCapturedStdout();
}

TEST(HarnessCompare, IntegersAndTheFailureReport)
{
    ::testing::internal::CaptureStdout();
    const int16_t lo = -32768, hi = 32767;
    EXPECT_TRUE(icompare(&lo, &hi, 1, 0)); // difference 65535
    EXPECT_FALSE(icompare(&lo, &lo, 1, 0));
    const int32_t min32 = INT32_MIN, max32 = INT32_MAX;
    EXPECT_FALSE(icompare(&min32, &max32, 1, 1)); // wraps at 32 bits to a difference of 1
    const uint8_t zero = 0, full = 255;
    // The tolerance is inclusive: a difference of 255 fails with 254 and passes with 255. The
    // unsigned values must not wrap, or 0 - 255 would become 1.
    EXPECT_TRUE(icompare(&zero, &full, 1, 254));
    EXPECT_FALSE(icompare(&zero, &full, 1, 255));
    const int64_t s = -5, t = 5;
    // The difference is 10 across zero, so the signs have to be respected.
    EXPECT_TRUE(icompare(&s, &t, 1, 9));
    EXPECT_FALSE(icompare(&s, &t, 1, 10));
    ::testing::internal::GetCapturedStdout();

    // Only the first ten failures of a call are printed.
    std::vector<int8_t> x(15, 0), y(15, 3);
    ::testing::internal::CaptureStdout();
    // All fifteen pairs differ by 3 with a tolerance of 1, five more than are reported.
    EXPECT_TRUE(icompare(x.data(), y.data(), 15, 1));
    std::fflush(stdout);
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 10);
    // The 8-bit values must be printed as numbers, not as characters.
    EXPECT_THAT(report, ::testing::StartsWith("offset 0 in1: 0 in2: 3\n"));
}

TEST(HarnessRun, SingleImplementationHasNothingToTest)
{
    // With one implementation there is nothing to compare, so the run reports no failure and
    // leaves best empty.
    std::vector<const char*> names = {"generic"};
    std::vector<std::string> best;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(run_tessel_tests(desc_of(names), untyped(&fake_add_manual),
                                  "tessel_32f_x2_add_32f_a", 1e-4f, {0, 0}, 16, 1, &best));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "RUN_TESSEL_TESTS: tessel_32f_x2_add_32f_a\nno architectures to test\n");
    EXPECT_TRUE(best.empty());
}

TEST(HarnessRun, FasterAgreeingImplementationIsBest)
{
    std::vector<const char*> names = {"generic", "fast"};
    std::vector<std::string> best;
    ::testing::internal::CaptureStdout();
    // False means that no implementation failed. The names vector is a local of the test because
    // the descriptor points into it.
    EXPECT_FALSE(run_tessel_tests(desc_of(names), untyped(&fake_add_manual),
                                  "tessel_32f_x2_add_32f_a", 1e-4f, {0, 0}, 64, 1, &best));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("generic completed in "));
    EXPECT_THAT(out, HasSubstr("fast completed in "));
    EXPECT_THAT(out, HasSubstr("Best arch: fast\n"));
    // The entry is the kernel name, a blank and the implementation name, the same form as a line
    // of the preference file.
    EXPECT_EQ(best, std::vector<std::string>{"tessel_32f_x2_add_32f_a fast"});
}

TEST(HarnessRun, DisagreeingImplementationFailsAndIsNotChosen)
{
    // The broken variant is also the faster one, as only "generic" burns time. Choosing generic
    // therefore shows that a failed implementation is left out of the ranking by speed.
    std::vector<const char*> names = {"generic", "broken"};
    std::vector<std::string> best;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(run_tessel_tests(desc_of(names), untyped(&fake_add_manual),
                                 "tessel_32f_x2_add_32f_a", 1e-4f, {0, 0}, 64, 1, &best));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("tessel_32f_x2_add_32f_a: fail on arch broken\n"));
    EXPECT_THAT(out, HasSubstr("Best arch: generic\n"));
    EXPECT_EQ(best, std::vector<std::string>{"tessel_32f_x2_add_32f_a generic"});
}

TEST(HarnessRun, ScalarsAndComplexBuffersReachTheKernel)
{
    // The two fakes used here ignore the implementation name, so both entries compute the same and
    // must agree.
    std::vector<const char*> names = {"generic", "other"};
    ::testing::internal::CaptureStdout();
    // A real scalar parameter takes the first of the two numbers; the 7 must not reach the kernel.
    EXPECT_FALSE(run_tessel_tests(desc_of(names), untyped(&fake_scale_manual),
                                  "tessel_32f_s32f_multiply_32f_a", 1e-4f, {2.5f, 7.0f}, 32, 1,
                                  nullptr));
    // A complex scalar takes both numbers, as real and imaginary part. The fake writes all 2046
    // complex outputs, so the harness has to size its buffers for pairs.
    EXPECT_FALSE(run_tessel_tests(desc_of(names), untyped(&fake_complex_manual),
                                  "tessel_32fc_s32fc_multiply_32fc_u", 1e-4f, {0.5f, -2.0f}, 2046,
                                  1, nullptr));
    ::testing::internal::GetCapturedStdout();
    // Exact comparison works because 2.5, 0.5 and -2 are represented exactly in binary.
    EXPECT_EQ(seen_real_scalar, 2.5f);
    EXPECT_EQ(seen_complex_scalar, tessel_32fc_t(0.5f, -2.0f));
}

TEST(HarnessRun, UnsupportedSignaturesThrow)
{
    // The fake's parameters do not match these kernel names, so the exception has to come before
    // any call.
    std::vector<const char*> names = {"generic", "other"};
    // The first signature has two vectors, one in and one out, but two scalars. The second needs
    // nine buffers, five in and four out.
    const struct {
        const char* kernel;
        const char* message;
    } cases[] = {
        {"tessel_32fc_s32f_x2_power_spectral_density_32f_a",
         "unsupported 2 arg function >1 scalars"},
        {"tessel_16i_x5_add_quad_16i_x4_a", "no function handler for this signature"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        // The exception is caught inside the loop so that the capture is ended on both paths;
        // GoogleTest allows only one capture of stdout at a time.
        try {
            run_tessel_tests(desc_of(names), untyped(&fake_add_manual), c.kernel, 1e-4f, {0, 0}, 8,
                             1, nullptr);
            ADD_FAILURE() << "no exception for " << c.kernel;
        } catch (const char* e) {
            EXPECT_STREQ(e, c.message);
        }
        ::testing::internal::GetCapturedStdout();
    }
}
