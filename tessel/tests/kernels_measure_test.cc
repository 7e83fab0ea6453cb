// Measures of complex points and reductions against numpy, and their edge
// cases.

#include "kernel_check.h"

#include <cmath>
#include <functional>

using namespace tessel_test;

namespace {

// Checks kernels that measure complex points or reduce an array to one or two numbers, against
// reference vectors and on inputs such as empty arrays, ties and silence. Kernels that fit a
// common shape go through the shared helpers, and the two with extra scalars or inputs are called
// directly on placed buffers. Some kernels count items and others bytes, so the unit of the length
// matters at each call. The edge cases are lambdas with their own data, which run_cases runs in
// order under their names.
struct edge_case {
    const char* what;
    std::function<void()> check;
};

// The unnamed namespace keeps this function and edge_case private to the file, so the same names
// can be used in another test file without clashing at link time.
void run_cases(const std::vector<edge_case>& cases)
{
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

} // namespace

TEST(MeasureKernels, MatchNumpy)
{
    reference ref("measure", test_prefix());
    check_unary(ref, "32fc_magnitude_32f",
                both(tessel_32fc_magnitude_32f_a, tessel_32fc_magnitude_32f_u), exact);
    check_unary(ref, "32fc_magnitude_squared_32f",
                both(tessel_32fc_magnitude_squared_32f_a, tessel_32fc_magnitude_squared_32f_u),
                exact);
    check_unary_scalar(ref, "32fc_s32f_magnitude_16i", only(tessel_32fc_s32f_magnitude_16i_a),
                       exact);
    check_unary(ref, "16ic_magnitude_16i", only(tessel_16ic_magnitude_16i_a), exact);
    check_unary_scalar(ref, "16ic_s32f_magnitude_32f", only(tessel_16ic_s32f_magnitude_32f_a),
                       exact);
    check_unary_scalar(ref, "32fc_s32f_atan2_32f", only(tessel_32fc_s32f_atan2_32f_a), libm);
    // Spectrum values pass through a logarithm, which maths libraries do not round alike, so they
    // get a tolerance.
    check_unary_scalar(ref, "32fc_s32f_power_spectrum_32f",
                       only(tessel_32fc_s32f_power_spectrum_32f_a), tolerance{1e-5, 1e-6});
    // The item size at the end marks a kernel whose length is in bytes. Leaving it out would give
    // the kernel the number of points as its byte count.
    check_binary(ref, "32fc_x2_square_dist_32f", only(tessel_32fc_x2_square_dist_32f_a), exact,
                 sizeof(tessel_32fc_t));
    check_binary_scalar(ref, "32fc_x2_s32f_square_dist_scalar_mult_32f",
                        only(tessel_32fc_x2_s32f_square_dist_scalar_mult_32f_a), exact,
                        sizeof(tessel_32fc_t));

    const std::string k = "32fc_s32f_x2_power_spectral_density_32f";
    const std::vector<tessel_32fc_t> in = ref.get<tessel_32fc_t>(k, "in0");
    placed<tessel_32fc_t> a(in, false);
    placed<float> out(in.size(), false);
    // Two float scalars are needed, taken from the reference at index 0 and 1 in the order of the
    // kernel's parameters. Both are floats, so a swap would not be caught by the compiler.
    tessel_32fc_s32f_x2_power_spectral_density_32f_a(out.get(), a.get(), ref.scalar(k, 0),
                                                     ref.scalar(k, 1),
                                                     static_cast<unsigned int>(in.size()));
    expect_match(out.values(), ref.get<float>(k, "out0"), tolerance{1e-5, 1e-6}, k);
}

TEST(ReductionKernels, MatchNumpy)
{
    reference ref("reduction", test_prefix());
    // Float addition is not associative, so an exact match on a long sum also fixes the order of
    // the additions. Summing in another order, or in more partial sums, can change the last bits
    // and fail here.
    check_binary(ref, "32f_x2_dot_prod_32f",
                 both(tessel_32f_x2_dot_prod_32f_a, tessel_32f_x2_dot_prod_32f_u), exact);
    check_unary(ref, "32f_accumulator_s32f", only(tessel_32f_accumulator_s32f_a), exact);
    check_binary(ref, "32fc_x2_dot_prod_32fc",
                 both(tessel_32fc_x2_dot_prod_32fc_a, tessel_32fc_x2_dot_prod_32fc_u), exact);
    // Unlike the plain dot product above, which counts points, the conjugate form counts bytes in
    // both variants and so needs the item size.
    check_binary(
        ref, "32fc_x2_conjugate_dot_prod_32fc",
        both(tessel_32fc_x2_conjugate_dot_prod_32fc_a, tessel_32fc_x2_conjugate_dot_prod_32fc_u),
        exact, sizeof(tessel_32fc_t));
    check_unary(ref, "32f_index_max_16u", only(tessel_32f_index_max_16u_a), exact);
    check_unary(ref, "32fc_index_max_16u", only(tessel_32fc_index_max_16u_a), exact,
                sizeof(tessel_32fc_t));
    check_unary_scalar(ref, "32f_s32f_stddev_32f", only(tessel_32f_s32f_stddev_32f_a), exact);
    check_split(ref, "32f_stddev_and_mean_32f_x2", tessel_32f_stddev_and_mean_32f_x2_a, exact);
    check_unary_scalar(ref, "32f_s32f_calc_spectral_noise_floor_32f",
                       only(tessel_32f_s32f_calc_spectral_noise_floor_32f_a), exact);

    const std::string k = "32f_x3_sum_of_poly_32f";
    const std::vector<float> in = ref.get<float>(k, "in0");
    // Each input gets its own buffer, and the output has a single slot because the kernel reduces
    // the whole array to one sum.
    placed<float> x(in, false), c(ref.get<float>(k, "in1"), false),
        cutoff(ref.get<float>(k, "in2"), false), out(1, false);
    // The length is in bytes and covers x only; the coefficients and the cutoff have no length
    // argument.
    tessel_32f_x3_sum_of_poly_32f_a(out.get(), x.get(), c.get(), cutoff.get(),
                                    static_cast<unsigned int>(in.size() * sizeof(float)));
    expect_match(out.values(), ref.get<float>(k, "out0"), exact, k);
}

TEST(MeasureKernels, EdgeCases)
{
    run_cases({
        {"complex dot product: both variants count points",
         [] {
             const tessel_32fc_t a[3] = {{1, 2}, {3, 4}, {5, 6}};
             const tessel_32fc_t b[3] = {{1, -1}, {2, 0}, {0, 1}};
             tessel_32fc_t ra(0, 0), ru(0, 0);
             // A form that took the 3 as bytes would find 3 / 8 = 0 whole points and miss the sum.
             // The parts are small integers, so the result is exact whatever the order of
             // addition.
             tessel_32fc_x2_dot_prod_32fc_a(&ra, a, b, 3);
             tessel_32fc_x2_dot_prod_32fc_u(&ru, a, b, 3);
             // (1+2i)(1-i) + (3+4i)2 + (5+6i)i = (3+i) + (6+8i) + (-6+5i)
             EXPECT_EQ(ra, tessel_32fc_t(3, 14));
             EXPECT_EQ(ru, ra);
         }},
        {"index of the maximum: empty inputs and ties",
         [] {
             uint32_t complex_index = 77, real_index = 77;
             const tessel_32fc_t none[1] = {{0, 0}};
             const float flat[1] = {0};
             // The two kernels differ on empty input: the complex one writes index 0, while the
             // real one leaves its output alone. The preset 77 tells these apart.
             tessel_32fc_index_max_16u_a(&complex_index, none, 0);
             tessel_32f_index_max_16u_a(&real_index, flat, 0);
             EXPECT_EQ(complex_index, 0u);
             EXPECT_EQ(real_index, 77u);
             // The first of equal maxima wins, which needs a strict comparison; with >= the answer
             // would be index 2. The complex points have squared magnitudes 1, 9, 9 and 2, so they
             // tie at the same places.
             const float tied[4] = {1, 5, 5, 2};
             const tessel_32fc_t ctied[4] = {{1, 0}, {0, 3}, {3, 0}, {1, 1}};
             tessel_32f_index_max_16u_a(&real_index, tied, 4);
             // Four points are passed as 32 bytes here, while the real kernel above takes the
             // plain count of 4.
             tessel_32fc_index_max_16u_a(&complex_index, ctied, 4 * sizeof(tessel_32fc_t));
             EXPECT_EQ(real_index, 1u);
             EXPECT_EQ(complex_index, 1u);
         }},
        {"spectral noise floor of {1, 1, 1, 10} is 1; of nothing, not-a-number",
         [] {
             // The plain mean of these values is 13 / 4 = 3.25. A floor of 1 is the mean of the
             // three ones, so the 10 must have been left out.
             const float in[4] = {1, 1, 1, 10};
             float floor = 0;
             tessel_32f_s32f_calc_spectral_noise_floor_32f_a(&floor, in, 0.0f, 4);
             EXPECT_EQ(floor, 1.0f);
             // The floor still holds 1 from the first call, so finding not-a-number proves that
             // the kernel writes its result even for a count of 0.
             tessel_32f_s32f_calc_spectral_noise_floor_32f_a(&floor, in, 0.0f, 0);
             EXPECT_TRUE(std::isnan(floor));
         }},
        {"deviations of no values are 0",
         [] {
             const float in[1] = {3};
             // The presets of 9 show whether each output is written. A kernel that read the one
             // value despite the count would report a mean of 3, and an unguarded 0 / 0 would give
             // not-a-number.
             float sd = 9, mean = 9, sd2 = 9;
             tessel_32f_stddev_and_mean_32f_x2_a(&sd, &mean, in, 0);
             tessel_32f_s32f_stddev_32f_a(&sd2, in, 1.0f, 0);
             EXPECT_EQ(sd, 0.0f);
             EXPECT_EQ(mean, 0.0f);
             EXPECT_EQ(sd2, 0.0f);
         }},
        {"power spectrum of silence is 10 log10 of 1e-20",
         [] {
             const tessel_32fc_t in[1] = {{0, 0}};
             float out = 0;
             tessel_32fc_s32f_power_spectrum_32f_a(&out, in, 1.0f, 1);
             // Without a small term added to the power, the logarithm of 0 would be minus
             // infinity. Neighbouring floats near 200 are about 1.5e-5 apart, so 1e-4 allows a few
             // steps of rounding.
             EXPECT_NEAR(out, -200.0f, 1e-4);
         }},
        {"sum of polynomials: not-a-number and values below the cutoff take the cutoff",
         [] {
             // Not-a-number fails every ordered comparison, so the limit must be written so that a
             // failed comparison picks the cutoff; otherwise this one value would spoil the whole
             // sum.
             const float x[2] = {std::nanf(""), -3.0f};
             // With the middle coefficients at 0, just the first-power term and the constant
             // remain: -1 - 1 + 2 × 0.5 = -1.
             const float c[5] = {1, 0, 0, 0, 0.5f};
             const float cutoff = -1.0f;
             float out = 0;
             tessel_32f_x3_sum_of_poly_32f_a(&out, x, c, &cutoff, 2 * sizeof(float));
             EXPECT_EQ(out, -2.0f + 2 * 0.5f); // two terms of c0 × cutoff, then n × c4
         }},
    });
}
