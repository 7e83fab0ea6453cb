// Every factory that sizes a polyphase bank from a caller's count refuses a
// bank of more than 2^20 branches or 2^26 coefficients before it allocates
// anything, and its tap setters refuse the same coefficients and leave the
// block as it was. The refusals run in a child process under a lowered
// address-space limit (the test program runs itself with the probe below),
// so that a factory that tries to build such a bank fails there instead of
// taking the machine's memory.

#include "block_harness.h"
#include "child_process.h"

#include <polyphase_split.h>
#include <sx_interp_fir_filter.h>
#include <sx_pfb_arb_resampler.h>
#include <sx_pfb_channelizer_ccf.h>
#include <sx_pfb_clock_sync_ccf.h>
#include <sx_pfb_clock_sync_fff.h>
#include <sx_pfb_decimator_ccf.h>
#include <sx_pfb_interpolator_ccf.h>
#include <sx_pfb_synthesizer_ccf.h>
#include <sx_rational_resampler_base.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <complex>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

const unsigned k_max_branches = 1u << 20;
const size_t k_max_coefficients = size_t(1) << 26;

template <class Z> std::vector<Z> taps_of(size_t n)
{
    return std::vector<Z>(n, Z(0.5f));
}

template <class Z> std::vector<Z> small_taps()
{
    return {Z(1.0f), Z(2.0f), Z(3.0f), Z(4.0f)};
}

// Window of n items 1, 2, 3, ... (complex items with imaginary part -k).
template <class X> std::vector<X> ramp(size_t n)
{
    std::vector<X> v(n);
    for (size_t k = 0; k < n; k++) {
        if constexpr (std::is_same<X, sx_complex>::value)
            v[k] = X(float(k + 1), -float(k));
        else
            v[k] = X(k + 1);
    }
    return v;
}

// Two calls of a work function with the same arguments: the return values
// and every item written, so that two blocks can be compared call by call.
template <class Y> struct two_calls {
    std::vector<int> returned;
    std::vector<Y> items;
    bool operator==(const two_calls& o) const { return returned == o.returned && items == o.items; }
};

template <class Y, class Call> two_calls<Y> call_twice(int n, Call call)
{
    two_calls<Y> r;
    for (int c = 0; c < 2; c++) {
        std::vector<Y> out(static_cast<size_t>(n), Y(0));
        const int k = call(out);
        r.returned.push_back(k);
        out.resize(static_cast<size_t>(k > 0 ? k : 0));
        r.items.insert(r.items.end(), out.begin(), out.end());
    }
    return r;
}

// What f did: "refused: " and the text of its std::invalid_argument,
// "bad_alloc" when it ran out of the address space it may take, "done".
template <class F> std::string outcome(F f)
{
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return std::string("refused: ") + e.what();
    } catch (const std::bad_alloc&) {
        return "bad_alloc";
    }
    return "done";
}

// What a refused set_taps must leave unchanged: a block made alike and
// never set works the same, call for call. Returns the set_taps outcome.
template <class Make, class Run, class Taps>
std::string refused_setter(Make make, Run run, const Taps& big)
{
    auto untouched = make();
    auto set = make();
    const std::string result = outcome([&] { set->set_taps(big); });
    EXPECT_EQ("done", outcome([&] {
                  EXPECT_TRUE(run(untouched) == run(set))
                      << "the refused set_taps changed the block";
              }));
    return result;
}

struct bank_factory {
    const char* name;
    const char* count_name; // the argument that gives the branch count
    unsigned over;          // the smallest branch count refused for itself
    unsigned one;           // the smallest branch count the factory takes
    unsigned small;         // a count for which 2^26 taps pad past the bound
    bool plans_fft;         // also plans an FFT of the count's size
    std::function<void(unsigned n, size_t ntaps)> make;
    // Sets 2^26 + 1 taps on a small block; returns the outcome.
    std::function<std::string(size_t ntaps)> set;
};

template <class X, class Y, class Z> bank_factory rational(const char* name)
{
    auto make = [] { return sx_make_rational_resampler_base<X, Y, Z>(3, 2, small_taps<Z>()); };
    auto run = [](const std::shared_ptr<sx_rational_resampler_base<X, Y, Z>>& b) {
        sxtest::attach_detail(b, 1, sizeof(X), {sizeof(Y)});
        const std::vector<X> in = ramp<X>(20);
        return call_twice<Y>(8, [&](std::vector<Y>& out) {
            return sxtest::call_general_work(*b, 8, {20}, {in.data()}, {out.data()});
        });
    };
    return {name,
            "interpolation",
            k_max_branches + 1,
            1,
            3,
            false,
            [](unsigned n, size_t ntaps) {
                sx_make_rational_resampler_base<X, Y, Z>(n, 1, taps_of<Z>(ntaps));
            },
            [make, run](size_t ntaps) { return refused_setter(make, run, taps_of<Z>(ntaps)); }};
}

