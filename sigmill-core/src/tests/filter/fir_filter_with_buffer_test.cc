// FIR filters with their own delay line, all six type combinations, fed
// sample by sample, in blocks and in decimating groups, against lfilter.

#include "fir_kind_traits.h"

#include <oracle.h>
#include <sxi_fir_filter_with_buffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace firtest;

namespace {

// Primary template without a definition: a filter type that has no FIRTEST_FILTER_KIND line fails
// to compile. The string it returns is used three ways, as the oracle's kind argument, as part of
// the data prefix and as the suffix of the test name.
template <class F> struct filter_kind;
#define FIRTEST_FILTER_KIND(K)                                                                     \
    template <> struct filter_kind<sxi_fir_filter_with_buffer_##K> {                               \
        static const char* name() { return #K; }                                                   \
    };
FIRTEST_FILTER_KIND(ccc)
FIRTEST_FILTER_KIND(ccf)
FIRTEST_FILTER_KIND(fcc)
FIRTEST_FILTER_KIND(fff)
FIRTEST_FILTER_KIND(fsf)
FIRTEST_FILTER_KIND(scc)
#undef FIRTEST_FILTER_KIND

template <class F> struct types;
// Recovers input, output and tap type by matching the template arguments. The match needs a listed
// filter to be this very template; a class derived from it would find only the undefined primary.
template <class X, class Y, class Z> struct types<sxi_fir_filter_with_buffer<X, Y, Z>> {
    typedef X input;
    typedef Y output;
    typedef Z tap;
};

template <class F> class FirFilterWithBuffer : public ::testing::Test {
};

typedef ::testing::Types<sxi_fir_filter_with_buffer_ccc, sxi_fir_filter_with_buffer_ccf,
                         sxi_fir_filter_with_buffer_fcc, sxi_fir_filter_with_buffer_fff,
                         sxi_fir_filter_with_buffer_fsf, sxi_fir_filter_with_buffer_scc>
    Filters;

// Gives each typed suite a readable suffix such as ccc, where googletest would otherwise number
// them by position in Filters.
class FilterNames {
  public:
    template <class F> static std::string GetName(int) { return filter_kind<F>::name(); }
};

TYPED_TEST_SUITE(FirFilterWithBuffer, Filters, FilterNames);

// The last sample must close a group for every decimation used below: 60 / 5 = 12 groups, the last
// of them ending at sample 59.
const unsigned long nsamples = 60; // whole groups of 1, 2, 3, 4, 5 and 6

// 16-bit outputs must match exactly. Float outputs get an allowance that grows with the tap count
// and with the oracle's bound for that output: 12 taps and a bound of 1 give 16 * 1.2e-7 =
// 1.92e-6, where 1.2e-7 is about one float epsilon. Real and imaginary parts are checked
// separately.
template <class Y, class E>
void expect_near_reference(Y got, E want, double bound, unsigned int n, const std::string& where)
{
    if constexpr (std::is_same<Y, short>::value) {
        EXPECT_EQ(got, want) << where;
    } else {
        const double tol = (n + 4) * 1.2e-7 * bound + 1e-30;
        const std::complex<double> d = wide(got) - wide(want);
        EXPECT_LE(std::fabs(d.real()), tol) << where;
        EXPECT_LE(std::fabs(d.imag()), tol) << where;
    }
}

// Runs the same input through three call patterns and holds them all to one reference, so a
// pattern that loses or repeats a sample of history disagrees from that sample on.
TYPED_TEST(FirFilterWithBuffer, MatchesLfilterSampleBySampleInBlocksAndInGroups)
{
    typedef TypeParam F;
    typedef typename types<F>::input X;
    typedef typename types<F>::output Y;
    typedef typename types<F>::tap Z;
    typedef typename expected_type<Y>::type E;

    std::ostringstream list;
    std::vector<unsigned int> sizes;
    for (unsigned int n = 0; n <= 12; n++)
        sizes.push_back(n);
    for (unsigned int n : {17u, 31u, 64u, 100u, 150u, 255u, 300u})
        sizes.push_back(n);
    for (size_t i = 0; i < sizes.size(); i++)
        list << (i ? "," : "") << sizes[i];
    const std::string prefix = std::string("with_buffer_") + filter_kind<F>::name();
    sxtest::run_oracle("fir_with_buffer.py", std::string(filter_kind<F>::name()) + " " + prefix +
                                                 " 11 " + list.str() + " " +
                                                 std::to_string(nsamples));
    const std::vector<Z> all_taps = sxtest::read_vector<Z>(prefix + "_taps");
    const std::vector<X> all_x = sxtest::read_vector<X>(prefix + "_x");
    const std::vector<E> all_y = sxtest::read_vector<E>(prefix + "_y");
    const std::vector<double> all_bound = sxtest::read_vector<double>(prefix + "_bound");
    // 20 tap counts at 60 samples each make 1200 items. The pointer arithmetic below relies on
    // these sizes, hence ASSERT and not EXPECT.
    ASSERT_EQ(all_x.size(), sizes.size() * nsamples);
    ASSERT_EQ(all_y.size(), sizes.size() * nsamples);

    // The taps of all sizes lie end to end with varying lengths, so they need a running offset,
    // while x, y and bound have a fixed stride of nsamples per size.
    size_t tap_offset = 0;
    for (size_t s = 0; s < sizes.size(); s++) {
        const unsigned int n = sizes[s];
        const std::vector<Z> taps(all_taps.begin() + tap_offset, all_taps.begin() + tap_offset + n);
        tap_offset += n;
        const X* x = all_x.data() + s * nsamples;
        const E* y = all_y.data() + s * nsamples;
        const double* bound = all_bound.data() + s * nsamples;
        const std::string tag = "ntaps " + std::to_string(n);

        {
            // Each pattern builds its own filter, because the reference assumes a delay line that
            // starts empty.
            F f(taps);
            EXPECT_EQ(f.ntaps(), n);
            for (unsigned long i = 0; i < nsamples; i++)
                expect_near_reference(f.filter(x[i]), y[i], bound[i], n,
                                      tag + " sample " + std::to_string(i));
        }
        {
            // Blocks of growing size: the history carries across calls.
            F f(taps);
            std::vector<Y> out(nsamples);
            unsigned long pos = 0;
            // The lengths run 1, 2, ... 10, which covers 55 samples, and the eleventh block is cut
            // to the 5 that remain.
            for (unsigned long len = 1; pos < nsamples; len++) {
                const unsigned long m = std::min(len, nsamples - pos);
                f.filterN(out.data() + pos, x + pos, m);
                pos += m;
            }
            for (unsigned long i = 0; i < nsamples; i++)
                expect_near_reference(out[i], y[i], bound[i], n,
                                      tag + " block output " + std::to_string(i));
        }
        for (unsigned long d : {1ul, 2ul, 3ul, 5ul, 6ul}) {
            // Outputs at the last sample of each group, in calls of 1 and 2 groups.
            F f(taps);
            const unsigned long groups = nsamples / d;
            std::vector<Y> out(groups);
            unsigned long g = 0;
            while (g < groups) {
                // The first call takes one group and leaves g odd, so the later calls take two.
                // Each group count here is even, so the last call is cut to one again; filter(x,
                // d) therefore runs both on an empty history and after filterNdec.
                const unsigned long m = std::min(g % 2 + 1, groups - g);
                if (m == 1)
                    out[g] = f.filter(x + g * d, d);
                else
                    f.filterNdec(out.data() + g, x + g * d, m, d);
                g += m;
            }
            // Output i belongs to the last sample of its group. With d = 3, output 0 is compared
            // with y[2] and output 19 with y[59].
            for (unsigned long i = 0; i < groups; i++)
                expect_near_reference(out[i], y[i * d + d - 1], bound[i * d + d - 1], n,
                                      tag + " decimation " + std::to_string(d) + " output " +
                                          std::to_string(i));
        }
    }
}

TYPED_TEST(FirFilterWithBuffer, WithoutTapsEveryOperationGivesZero)
{
    typedef TypeParam F;
    typedef typename types<F>::input X;
    typedef typename types<F>::output Y;
    F f({});
    EXPECT_EQ(f.ntaps(), 0u);
    const X in[6] = {whole<X>(1, 1), whole<X>(2, 2), whole<X>(3, 3),
                     whole<X>(4, 4), whole<X>(5, 5), whole<X>(6, 6)};
    EXPECT_EQ(wide(f.filter(in[0])), wide(Y(0)));
    EXPECT_EQ(wide(f.filter(in, 3)), wide(Y(0)));
    // Filled with 9 beforehand, so an output that is skipped and not set to zero is noticed.
    std::vector<Y> out(6, whole<Y>(9, 9));
    f.filterN(out.data(), in, 6);
    for (const Y& v : out)
        EXPECT_EQ(wide(v), wide(Y(0)));
    std::vector<Y> dec(3, whole<Y>(9, 9));
    f.filterNdec(dec.data(), in, 3, 2);
    for (const Y& v : dec)
        EXPECT_EQ(wide(v), wide(Y(0)));
}

TYPED_TEST(FirFilterWithBuffer, SetTapsDiscardsTheHistory)
{
    typedef TypeParam F;
    typedef typename types<F>::input X;
    typedef typename types<F>::tap Z;
    // Three different taps, so a sample that meets the wrong tap changes the result.
    const std::vector<Z> taps = {whole<Z>(1, 0), whole<Z>(2, 1), whole<Z>(3, -1)};
    F f(taps);
    // Five samples are more than the three taps span, so every place of the history holds
    // something nonzero before the reset.
    for (int i = 1; i <= 5; i++)
        f.filter(whole<X>(10 * i, i));
    // The same taps are set again, which leaves the discarded history as the only possible cause
    // of a different output.
    f.set_taps(taps);
    // Only the samples pushed since set_taps count: x0 = (1, 0), x1 = (2, 0).
    EXPECT_EQ(wide(f.filter(whole<X>(1, 0))), wide(taps[0]));
    // The newest sample meets taps[0] and the one before it taps[1]: 2 * 1 + 1 * 2 = 4 in the real
    // part.
    EXPECT_EQ(wide(f.filter(whole<X>(2, 0))), wide(taps[0]) * 2.0 + wide(taps[1]));
}

TEST(FirFilterWithBufferFsf, OverflowingSumsSaturateInsteadOfWrapping)
{
    // Two unit taps make each output the sum of the last two inputs. The third output, -30000 +
    // 20000 = -10000, shows that the delay line keeps the input itself and not the clipped output
    // before it.
    sxi_fir_filter_with_buffer_fsf f({1.0f, 1.0f});
    EXPECT_EQ(f.filter(20000.7f), 20000);
    EXPECT_EQ(f.filter(20000.0f), 32767); // 40000.7 would wrap to -25536
    EXPECT_EQ(f.filter(-30000.0f), -10000);
    EXPECT_EQ(f.filter(-30000.0f), -32768);
}

} // namespace
