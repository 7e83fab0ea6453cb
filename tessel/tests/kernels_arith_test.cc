// Element-wise, scalar and complex kernels against numpy, and their edge
// cases.

#include "kernel_check.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace tessel_test;

namespace {

// Holds the element-wise, scalar and complex kernels to stored reference vectors, and pins down
// what they do at the borders of floating point. Each MatchNumpy test opens one named group of
// reference data and passes it, with the _a form of a kernel and sometimes its _u form, to the
// shared check helpers. Kernels that work in place or take a complex scalar are called directly on
// placed buffers instead. The EdgeCases tests list lambdas that own their data, and run_cases runs
// them in list order, so no case depends on the results of another.
struct edge_case {
    const char* what;
    std::function<void()> check;
};

// The lambdas return void, so a fatal assertion in one would leave just that lambda and the loop
// would go on to the next case.
void run_cases(const std::vector<edge_case>& cases)
{
    for (const edge_case& c : cases) {
        // The trace lasts for one pass of the loop, so a failure is reported under the name of its
        // own case.
        SCOPED_TRACE(c.what);
        c.check();
    }
}

const float pinf = std::numeric_limits<float>::infinity();
// Not-a-number compares unequal even to itself, so results that should be one are tested with
// isnan and not with EXPECT_EQ.
const float qnan = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(ElementwiseKernels, MatchNumpy)
{
    reference ref("binary", test_prefix());
    // The string selects the reference data and has to name the same kernel as the functions
    // beside it. A single IEEE addition is correctly rounded, so an exact match with numpy is a
    // fair demand here.
    check_binary(ref, "32f_x2_add_32f", both(tessel_32f_x2_add_32f_a, tessel_32f_x2_add_32f_u),
                 exact);
    check_binary(ref, "32f_x2_subtract_32f", only(tessel_32f_x2_subtract_32f_a), exact);
    check_binary(ref, "32f_x2_multiply_32f",
                 both(tessel_32f_x2_multiply_32f_a, tessel_32f_x2_multiply_32f_u), exact);
    check_binary(ref, "32f_x2_divide_32f", only(tessel_32f_x2_divide_32f_a), exact);
    check_binary(ref, "32f_x2_max_32f", only(tessel_32f_x2_max_32f_a), exact);
    check_binary(ref, "32f_x2_min_32f", only(tessel_32f_x2_min_32f_a), exact);
    check_binary(ref, "64f_x2_max_64f", only(tessel_64f_x2_max_64f_a), exact);
    check_binary(ref, "64f_x2_min_64f", only(tessel_64f_x2_min_64f_a), exact);
    check_binary(ref, "32i_x2_and_32i", only(tessel_32i_x2_and_32i_a), exact);
    check_binary(ref, "32i_x2_or_32i", only(tessel_32i_x2_or_32i_a), exact);
    check_binary(ref, "32fc_32f_multiply_32fc", only(tessel_32fc_32f_multiply_32fc_a), exact);
}

TEST(ElementwiseKernels, EdgeCases)
{
    run_cases({
        {"max and min give b when either is not-a-number",
         [] {
             // Comparisons with not-a-number are false, so a choice such as a > b ? a : b falls
             // through to b. Index 0 then gives 1 and index 1 gives not-a-number, where fmax would
             // give 1 for both. Swapping the operands inside a kernel would break this.
             const float a[4] = {qnan, 1.0f, qnan, 1.0f};
             const float b[4] = {1.0f, qnan, 1.0f, qnan};
             float mx[4], mn[4];
             tessel_32f_x2_max_32f_a(mx, a, b, 4);
             tessel_32f_x2_min_32f_a(mn, a, b, 4);
             EXPECT_EQ(mx[0], 1.0f);
             EXPECT_TRUE(std::isnan(mx[1]));
             EXPECT_EQ(mn[2], 1.0f);
             EXPECT_TRUE(std::isnan(mn[3]));
         }},
        {"multiplying in place, output on the first input",
         [] {
             // Five values leave one over after a group of four, and its factor of -1 differs from
             // the others, so a leftover that is skipped or handled wrongly shows up as something
             // other than -5.
             alignas(16) float a[5] = {1, 2, 3, 4, 5};
             const float b[5] = {2, 2, 2, 2, -1};
             tessel_32f_x2_multiply_32f_a(a, a, b, 5);
             EXPECT_EQ(std::vector<float>(a, a + 5), (std::vector<float>{2, 4, 6, 8, -5}));
         }},
        {"a count of 0 writes nothing",
         [] {
             // Both kernels aim at the same slot. One stray write by the addition would leave 2
             // and one by the multiplication 3, so 42 survives only if neither writes.
             float out[1] = {42.0f};
             const float a[1] = {1.0f};
             tessel_32f_x2_add_32f_u(out, a, a, 0);
             tessel_32f_s32f_multiply_32f_a(out, a, 3.0f, 0);
             EXPECT_EQ(out[0], 42.0f);
         }},
    });
}

TEST(ScalarKernels, MatchNumpy)
{
    reference ref("scalar", test_prefix());
    check_unary_scalar(ref, "32f_s32f_multiply_32f",
                       both(tessel_32f_s32f_multiply_32f_a, tessel_32f_s32f_multiply_32f_u), exact);
    // Library power functions are not required to round correctly, so this one is compared under
    // libm and not exact. The square root below is correctly rounded under IEEE and can stay
    // exact.
    check_unary_scalar(ref, "32f_s32f_power_32f", only(tessel_32f_s32f_power_32f_a), libm);
    check_unary(ref, "32f_sqrt_32f", only(tessel_32f_sqrt_32f_a), exact);

    // normalize works in place on its one buffer.
    const std::vector<float> in = ref.get<float>("32f_s32f_normalize", "in0");
    // The kernel overwrites its input, so it runs on this buffer while the const reference vector
    // stays as loaded. The values must be read back after the call, not before.
    placed<float> vec(in, false);
    tessel_32f_s32f_normalize_a(vec.get(), ref.scalar("32f_s32f_normalize"),
                                static_cast<unsigned int>(in.size()));
    expect_match(vec.values(), ref.get<float>("32f_s32f_normalize", "out0"), exact,
                 "32f_s32f_normalize_a");
}

TEST(ComplexKernels, MatchNumpy)
{
    reference ref("complex", test_prefix());
    check_binary(ref, "32fc_x2_multiply_32fc",
                 both(tessel_32fc_x2_multiply_32fc_a, tessel_32fc_x2_multiply_32fc_u), exact);
    check_binary(
        ref, "32fc_x2_multiply_conjugate_32fc",
        both(tessel_32fc_x2_multiply_conjugate_32fc_a, tessel_32fc_x2_multiply_conjugate_32fc_u),
        exact);
    check_unary(ref, "32fc_conjugate_32fc",
                both(tessel_32fc_conjugate_32fc_a, tessel_32fc_conjugate_32fc_u), exact);
    check_binary(ref, "8ic_x2_multiply_conjugate_16ic",
                 only(tessel_8ic_x2_multiply_conjugate_16ic_a), exact);
    check_binary_scalar(ref, "8ic_x2_s32f_multiply_conjugate_32fc",
                        only(tessel_8ic_x2_s32f_multiply_conjugate_32fc_a), exact);
    // Raising a complex point to a power goes through functions whose last digits differ between
    // maths libraries, hence a tolerance in place of exact.
    check_unary_scalar(ref, "32fc_s32f_power_32fc", only(tessel_32fc_s32f_power_32fc_a),
                       tolerance{2e-5, 2e-5});

    const std::string k = "32fc_s32fc_multiply_32fc";
    const std::vector<tessel_32fc_t> in = ref.get<tessel_32fc_t>(k, "in0");
    const std::vector<tessel_32fc_t> expected = ref.get<tessel_32fc_t>(k, "out0");
    // The complex factor is stored as two real scalars, the real part at index 0 and the imaginary
    // part at index 1.
    const tessel_32fc_t s(ref.scalar(k, 0), ref.scalar(k, 1));
    // The lambda is generic because it receives each form of the kernel in turn. It places new
    // buffers on each call, so output left by one form cannot make the other pass.
    for_each_variant(both(tessel_32fc_s32fc_multiply_32fc_a, tessel_32fc_s32fc_multiply_32fc_u),
                     [&](auto f, bool mis, const char* suffix) {
                         placed<tessel_32fc_t> a(in, mis), out(in.size(), mis);
                         f(out.get(), a.get(), s, static_cast<unsigned int>(in.size()));
                         expect_match(out.values(), expected, exact, k + suffix);
                     });
}

TEST(ComplexKernels, EdgeCases)
{
    run_cases({
        {"an infinite operand gives an infinite product, not two not-a-numbers",
         [] {
             // The schoolbook formula fails here: the real part is inf × 1 - inf × 0, and inf × 0
             // is not-a-number, which spoils the sum; the imaginary part goes the same way. The
             // kernels have to recover the infinity, as C's complex multiplication does.
             const tessel_32fc_t a[1] = {tessel_32fc_t(pinf, pinf)};
             const tessel_32fc_t b[1] = {tessel_32fc_t(1.0f, 0.0f)};
             tessel_32fc_t prod[1], conj_prod[1], scaled[1];
             tessel_32fc_x2_multiply_32fc_u(prod, a, b, 1);
             tessel_32fc_x2_multiply_conjugate_32fc_u(conj_prod, a, b, 1);
             tessel_32fc_s32fc_multiply_32fc_u(scaled, a, b[0], 1);
             // One infinite part is enough, since a complex value with an infinite part counts as
             // infinite even if its other part is not-a-number.
             for (const tessel_32fc_t& r : {prod[0], conj_prod[0], scaled[0]})
                 EXPECT_TRUE(std::isinf(r.real()) || std::isinf(r.imag()))
                     << r.real() << " " << r.imag();
         }},
        {"conjugation flips the sign bit of a zero imaginary part",
         [] {
             const tessel_32fc_t a[1] = {tessel_32fc_t(1.0f, 0.0f)};
             tessel_32fc_t out[1];
             tessel_32fc_conjugate_32fc_a(out, a, 1);
             // Negative zero equals positive zero, so EXPECT_EQ would pass even without the flip.
             // Computing 0 - x would also fail this check, as it gives +0.
             EXPECT_TRUE(std::signbit(out[0].imag()));
         }},
        {"power 1 keeps 1 + 0i and i; power 0.5 takes -1 to i",
         [] {
             const tessel_32fc_t in[3] = {tessel_32fc_t(1, 0), tessel_32fc_t(0, 1),
                                          tessel_32fc_t(-1, 0)};
             tessel_32fc_t one[3], half[3];
             tessel_32fc_s32f_power_32fc_a(one, in, 1.0f, 3);
             // Starting at in + 2 with a count of 1 feeds in just -1 and fills half[0] alone. Its
             // angle of pi is halved to pi/2, which is i.
             tessel_32fc_s32f_power_32fc_a(half, in + 2, 0.5f, 1);
             EXPECT_FLOAT_EQ(one[0].real(), 1.0f);
             // EXPECT_FLOAT_EQ allows a few steps relative to the value, which is next to nothing
             // around 0, so parts that should vanish get an absolute bound. The cosine of pi/2 in
             // float is about -4e-8, inside 1e-7.
             EXPECT_NEAR(one[0].imag(), 0.0f, 1e-7);
             EXPECT_NEAR(one[1].real(), 0.0f, 1e-7);
             EXPECT_FLOAT_EQ(one[1].imag(), 1.0f);
             EXPECT_NEAR(half[0].real(), 0.0f, 1e-7);
             EXPECT_FLOAT_EQ(half[0].imag(), 1.0f);
         }},
        {"complex multiply in place",
         [] {
             // Both parts of a point must be read before either is written. For (1+2i)i the
             // imaginary part is 1 × 1 + 2 × 0 = 1; had the real part already become -2, it would
             // come out as -2.
             alignas(16) tessel_32fc_t a[3] = {{1, 2}, {3, -1}, {0, 1}};
             const tessel_32fc_t b[3] = {{0, 1}, {2, 0}, {0, 1}};
             tessel_32fc_x2_multiply_32fc_a(a, a, b, 3);
             EXPECT_EQ(a[0], tessel_32fc_t(-2, 1));
             EXPECT_EQ(a[1], tessel_32fc_t(6, -2));
             EXPECT_EQ(a[2], tessel_32fc_t(-1, 0));
         }},
        {"8-bit conjugate product wraps at 16 bits",
         [] {
             // Times its own conjugate this point gives 16384 + 16384 = 32768, one more than 16
             // bits can hold. Only all four components at -128 reach that. A saturating kernel
             // would give 32767 and fail.
             const tessel_8ic_t a[1] = {{-128, -128}};
             tessel_16ic_t out[1];
             tessel_8ic_x2_multiply_conjugate_16ic_a(out, a, a, 1);
             EXPECT_EQ(out[0].re, -32768); // 32768 keeps its low 16 bits
             EXPECT_EQ(out[0].im, 0);
         }},
    });
}