template <class X, class Y, class Z> bank_factory interp_fir(const char* name)
{
    auto make = [] { return sx_make_interp_fir_filter<X, Y, Z>(3, small_taps<Z>()); };
    auto run = [](const std::shared_ptr<sx_interp_fir_filter<X, Y, Z>>& b) {
        const std::vector<X> in = ramp<X>(10);
        return call_twice<Y>(9, [&](std::vector<Y>& out) {
            std::vector<const void*> ins{in.data()};
            std::vector<void*> outs{out.data()};
            return b->work(9, ins, outs);
        });
    };
    return {
        name,
        "interpolation",
        k_max_branches + 1,
        1,
        3,
        false,
        [](unsigned n, size_t ntaps) { sx_make_interp_fir_filter<X, Y, Z>(n, taps_of<Z>(ntaps)); },
        [make, run](size_t ntaps) { return refused_setter(make, run, taps_of<Z>(ntaps)); }};
}

// Sync blocks over nstreams complex input windows.
template <class B> two_calls<sx_complex> run_sync(B& b, int nstreams, int n)
{
    std::vector<std::vector<sx_complex>> in;
    std::vector<const void*> ins;
    for (int s = 0; s < nstreams; s++)
        in.push_back(ramp<sx_complex>(static_cast<size_t>(n + 10 + s)));
    for (auto& v : in)
        ins.push_back(v.data());
    return call_twice<sx_complex>(n, [&](std::vector<sx_complex>& out) {
        std::vector<void*> outs{out.data()};
        return b->work(n, ins, outs);
    });
}

