// FIR kernels of all six kinds and every listed implementation against
// numpy's convolution, plus the behaviour of taps, empty kernels, the
// 16-bit output and the ARMv7 padded copy.

#include "fir_kind_traits.h"

#include <oracle.h>
#include <sx_fir_armv7_a.h>
#include <sx_fir_generic.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <dlfcn.h>
#include <random>
#include <sstream>

using namespace firtest;

// posix_memalign is interposed so that a test can make the next call fail;
// every other call goes to the real function.
namespace {
// Works once per arming: the first call that sees it set clears it and fails.
bool fail_next_posix_memalign = false;
}
// A definition in the test program is found before the C library's when symbols are resolved, so
// the kernels' allocations arrive here. RTLD_NEXT looks past this definition; a plain lookup would
// find this function again and recurse without end.
extern "C" int posix_memalign(void** memptr, size_t alignment, size_t size)
{
    typedef int (*real_t)(void**, size_t, size_t);
    static real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "posix_memalign"));
    if (fail_next_posix_memalign) {
        fail_next_posix_memalign = false;
        // posix_memalign reports failure through its return value, not through errno, and memptr
        // is left untouched here.
        return 12; // ENOMEM
    }
    return real(memptr, alignment, size);
}

namespace {

// Outputs per tap count. It is also passed to the oracle and is the stride of the reference
// arrays, so output i of the count at index s lies at s * nout + i.
const unsigned long nout = 37;
const unsigned int dec = 3;

// Builds the list as text because the oracle takes it as an argument. The loop leaves a comma
// after 40, which joins the two parts; together they hold 41 + 16 = 57 counts.
std::string size_list()
{
    // Every count up to 40, then a sample of the rest up to 300, including
    // the neighbours of the padding and partial-sum boundaries.
    std::ostringstream s;
    for (int n = 0; n <= 40; n++)
        s << n << ",";
    s << "47,63,64,65,100,127,128,129,150,199,200,255,256,257,299,300";
    return s.str();
}

// Reads back the very text that was sent to the oracle, so the counts walked by the test cannot
// differ in value or order from those of the reference data.
std::vector<int> parse_sizes(const std::string& list)
{
    std::vector<int> v;
    std::istringstream s(list);
    std::string item;
    while (std::getline(s, item, ','))
        v.push_back(std::stoi(item));
    return v;
}

template <class K> class FirKernel : public ::testing::Test {
};

typedef ::testing::Types<sx_fir_ccc, sx_fir_ccf, sx_fir_fcc, sx_fir_fff, sx_fir_fsf, sx_fir_scc>
    Kinds;

// Names the typed suites by kind, so a failure shows ccf or fsf and not an index into Kinds.
class KindNames {
  public:
    template <class K> static std::string GetName(int) { return kind<K>::name(); }
};

TYPED_TEST_SUITE(FirKernel, Kinds, KindNames);

// Checks one output against the oracle: exact for 16-bit outputs (the
// oracle's data keep every sum exact), else within the worst-case rounding
// error of an n-term single-precision sum.
template <class Y, class E>
void expect_near_reference(Y got, E want, double bound, unsigned int n, const std::string& where)
{
    if constexpr (std::is_same<Y, short>::value) {
        EXPECT_EQ(got, want) << where;
    } else {
        // For 300 taps and a bound of 1 this allows 304 * 1.2e-7, about 3.6e-5. The 1e-30 keeps
        // the tolerance above zero when the bound itself is zero.
        const double tol = (n + 4) * 1.2e-7 * bound + 1e-30;
        const std::complex<double> d = wide(got) - wide(want);
        EXPECT_LE(std::fabs(d.real()), tol) << where;
        EXPECT_LE(std::fabs(d.imag()), tol) << where;
    }
}

// One oracle run per kind supplies the data for all implementations. Each of them is then checked
// in blocks and decimated against numpy, and its single-output calls against its own block
// results.
TYPED_TEST(FirKernel, EveryImplementationMatchesNumpyConvolutionForTapCountsUpTo300)
{
    typedef TypeParam K;
    typedef typename K::input_type X;
    typedef typename K::output_type Y;
    typedef typename K::tap_type Z;
    typedef typename expected_type<Y>::type E;

    const std::string prefix = std::string("kernel_") + kind<K>::name();
    const std::string sizes = size_list();
    sxtest::run_oracle("fir_kernels.py", std::string(kind<K>::name()) + " " + prefix + " 7 " +
                                             sizes + " " + std::to_string(nout) + " " +
                                             std::to_string(dec));
    const std::vector<Z> all_taps = sxtest::read_vector<Z>(prefix + "_taps");
    const std::vector<X> x = sxtest::read_vector<X>(prefix + "_x");
    const std::vector<E> y = sxtest::read_vector<E>(prefix + "_y");
    const std::vector<E> ydec = sxtest::read_vector<E>(prefix + "_ydec");
    const std::vector<double> bound = sxtest::read_vector<double>(prefix + "_bound");
    const std::vector<double> bound_dec = sxtest::read_vector<double>(prefix + "_bounddec");
    const std::vector<int> counts = parse_sizes(sizes);
    // 57 counts at 37 outputs make 2109 items; the indexing below depends on this layout.
    ASSERT_EQ(y.size(), counts.size() * nout);
    ASSERT_EQ(ydec.size(), counts.size() * nout);

    std::vector<sx_fir_info<K>> impls;
    kind<K>::list(&impls);
    // With an empty list the loop below would run zero times and the test would pass without
    // checking anything.
    ASSERT_FALSE(impls.empty());

    for (const sx_fir_info<K>& impl : impls) {
        // Starts at zero again for each implementation, as all of them walk the same concatenated
        // taps from the first count on.
        size_t tap_offset = 0;
        for (size_t s = 0; s < counts.size(); s++) {
            const unsigned int n = counts[s];
            const std::vector<Z> taps(all_taps.begin() + tap_offset,
                                      all_taps.begin() + tap_offset + n);
            tap_offset += n;
            // The caller owns the kernel that create returns and deletes it at the end of each
            // round.
            K* kernel = impl.create(taps);
            ASSERT_EQ(kernel->ntaps(), n);

            // Inputs in buffers of exactly the readable length, so that a read
            // past the last window shows under AddressSanitizer.
            const size_t len = nout + (n ? n - 1 : 0);
            const std::vector<X> in(x.begin(), x.begin() + len);
            std::vector<Y> out(nout);
            kernel->filterN(out.data(), in.data(), nout);
            // The last of the 37 windows starts at item 36 * 3 = 108 and spans n items. For n = 0
            // one item is kept, so that &in_dec[108] still refers to an element.
            const size_t len_dec = (nout - 1) * dec + (n ? n : 1);
            const std::vector<X> in_dec(x.begin(), x.begin() + len_dec);
            std::vector<Y> out_dec(nout);
            kernel->filterNdec(out_dec.data(), in_dec.data(), nout, dec);

            for (unsigned long i = 0; i < nout; i++) {
                const std::string where = std::string(impl.name) + " ntaps " + std::to_string(n) +
                                          " output " + std::to_string(i);
                expect_near_reference(out[i], y[s * nout + i], bound[s * nout + i], n, where);
                expect_near_reference(out_dec[i], ydec[s * nout + i], bound_dec[s * nout + i], n,
                                      where + " (decimated)");
                // Exact equality, unlike the oracle check: a kernel must give the same bits for a
                // window whether it is asked for one output or for a run of them.
                EXPECT_EQ(wide(kernel->filter(&in[i])), wide(out[i])) << where;
                EXPECT_EQ(wide(kernel->filter(&in_dec[i * dec])), wide(out_dec[i])) << where;
            }
            delete kernel;
        }
    }
}

// Works without the oracle and without a tolerance, so a tap that is dropped, doubled or out of
// order shows up as a plain numeric difference.
TYPED_TEST(FirKernel, WholeNumberDataGiveTheExactSumInEveryImplementation)
{
    typedef TypeParam K;
    typedef typename K::input_type X;
    typedef typename K::output_type Y;
    typedef typename K::tap_type Z;

    // Products up to 256 over at most 33 taps: every partial sum is exact,
    // so each implementation must return exactly the direct sum.
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> d(-16, 16);
    std::vector<sx_fir_info<K>> impls;
    kind<K>::list(&impls);
    // For the 16-bit kind the largest possible sum is 33 * 256 = 8448, so saturation plays no part
    // here.
    for (unsigned int n = 0; n <= 33; n++) {
        std::vector<Z> taps;
        for (unsigned int k = 0; k < n; k++)
            taps.push_back(whole<Z>(d(gen), d(gen)));
        std::vector<X> in;
        // 18 windows of n taps reach over n + 17 items.
        for (unsigned int k = 0; k < n + 17; k++)
            in.push_back(whole<X>(d(gen), d(gen)));
        for (const sx_fir_info<K>& impl : impls) {
            K* kernel = impl.create(taps);
            std::vector<Y> out(18);
            kernel->filterN(out.data(), in.data(), 18);
            for (unsigned int o = 0; o < 18; o++) {
                std::complex<double> want = 0;
                // The window is stored oldest first, so taps[0] belongs to its last item, in[o + n
                // - 1], and the tap index runs backwards.
                for (unsigned int k = 0; k < n; k++)
                    want += wide(in[o + k]) * wide(taps[n - 1 - k]);
                EXPECT_EQ(wide(out[o]), want) << impl.name << " ntaps " << n << " output " << o;
            }
            delete kernel;
        }
    }
}

// Zero taps are a valid kernel, not an error: each implementation must accept the empty vector and
// write zeros.
TYPED_TEST(FirKernel, KernelWithoutTapsReturnsZero)
{
    typedef TypeParam K;
    typedef typename K::input_type X;
    typedef typename K::output_type Y;
    std::vector<sx_fir_info<K>> impls;
    kind<K>::list(&impls);
    for (const sx_fir_info<K>& impl : impls) {
        K* kernel = impl.create({});
        EXPECT_EQ(kernel->ntaps(), 0u);
        const X in[8] = {};
        EXPECT_EQ(wide(kernel->filter(in)), wide(Y(0))) << impl.name;
        // The value 7 beforehand tells an output that was written as zero from one that was never
        // written.
        std::vector<Y> out(5, whole<Y>(7, 7));
        kernel->filterN(out.data(), in, 5);
        for (const Y& v : out)
            EXPECT_EQ(wide(v), wide(Y(0))) << impl.name;
        delete kernel;
    }
}

TYPED_TEST(FirKernel, GetTapsReturnsTheTapsLastSetInTheirOrder)
{
    typedef TypeParam K;
    typedef typename K::input_type X;
    typedef typename K::output_type Y;
    typedef typename K::tap_type Z;
    std::vector<sx_fir_info<K>> impls;
    kind<K>::list(&impls);
    for (const sx_fir_info<K>& impl : impls) {
        K* kernel = impl.create({whole<Z>(1, 0)});
        // One kernel goes through growing, shrinking, empty and refilled tap sets, so a size or
        // copy left over from the set before would show in the next round.
        for (unsigned int n : {5u, 9u, 2u, 17u, 0u, 3u}) {
            std::vector<Z> taps;
            // Each tap has its own value, (1, 0), (2, -1), (3, -2) and so on, so a reversed or
            // shifted vector cannot compare equal.
            for (unsigned int k = 0; k < n; k++)
                taps.push_back(whole<Z>(int(k) + 1, -int(k)));
            kernel->set_taps(taps);
            EXPECT_EQ(kernel->ntaps(), n) << impl.name;
            EXPECT_EQ(kernel->get_taps(), taps) << impl.name;
            // An impulse at the window's newest item reads back the first tap.
            std::vector<X> in(n + 1, X(0));
            if (n > 0) {
                in[n - 1] = whole<X>(1, 0);
                EXPECT_EQ(wide(kernel->filter(in.data())), wide(taps[0])) << impl.name;
            } else {
                EXPECT_EQ(wide(kernel->filter(in.data())), wide(Y(0))) << impl.name;
            }
        }
        delete kernel;
    }
}

// Fixed numbers that can be checked by hand. With taps {-4, 5} the first output is -4 * -4 + 5 *
// 234 = 1186 and the last is -4 * -7 + 5 * -23 = -87.
TEST(FirKernelFff, SmallExampleGivesListedOutputsInBothImplementations)
{
    const float in[8] = {234, -4, 23, -56, 45, 98, -23, -7};
    const float first[8] = {-702, 12, -69, 168, -135, -294, 69, 21};
    const float second[7] = {1186, -112, 339, -460, -167, 582, -87};
    std::vector<sx_fir_fff_info> impls;
    sx_fir_util::get_sx_fir_fff_info(&impls);
    for (const sx_fir_fff_info& impl : impls) {
        sx_fir_fff* k = impl.create({-3});
        EXPECT_EQ(k->ntaps(), 1u);
        for (int i = 0; i < 8; i++)
            EXPECT_NEAR(k->filter(&in[i]), first[i], 1e-6) << impl.name;
        k->set_taps({-4, 5});
        EXPECT_EQ(k->ntaps(), 2u);
        float out[7];
        // Two taps over 8 inputs leave 7 complete windows, which is why second has one entry fewer
        // than first.
        k->filterN(out, in, 7);
        for (int i = 0; i < 7; i++) {
            EXPECT_NEAR(k->filter(&in[i]), second[i], 1e-6) << impl.name;
            EXPECT_NEAR(out[i], second[i], 1e-6) << impl.name;
        }
        delete k;
    }
}

// Whole-number data from random() seeded with 0, about -32768 ... 32768:
// every implementation stays within the stated relative tolerance of the
// direct single-precision sum.
template <class K> void check_against_direct_sum(unsigned int max_taps, double rel_tol)
{
    typedef typename K::input_type X;
    typedef typename K::output_type Y;
    typedef typename K::tap_type Z;
    // Seeding inside the function restarts the sequence for each kind, so the data of one kind do
    // not depend on which kinds ran before it.
    srandom(0);
    auto draw = []() { return std::round((random() / 2147483647.0 - 0.5) * 65536.0); };
    std::vector<sx_fir_info<K>> impls;
    kind<K>::list(&impls);
    for (unsigned int n = 0; n <= max_taps; n++) {
        // This nout hides the constant of the same name above. Counting from 0 to 17 covers an
        // empty request as well as the odd remainders of implementations that work in groups.
        for (unsigned long nout = 0; nout <= 17; nout++) {
            std::vector<Z> taps;
            for (unsigned int k = 0; k < n; k++)
                taps.push_back(whole<Z>(int(draw()), int(draw())));
            std::vector<X> in;
            // Gives nout + n - 1 items, 20 for 17 outputs and 4 taps. The second condition matters
            // only without taps, where the first would stop one item short of nout.
            for (unsigned long k = 0; k + 1 < nout + n || k < nout; k++)
                in.push_back(whole<X>(int(draw()), int(draw())));
            for (const sx_fir_info<K>& impl : impls) {
                K* kernel = impl.create(taps);
                std::vector<Y> out(nout);
                kernel->filterN(out.data(), in.data(), nout);
                for (unsigned long o = 0; o < nout; o++) {
                    // Summed in the output type, hence in single precision. Products can reach
                    // 2^30, more than a float's 24-bit significand holds exactly, so the result
                    // depends on the order of addition and a tolerance is needed.
                    Y want = Y(0);
                    for (unsigned int k = 0; k < n; k++)
                        want += in[o + k] * taps[n - 1 - k];
                    const std::complex<double> d = wide(out[o]) - wide(want);
                    // Relative to the magnitude of the wanted value, and for complex values one
                    // limit serves both parts. Where the sum is zero, as it is without taps, the
                    // output must be exactly zero.
                    const double tol = rel_tol * std::abs(wide(want));
                    EXPECT_LE(std::fabs(d.real()), tol) << impl.name << " ntaps " << n;
                    EXPECT_LE(std::fabs(d.imag()), tol) << impl.name << " ntaps " << n;
                }
                delete kernel;
            }
        }
    }
}

TEST(FirKernelImplementations, AgreeWithTheDirectSumWithinTheirTolerance)
{
    // The fff kind is tried with up to 32 taps and a wider tolerance, the complex-output kinds
    // with up to 9 taps and a narrower one.
    check_against_direct_sum<sx_fir_fff>(32, 0.009);
    check_against_direct_sum<sx_fir_ccf>(9, 1e-5);
    check_against_direct_sum<sx_fir_ccc>(9, 1e-5);
    check_against_direct_sum<sx_fir_fcc>(9, 1e-5);
}

TEST(FirKernelFsf, OutputTruncatesTowardZeroAndSaturatesAt16Bits)
{
    // A single tap of 1 makes the sum equal to the input. 1.9 and -1.9 tell truncation from
    // rounding, 32767.9 still truncates into range, and 3e9 lies beyond a 32-bit integer too, so
    // clipping after a conversion to int would not be enough. NaN is expected to give 0.
    struct {
        float sum;
        short want;
    } cases[] = {{1.9f, 1},         {-1.9f, -1},         {32767.0f, 32767},   {32767.9f, 32767},
                 {40000.0f, 32767}, {-32768.0f, -32768}, {-40000.0f, -32768}, {3e9f, 32767},
                 {-3e9f, -32768},   {INFINITY, 32767},   {-INFINITY, -32768}, {NAN, 0}};
    sx_fir_fsf* k = sx_fir_util::create_sx_fir_fsf({1.0f});
    for (const auto& c : cases)
        EXPECT_EQ(k->filter(&c.sum), c.want) << c.sum;
    delete k;
}

TEST(FirKernelFilterNdec, DecimationOneEqualsFilterN)
{
    std::vector<float> taps = {0.5f, -1.25f, 2.0f, 0.75f, -0.125f};
    std::vector<float> in(40);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = std::sin(0.3f * i);
    sx_fir_fff* k = sx_fir_util::create_sx_fir_fff(taps);
    // 30 outputs with 5 taps read 34 of the 40 inputs. The comparison below is exact, so both
    // calls must round alike.
    std::vector<float> a(30), b(30);
    k->filterN(a.data(), in.data(), 30);
    k->filterNdec(b.data(), in.data(), 30, 1);
    EXPECT_EQ(a, b);
    delete k;
}

// Exposes an ARMv7 kernel's padded copy of the taps.
template <class K> struct padded_probe : K {
    using K::K;
    // The base class depends on K, so its members are found only through this->.
    unsigned int padded_ntaps() const { return this->d_padded_ntaps; }
    const float* padded_taps() const { return this->d_padded_taps; }
};

// Checks one kernel's padded copy for its length, alignment and content. The taps are 1, 2, 3 and
// so on, so 5 taps padded to 8 must read 5, 4, 3, 2, 1, 0, 0, 0.
template <class K> void check_padding(unsigned int n, unsigned int want_padded)
{
    std::vector<float> taps;
    for (unsigned int i = 0; i < n; i++)
        taps.push_back(float(i + 1));
    padded_probe<K> k(taps);
    EXPECT_EQ(k.ntaps(), n);
    EXPECT_EQ(k.padded_ntaps(), want_padded) << "ntaps " << n;
    // No taps means no allocation: the pointer must be null, and the content checks are left out
    // because there is nothing to read.
    if (want_padded == 0) {
        EXPECT_EQ(k.padded_taps(), nullptr);
        return;
    }
    ASSERT_NE(k.padded_taps(), nullptr);
    // The copy must start on a 16-byte boundary, the width of four floats.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(k.padded_taps()) % 16, 0u);
    for (unsigned int i = 0; i < want_padded; i++)
        EXPECT_EQ(k.padded_taps()[i], i < n ? taps[n - 1 - i] : 0.0f) << "ntaps " << n;
}

TEST(FirKernelArmv7, PaddedCopyHoldsReversedTapsThenZeros)
{
    // Pairs of tap count and padded count. The ccf kernel rounds up to a multiple of 4 and the fff
    // kernel to a multiple of 8, which is why 300 stays 300 in one and becomes 304 in the other.
    const unsigned int ccf[][2] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {300, 300}, {301, 304}};
    for (const auto& c : ccf)
        check_padding<sx_fir_ccf_armv7_a>(c[0], c[1]);
    const unsigned int fff[][2] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {300, 304}};
    for (const auto& c : fff)
        check_padding<sx_fir_fff_armv7_a>(c[0], c[1]);
}

