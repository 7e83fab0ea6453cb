// The dispatcher: alignment, descriptions, binding and calls by name.

#include <tessel.h>

#include "fresh_process.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace tessel_test;

TEST(Dispatcher, AlignmentIsAPowerOfTwoOfAtLeastEight)
{
    const unsigned int a = tessel_get_alignment();
    EXPECT_EQ(a, 16u);
    EXPECT_GE(a, 8u);
    // A power of two has a single bit set, so 16 & 15 is 0, while 24 & 23 would leave 16.
    EXPECT_EQ(a & (a - 1), 0u);
}

TEST(Dispatcher, EveryKernelDescribesItsGenericImplementation)
{
    std::vector<std::string> missing;
// Becomes one block per kernel of the list. Names are collected instead of failing on the spot, so
// a single message tells how many kernels are affected.
#define TESSEL_CHECK_DESC(name, params, args)                                                      \
    {                                                                                              \
        const tessel_func_desc d = name##_get_func_desc();                                         \
        bool found = false;                                                                        \
        for (unsigned int i = 0; i < d.arch_count; i++)                                            \
            found =                                                                                \
                found || (std::strcmp(d.arch_names[i], "generic") == 0 && d.arch_masks[i] == 1);   \
        if (!found)                                                                                \
            missing.push_back(#name);                                                              \
    }
    // The failure message calls missing.front(), which is evaluated only when the expectation
    // fails and the vector therefore has an element.
    TESSEL_KERNEL_LIST(TESSEL_CHECK_DESC)
#undef TESSEL_CHECK_DESC
    EXPECT_TRUE(missing.empty()) << missing.size() << " kernels, first " << missing.front();
}

namespace {

void concurrent_first_calls_bind_and_compute()
{
    temp_dir home; // no preference file
    // HOME changes before any thread starts, because changing the environment while another thread
    // calls getenv is a data race.
    scoped_env env("HOME", home.path().c_str());
    const int threads = 8;
    // Each thread writes its own vector, so the threads share nothing writable but the library's
    // binding state.
    std::vector<std::vector<float>> results(threads, std::vector<float>(64));
    const std::vector<float> a(64, 1.5f), b(64, 2.0f);
    std::vector<std::thread> group;
    for (int t = 0; t < threads; t++)
        group.emplace_back(
            [&, t] { tessel_32f_x2_multiply_32f_u(results[t].data(), a.data(), b.data(), 64); });
    for (std::thread& t : group)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, std::vector<float>(64, 3.0f));
}

} // namespace

TEST(Dispatcher, ConcurrentFirstCallsBindAndCompute)
{
    // Needs its own process, as an earlier test may already have bound the kernels in this one.
    TESSEL_EXPECT_IN_FRESH_PROCESS(concurrent_first_calls_bind_and_compute);
}

TEST(Dispatcher, ManualCallRunsTheNamedImplementation)
{
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    float by_name[3], unknown[3];
    ::testing::internal::CaptureStdout();
    tessel_32f_x2_add_32f_a_manual(by_name, a, b, 3, "generic");
    // The library prints through the C stdout buffer; flushing puts its text inside this capture.
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ::testing::internal::CaptureStdout();
    // An unknown name warns and still computes, so both result arrays must hold the sums.
    tessel_32f_x2_add_32f_a_manual(unknown, a, b, 3, "quantum");
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Tessel warning: no arch found, returning generic impl\n");
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(by_name[i], a[i] + b[i]);
        EXPECT_EQ(unknown[i], a[i] + b[i]);
    }
}

namespace {

// The first line of the file has a single token and is no entry. The second asks for "turbo",
// which get_index does not find among the names, so it warns and returns the index of "generic".
void preference_for_a_missing_implementation()
{
    temp_dir home;
    home.write(".tessel/tessel_config", "#comment\ntessel_32f_x2_add_32f_a turbo\n");
    scoped_env env("HOME", home.path().c_str());
    const float a[2] = {1, 2}, b[2] = {3, 4};
    float c[2] = {0, 0};
    ::testing::internal::CaptureStdout();
    tessel_32f_x2_add_32f_a(c, a, b, 2); // first call in this process: binds every kernel
    // A repeated call must add no output: the one expected warning shows that the binding is kept
    // and that kernels without an entry stay silent.
    tessel_32f_x2_add_32f_a(c, a, b, 2);
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Tessel warning: no arch found, returning generic impl\n");
    EXPECT_EQ(c[0], 4.0f);
    EXPECT_EQ(c[1], 6.0f);
}

} // namespace

TEST(Dispatcher, PreferenceForAMissingImplementationFallsBackToGeneric)
{
    TESSEL_EXPECT_IN_FRESH_PROCESS(preference_for_a_missing_implementation);
}