std::vector<bank_factory> factories()
{
    std::vector<bank_factory> f{
        rational<short, sx_complex, sx_complex>("rational_resampler_base_scc"),
        rational<sx_complex, sx_complex, sx_complex>("rational_resampler_base_ccc"),
        rational<float, sx_complex, sx_complex>("rational_resampler_base_fcc"),
        rational<float, short, float>("rational_resampler_base_fsf"),
        rational<sx_complex, sx_complex, float>("rational_resampler_base_ccf"),
        rational<float, float, float>("rational_resampler_base_fff"),
        interp_fir<short, sx_complex, sx_complex>("interp_fir_filter_scc"),
        interp_fir<sx_complex, sx_complex, sx_complex>("interp_fir_filter_ccc"),
        interp_fir<float, sx_complex, sx_complex>("interp_fir_filter_fcc"),
        interp_fir<float, short, float>("interp_fir_filter_fsf"),
        interp_fir<sx_complex, sx_complex, float>("interp_fir_filter_ccf"),
        interp_fir<float, float, float>("interp_fir_filter_fff"),
    };
    const std::vector<float> small = small_taps<float>();

    f.push_back(
        {"pfb_decimator_ccf", "decim", k_max_branches + 1, 1, 3, true,
         [](unsigned n, size_t ntaps) { sx_make_pfb_decimator_ccf(n, taps_of<float>(ntaps), 0); },
         [small](size_t ntaps) {
             return refused_setter(
                 [&] { return sx_make_pfb_decimator_ccf(2, small, 1); },
                 [](const sx_pfb_decimator_ccf_sptr& b) { return run_sync(b, 2, 5); },
                 taps_of<float>(ntaps));
         }});
    f.push_back(
        {"pfb_interpolator_ccf", "interp", k_max_branches + 1, 1, 3, false,
         [](unsigned n, size_t ntaps) { sx_make_pfb_interpolator_ccf(n, taps_of<float>(ntaps)); },
         [small](size_t ntaps) {
             return refused_setter(
                 [&] { return sx_make_pfb_interpolator_ccf(3, small); },
                 [](const sx_pfb_interpolator_ccf_sptr& b) { return run_sync(b, 1, 9); },
                 taps_of<float>(ntaps));
         }});
    f.push_back({"pfb_channelizer_ccf", "numchans", k_max_branches + 1, 1, 3, true,
                 [](unsigned n, size_t ntaps) {
                     sx_make_pfb_channelizer_ccf(n, taps_of<float>(ntaps), 1.0f);
                 },
                 [small](size_t ntaps) {
                     return refused_setter(
                         [&] { return sx_make_pfb_channelizer_ccf(2, small, 1.0f); },
                         [](const sx_pfb_channelizer_ccf_sptr& b) {
                             sxtest::attach_detail(b, 2, sizeof(sx_complex), {sizeof(sx_complex)});
                             const std::vector<sx_complex> s0 = ramp<sx_complex>(20);
                             const std::vector<sx_complex> s1 = ramp<sx_complex>(21);
                             return call_twice<sx_complex>(4, [&](std::vector<sx_complex>& out) {
                                 return sxtest::call_general_work(
                                     *b, 4, {20, 20}, {s0.data(), s1.data() + 1}, {out.data()});
                             });
                         },
                         taps_of<float>(ntaps));
                 }});
    for (bool twox : {false, true}) {
        // Twice oversampled, the count must be even, and so is its first
        // refused value.
        f.push_back({twox ? "pfb_synthesizer_ccf_twox" : "pfb_synthesizer_ccf", "numchans",
                     k_max_branches + (twox ? 2 : 1), twox ? 2u : 1u, twox ? 6u : 3u, true,
                     [twox](unsigned n, size_t ntaps) {
                         sx_make_pfb_synthesizer_ccf(n, taps_of<float>(ntaps), twox);
                     },
                     [small, twox](size_t ntaps) {
                         return refused_setter(
                             [&] { return sx_make_pfb_synthesizer_ccf(2, small, twox); },
                             [](const sx_pfb_synthesizer_ccf_sptr& b) { return run_sync(b, 1, 4); },
                             taps_of<float>(ntaps));
                     }});
    }
    f.push_back({"pfb_arb_resampler_ccf", "filter_size", k_max_branches + 1, 1, 3, false,
                 [](unsigned n, size_t ntaps) {
                     sx_make_pfb_arb_resampler_ccf(1.5f, taps_of<float>(ntaps), n);
                 },
                 nullptr});
    f.push_back({"pfb_arb_resampler_fff", "filter_size", k_max_branches + 1, 1, 3, false,
                 [](unsigned n, size_t ntaps) {
                     sx_make_pfb_arb_resampler_fff(1.5f, taps_of<float>(ntaps), n);
                 },
                 nullptr});
    f.push_back({"pfb_clock_sync_ccf", "filter_size", k_max_branches + 1, 1, 3, false,
                 [](unsigned n, size_t ntaps) {
                     sx_make_pfb_clock_sync_ccf(2.0, 0.1f, taps_of<float>(ntaps), n, 0.0f, 1.5f, 1);
                 },
                 nullptr});
    f.push_back({"pfb_clock_sync_fff", "filter_size", k_max_branches + 1, 1, 3, false,
                 [](unsigned n, size_t ntaps) {
                     sx_make_pfb_clock_sync_fff(2.0, 0.1f, taps_of<float>(ntaps), n, 0.0f, 1.5f);
                 },
                 nullptr});
    return f;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// An outcome of std::invalid_argument whose text holds part.
bool refused_with(const std::string& result, const std::string& part)
{
    return result.rfind("refused: ", 0) == 0 && contains(result, part);
}

// Limits the address space to what the process maps now plus headroom.
bool limit_address_space(uint64_t headroom)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    uint64_t kib = 0;
    while (status >> key) {
        if (key == "VmSize:") {
            status >> kib;
            break;
        }
        status.ignore(1 << 16, '\n');
    }
    if (kib == 0)
        return false;
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = kib * 1024 + headroom;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Runs in the child: the refusals of one factory under the limit.
class bank_probe : public ::testing::Test {
    void TestBody() override
    {
        const std::string name = std::getenv("SX_BANK_PROBE");
        const std::vector<bank_factory> all = factories();
        const bank_factory* f = nullptr;
        for (const bank_factory& c : all)
            if (name == c.name)
                f = &c;
        ASSERT_NE(nullptr, f) << name;
        ASSERT_TRUE(limit_address_space(uint64_t(1) << 30));

        const std::string coefficient_text =
            std::string("taps must come to at most 67108864 coefficients over ") + f->count_name;
        // The first count beyond the bound, and the one that once took 18 GB.
        for (unsigned n : {f->over, 1u << 28}) {
            SCOPED_TRACE(std::to_string(n) + " branches");
            const std::string result = outcome([&] { f->make(n, 3); });
            EXPECT_TRUE(
                refused_with(result, std::string(f->count_name) + " must be at most 1048576"))
                << result;
        }
        // Taps past the bound themselves, and taps within it that padding
        // to whole branches takes past it.
        const std::pair<unsigned, size_t> over[] = {{f->one, k_max_coefficients + 1},
                                                    {f->small, k_max_coefficients}};
        for (const auto& c : over) {
            SCOPED_TRACE(std::to_string(c.first) + " branches, " + std::to_string(c.second) +
                         " taps");
            const std::string result = outcome([&] { f->make(c.first, c.second); });
            EXPECT_TRUE(refused_with(result, coefficient_text)) << result;
        }
        if (f->set) {
            SCOPED_TRACE("set_taps");
            const std::string result = f->set(k_max_coefficients + 1);
            EXPECT_TRUE(refused_with(result, coefficient_text)) << result;
        }
        // The largest bank still builds (planning an FFT that large would
        // only take time).
        if (!f->plans_fft) {
            EXPECT_NO_THROW(f->make(k_max_branches, 3));
        }
    }
};

const bool probe_registered = [] {
    if (!std::getenv("SX_BANK_PROBE"))
        return false;
    ::testing::RegisterTest("BankProbe", "RefusesUnderALimit", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new bank_probe; });
    return true;
}();