TEST(FirKernelArmv7, PaddedCountFollowsEachNewTapVector)
{
    padded_probe<sx_fir_fff_armv7_a> k(std::vector<float>{1, 2, 3});
    EXPECT_EQ(k.padded_ntaps(), 8u);
    // 20 taps round up to 24, after which two taps must bring the count back to 8: the padding
    // follows the current taps and not the largest set so far. ntaps keeps reporting the real
    // number.
    k.set_taps(std::vector<float>(20, 1.0f));
    EXPECT_EQ(k.padded_ntaps(), 24u);
    EXPECT_EQ(k.ntaps(), 20u);
    k.set_taps(std::vector<float>{4, 5});
    EXPECT_EQ(k.padded_ntaps(), 8u);
    EXPECT_EQ(k.get_taps(), (std::vector<float>{4, 5}));
    const float in[2] = {10, 100};
    EXPECT_EQ(k.filter(in), 4 * 100 + 5 * 10);
    // Emptying a kernel that had taps must end in the same state as building it without taps.
    k.set_taps({});
    EXPECT_EQ(k.padded_ntaps(), 0u);
    EXPECT_EQ(k.filter(in), 0.0f);

    // A kernel made by the default constructor has to be usable at once and return zero.
    padded_probe<sx_fir_ccf_armv7_a> c;
    EXPECT_EQ(c.ntaps(), 0u);
    EXPECT_EQ(c.padded_ntaps(), 0u);
    const sx_complex cin[1] = {sx_complex(1, 2)};
    EXPECT_EQ(c.filter(cin), sx_complex(0, 0));
}

