// Bit operations, trellis metrics and FM detection against numpy, and their
// edge cases.

#include "kernel_check.h"

#include <cmath>

using namespace tessel_test;

namespace {

// Checks byte swapping, bit counting, trellis metric and FM detection kernels against reference
// vectors and small hand-worked inputs. The byte swaps work in place, so check_byteswap runs them
// on a placed buffer and compares that same buffer afterwards. Metric kernels with several inputs
// or outputs are called directly, with arrays loaded by their position in the reference data and
// sizes taken from the expected output. FM detection carries one value from call to call through a
// pointer, so its tests check that value as well as the output.
template <typename T>
void check_byteswap(const reference& ref, const std::string& kernel, void (*f)(T*, unsigned int))
{
    const std::vector<T> in = ref.get<T>(kernel, "in0");
    placed<T> vec(in, false);
    f(vec.get(), static_cast<unsigned int>(in.size()));
    expect_match(vec.values(), ref.get<T>(kernel, "out0"), exact, kernel);
}

} // namespace

TEST(BitKernels, MatchNumpy)
{
    reference ref("bits", test_prefix());
    // The element type is deduced from the kernel's pointer, so the reference data is read at the
    // width the kernel swaps.
    check_byteswap(ref, "16u_byteswap", tessel_16u_byteswap_a);
    check_byteswap(ref, "32u_byteswap", tessel_32u_byteswap_a);
    check_byteswap(ref, "64u_byteswap", tessel_64u_byteswap_a);
}

TEST(BitKernels, PopulationCounts)
{
    // One 64-bit value feeds both kernels. For 0x8000000000000001 the low half is 1, so the 32-bit
    // count is 1 while the 64-bit count is 2.
    const struct {
        uint64_t value;
        uint32_t bits32; // of the low 32 bits
        uint64_t bits64;
    } cases[] = {
        {0, 0, 0},
        {0xFFFFFFFFull, 32, 32},
        {0xFFFFFFFFFFFFFFFFull, 32, 64},
        {0x8000000000000001ull, 1, 2},
        {0x00000000F0F0F0F0ull, 16, 16},
    };
    for (const auto& c : cases) {
        // No count can exceed 64, so 99 left in place shows that a kernel did not write its
        // result, even in the row where the right answer is 0.
        uint32_t out32 = 99;
        uint64_t out64 = 99;
        tessel_32u_popcnt_a(&out32, static_cast<uint32_t>(c.value));
        tessel_64u_popcnt_a(&out64, c.value);
        EXPECT_EQ(out32, c.bits32) << c.value;
        EXPECT_EQ(out64, c.bits64) << c.value;
    }
}

TEST(MetricKernels, MatchNumpy)
{
    reference ref("metric", test_prefix());
    // These kernels take their length in bytes, as the direct calls in EdgeCases show, so the item
    // size goes along with the check.
    check_unary(ref, "16i_max_star_16i", only(tessel_16i_max_star_16i_a), exact, sizeof(int16_t));
    check_unary(ref, "16i_max_star_horizontal_16i", only(tessel_16i_max_star_horizontal_16i_a),
                exact, sizeof(int16_t));

    // Loads input number i as 16-bit items into a buffer of its own. Inputs of another type have
    // to be read separately.
    auto in = [&](const std::string& k, int i) {
        return placed<int16_t>(ref.get<int16_t>(k, "in" + std::to_string(i)), false);
    };

    {
        const std::string k = "16i_x4_quad_max_star_16i";
        auto a = in(k, 0), b = in(k, 1), c = in(k, 2), d = in(k, 3);
        const std::vector<int16_t> expected = ref.get<int16_t>(k, "out0");
        placed<int16_t> out(expected.size(), false);
        // The length is that of the output in bytes, not that of one input.
        tessel_16i_x4_quad_max_star_16i_a(out.get(), a.get(), b.get(), c.get(), d.get(),
                                          expected.size() * sizeof(int16_t));
        expect_match(out.values(), expected, exact, k);
    }
    {
        const std::string k = "16i_x5_add_quad_16i_x4";
        auto s0 = in(k, 0), s1 = in(k, 1), s2 = in(k, 2), s3 = in(k, 3), s4 = in(k, 4);
        // The length of out0 sizes all four outputs and the byte count, so the four reference
        // outputs need to be equally long.
        const size_t n = ref.get<int16_t>(k, "out0").size();
        placed<int16_t> t0(n, false), t1(n, false), t2(n, false), t3(n, false);
        tessel_16i_x5_add_quad_16i_x4_a(t0.get(), t1.get(), t2.get(), t3.get(), s0.get(), s1.get(),
                                        s2.get(), s3.get(), s4.get(), n * sizeof(int16_t));
        // The order here ties t0 to out0, t1 to out1 and so on, matching the order in which the
        // kernel takes its outputs.
        placed<int16_t>* outs[4] = {&t0, &t1, &t2, &t3};
        for (int j = 0; j < 4; j++)
            expect_match(outs[j]->values(), ref.get<int16_t>(k, "out" + std::to_string(j)), exact,
                         k + " output " + std::to_string(j));
    }
    {
        const std::string k = "16i_permute_and_scalar_add";
        auto src = in(k, 0), perm = in(k, 1), c0 = in(k, 2), c1 = in(k, 3), c2 = in(k, 4),
             c3 = in(k, 5), scalars = in(k, 6);
        const std::vector<int16_t> expected = ref.get<int16_t>(k, "out0");
        placed<int16_t> out(expected.size(), false);
        tessel_16i_permute_and_scalar_add_a(out.get(), src.get(), perm.get(), c0.get(), c1.get(),
                                            c2.get(), c3.get(), scalars.get(),
                                            expected.size() * sizeof(int16_t));
        expect_match(out.values(), expected, exact, k);
    }
    {
        const std::string k = "16i_branch_4_state_8";
        // Input 1 is passed over here because it holds bytes, which the helper for 16-bit items
        // cannot read.
        auto src = in(k, 0), c2 = in(k, 2), c3 = in(k, 3), scalars = in(k, 4);
        const std::vector<uint8_t> perms = ref.get<uint8_t>(k, "in1");
        // Fatal on purpose: the pointers below reach up to element 48 and stand for four tables of
        // 16 bytes, so a shorter vector must end the test first.
        ASSERT_EQ(perms.size(), 64u);
        // These point into perms, which must stay alive and unchanged in size until the kernel has
        // run.
        const uint8_t* permuters[4] = {&perms[0], &perms[16], &perms[32], &perms[48]};
        const std::vector<int16_t> expected = ref.get<int16_t>(k, "out0");
        placed<int16_t> out(expected.size(), false);
        // The kernel takes no length, so the amount it writes is fixed and the output buffer
        // relies on the reference having that size.
        tessel_16i_branch_4_state_8_a(out.get(), src.get(), permuters, c2.get(), c3.get(),
                                      scalars.get());
        expect_match(out.values(), expected, exact, k);
    }
}