std::vector<std::string> factory_names()
{
    std::vector<std::string> names;
    for (const bank_factory& f : factories())
        names.push_back(f.name);
    return names;
}

} // namespace

// One child at a time: each takes up to a gigabyte while it runs.
TEST(PolyphaseBankBounds, EveryFactoryRefusesABankPastTheBoundsBeforeAllocatingIt)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' shadow memory does not fit under an address-space limit.
    GTEST_SKIP() << "needs an address-space limit";
#endif
    for (const std::string& name : factory_names()) {
        SCOPED_TRACE(name);
        sxtest::child_options options;
        options.timeout_seconds = 120;
        const sxtest::child_result r =
            sxtest::run_child({sxtest::self_path(), "--gtest_filter=BankProbe.RefusesUnderALimit"},
                              {{"SX_BANK_PROBE", name}}, {}, options);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(0, r.signal) << r.out << r.err;
        EXPECT_EQ(0, r.exit_code) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "[  PASSED  ] 1 test")) << r.out;
    }
}

TEST(PolyphaseBankBounds, CoefficientsCountThePaddingToWholeBranches)
{
    const struct {
        unsigned branches;
        size_t taps;
        size_t coefficients;
        bool refused;
    } cases[] = {
        {1, k_max_coefficients, k_max_coefficients, false},
        {1, k_max_coefficients + 1, k_max_coefficients + 1, true},
        {3, k_max_coefficients - 1, k_max_coefficients - 1, false}, // 2^26 - 1 = 3 * 22369621
        {3, k_max_coefficients, k_max_coefficients + 2, true},
        {k_max_branches, k_max_coefficients, k_max_coefficients, false},
        {k_max_branches, k_max_coefficients + 1, k_max_coefficients + k_max_branches, true},
        {k_max_branches, 3, k_max_branches, false},
        {4, 5, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.branches) + " branches, " + std::to_string(c.taps) + " taps");
        EXPECT_EQ(c.coefficients, sx_polyphase_coefficients(c.taps, c.branches));
        const std::string text = sxtest::refusal<std::invalid_argument>(
            [&] { sx_polyphase_check_bank(c.branches, c.taps, "sx_block_x", "count"); });
        if (c.refused)
            EXPECT_EQ("sx_block_x: taps must come to at most 67108864 coefficients over count = " +
                          std::to_string(c.branches) + " branches",
                      text);
        else
            EXPECT_EQ("", text);
    }
    EXPECT_EQ("sx_block_x: count must be at most 1048576",
              sxtest::refusal<std::invalid_argument>(
                  [] { sx_polyphase_check_bank(k_max_branches + 1, 1, "sx_block_x", "count"); }));
}

namespace {

const unsigned k_interp = 100000;
const std::vector<float> k_three_taps{0.5f, -1.25f, 2.0f};

// Taps as (position, value) pairs: the few nonzero taps of a long filter.
typedef std::vector<std::pair<size_t, float>> sparse_taps;

// The three taps at position `at` on.
sparse_taps three_taps_at(size_t at)
{
    return {{at, k_three_taps[0]}, {at + 1, k_three_taps[1]}, {at + 2, k_three_taps[2]}};
}

// The zero-stuffed input (x[q] at position q * I, zeros between) filtered
// by h, at position n: the sum over r of h[r] u[n - r].
double stuffed(const sparse_taps& h, const std::vector<float>& x, unsigned I, size_t n)
{
    double y = 0;
    for (const auto& t : h)
        if (t.first <= n && (n - t.first) % I == 0 && (n - t.first) / I < x.size())
            y += double(t.second) * double(x[(n - t.first) / I]);
    return y;
}

} // namespace