// set_taps must either succeed completely or change nothing. Twelve taps need a larger padded copy
// than the three in use, so a kernel that updated its count or freed its copy before the
// allocation failed would be caught by the checks below.
TEST(FirKernelArmv7, FailedSetTapsKeepsTheOldTapsInUse)
{
    const std::vector<float> old_taps = {1, 2, 3};
    padded_probe<sx_fir_fff_armv7_a> f(old_taps);
    padded_probe<sx_fir_ccf_armv7_a> c(old_taps);
    const float in[3] = {100, 10, 1};
    const sx_complex cin[3] = {sx_complex(100, 1), sx_complex(10, 2), sx_complex(1, 3)};

    fail_next_posix_memalign = true;
    EXPECT_THROW(f.set_taps(std::vector<float>(12, 1.0f)), std::bad_alloc);
    fail_next_posix_memalign = true;
    EXPECT_THROW(c.set_taps(std::vector<float>(12, 1.0f)), std::bad_alloc);
    // Disarms the flag in case a call never reached the allocator; otherwise some later, unrelated
    // allocation would fail.
    fail_next_posix_memalign = false;

    EXPECT_EQ(f.get_taps(), old_taps);
    EXPECT_EQ(f.ntaps(), 3u);
    EXPECT_EQ(f.padded_ntaps(), 8u);
    EXPECT_EQ(f.filter(in), 1 * 1 + 2 * 10 + 3 * 100);
    EXPECT_EQ(c.get_taps(), old_taps);
    EXPECT_EQ(c.padded_ntaps(), 4u);
    // The imaginary part pairs the taps with 3, 2 and 1 from newest to oldest: 3 + 4 + 3 = 10.
    // Getting both parts right shows that the old padded copy is still in use.
    EXPECT_EQ(c.filter(cin), sx_complex(321, 1 * 3 + 2 * 2 + 3 * 1));

    // A failed construction throws and leaves nothing behind.
    fail_next_posix_memalign = true;
    EXPECT_THROW(sx_fir_fff_armv7_a(std::vector<float>{1}), std::bad_alloc);
    fail_next_posix_memalign = false;
}

} // namespace