TEST(MetricKernels, EdgeCases)
{
    // The wrapped difference 32767 - (-32768) is -1: the second value wins.
    const std::vector<int16_t> extremes = {32767, -32768};
    int16_t best = 0;
    // The true difference, 65535, does not fit in 16 bits. A plain maximum would give 32767, so
    // this result fixes the wrapped comparison that the reference follows.
    tessel_16i_max_star_16i_a(&best, extremes.data(), 2 * sizeof(int16_t));
    EXPECT_EQ(best, -32768);

    // An odd count leaves out the last item: nothing past the input is read
    // (exactly sized heap buffers, so that the address sanitizer sees any).
    const std::vector<int16_t> odd = {1, 5, 9};
    // Three items make one pair, 1 and 5, whose larger value goes to the first slot. The second
    // slot keeps -7 unless the lone 9 is processed too.
    std::vector<int16_t> out = {-7, -7};
    tessel_16i_max_star_horizontal_16i_a(out.data(), odd.data(), 3 * sizeof(int16_t));
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], -7);

    // A count of 0 writes nothing.
    best = 11;
    // The same input gave -32768 before, so the new preset of 11 tells a skipped call from a
    // repeated one.
    tessel_16i_max_star_16i_a(&best, extremes.data(), 0);
    EXPECT_EQ(best, 11);
}

TEST(FmDetectKernel, MatchNumpy)
{
    reference ref("fm", test_prefix());
    const std::string k = "32f_s32f_32f_fm_detect_32f";
    const std::vector<float> in = ref.get<float>(k, "in0");
    placed<float> x(in, false), out(in.size(), false);
    // Holds the input that came just before this block. The kernel reads it for the first
    // difference and then replaces it, so consecutive blocks join without a gap; at(0) throws if
    // the reference is empty.
    float saved = ref.get<float>(k, "in1").at(0);
    tessel_32f_s32f_32f_fm_detect_32f_a(out.get(), x.get(), ref.scalar(k), &saved,
                                        static_cast<unsigned int>(in.size()));
    expect_match(out.values(), ref.get<float>(k, "out0"), exact, k);
    EXPECT_EQ(saved, ref.get<float>(k, "out1").at(0));
}

TEST(FmDetectKernel, WrapsOnceAndKeepsTheLastInput)
{
    const float pi = static_cast<float>(M_PI);
    // The step from 3 to -3 is -6, below -pi, so one full turn is added and the result is about
    // 0.283.
    const float in[1] = {-3.0f};
    float out[1] = {0};
    float saved = 3.0f;
    tessel_32f_s32f_32f_fm_detect_32f_a(out, in, pi, &saved, 1);
    // The expected value is worked out in float, as a value derived from the double constant could
    // differ in its last bits and EXPECT_EQ allows no slack.
    EXPECT_EQ(out[0], (pi + pi) + -6.0f);
    EXPECT_EQ(saved, -3.0f);

    // In place, and with no input nothing changes.
    float buffer[2] = {1.0f, 2.0f};
    // The differences are 1 - 0.5 = 0.5 and 2 - 1 = 1. The second needs the original 1 after its
    // slot was overwritten with 0.5; reading the slot again would give 1.5.
    saved = 0.5f;
    tessel_32f_s32f_32f_fm_detect_32f_a(buffer, buffer, pi, &saved, 2);
    EXPECT_EQ(buffer[0], 0.5f);
    EXPECT_EQ(buffer[1], 1.0f);
    EXPECT_EQ(saved, 2.0f);
    // The buffer now holds 0.5 and 1, so a kernel that stored some last input despite the count of
    // 0 would change the saved 2.
    tessel_32f_s32f_32f_fm_detect_32f_a(buffer, buffer, pi, &saved, 0);
    EXPECT_EQ(saved, 2.0f);
}