TEST(PolyphaseBankBounds, AnInterpolationOf100000WithThreeTapsStillFilters)
{
    const std::vector<float> x{1.0f, -2.0f, 3.5f, 0.25f};
    // Padded at the front to 100000 taps, the three taps come last.
    const sparse_taps padded = three_taps_at(k_interp - 3);

    // Rational resampler, decimation 1 and 99999: output k is the stuffed
    // stream filtered by the padded taps at k D (one phase per output).
    for (unsigned D : {1u, 99999u}) {
        SCOPED_TRACE("rational resampler, decimation " + std::to_string(D));
        auto b = sx_make_rational_resampler_base_fff(k_interp, D, k_three_taps);
        sxtest::attach_detail(b, 1, sizeof(float), {sizeof(float)});
        // Up to the output whose window starts at the last input item.
        const int n = static_cast<int>((uint64_t(x.size() - 1) * k_interp) / D + 1);
        std::vector<float> out(static_cast<size_t>(n));
        ASSERT_EQ(n, sxtest::call_general_work(*b, n, {int(x.size())}, {x.data()}, {out.data()}));
        int nonzero = 0;
        for (int k = 0; k < n; k++) {
            const double want = stuffed(padded, x, k_interp, uint64_t(k) * D);
            nonzero += want != 0;
            ASSERT_NEAR(want, out[size_t(k)], 1e-6) << "output " << k;
        }
        EXPECT_GE(nonzero, 3);
    }

    // Interpolating FIR filter: the stuffed stream filtered by the padded
    // taps; polyphase interpolator: by the prototype extended at its end.
    const int n = static_cast<int>(x.size() * k_interp);
    {
        SCOPED_TRACE("interpolating FIR filter");
        auto b = sx_make_interp_fir_filter_fff(k_interp, k_three_taps);
        std::vector<float> out(static_cast<size_t>(n));
        std::vector<const void*> ins{x.data()};
        std::vector<void*> outs{out.data()};
        ASSERT_EQ(n, b->work(n, ins, outs));
        for (int k = 0; k < n; k++)
            ASSERT_NEAR(stuffed(padded, x, k_interp, size_t(k)), out[size_t(k)], 1e-6)
                << "output " << k;
    }
    {
        SCOPED_TRACE("polyphase interpolator");
        auto b = sx_make_pfb_interpolator_ccf(k_interp, k_three_taps);
        std::vector<sx_complex> in(x.begin(), x.end());
        std::vector<sx_complex> out(static_cast<size_t>(n));
        std::vector<const void*> ins{in.data()};
        std::vector<void*> outs{out.data()};
        ASSERT_EQ(0, b->work(n, ins, outs)); // the constructor's taps
        ASSERT_EQ(n, b->work(n, ins, outs));
        const sparse_taps prototype = three_taps_at(0);
        for (int k = 0; k < n; k++) {
            ASSERT_NEAR(stuffed(prototype, x, k_interp, size_t(k)), out[size_t(k)].real(), 1e-6)
                << "output " << k;
            ASSERT_EQ(0.0f, out[size_t(k)].imag());
        }
    }

    // Arbitrary resampler with 100000 branches at rate 200000: output i lies
    // i / 2 branches on; branch b holds h[b] and the derivative h[b + 1] -
    // h[b] (the last difference repeated), and window item c weighs it.
    {
        SCOPED_TRACE("arbitrary resampler");
        auto b = sx_make_pfb_arb_resampler_fff(2.0f * k_interp, k_three_taps, k_interp);
        sxtest::attach_detail(b, 1, sizeof(float), {sizeof(float)});
        const std::vector<float> d{k_three_taps[1] - k_three_taps[0],
                                   k_three_taps[2] - k_three_taps[1],
                                   k_three_taps[2] - k_three_taps[1]};
        const int want_n = int(x.size() - 1) * 2 * int(k_interp);
        std::vector<float> out(size_t(want_n) + 10);
        ASSERT_EQ(0, sxtest::call_general_work(*b, want_n + 10, {int(x.size())}, {x.data()},
                                               {out.data()}));
        ASSERT_EQ(want_n, sxtest::call_general_work(*b, want_n + 10, {int(x.size())}, {x.data()},
                                                    {out.data()}));
        for (int i = 0; i < want_n; i++) {
            const unsigned branch = unsigned(i / 2) % k_interp, c = unsigned(i / 2) / k_interp;
            const double a = (i % 2) * 0.5;
            const double want =
                branch < 3 ? (double(k_three_taps[branch]) + double(d[branch]) * a) * x[c] : 0.0;
            ASSERT_NEAR(want, out[size_t(i)], 1e-6) << "output " << i;
        }
    }
}
