/*
 * Checks interleavers, an index sort and the conversions between numbers and digit lists.
 * Interleavers are built from a table, a file or a seed, and both INTER and its inverse DEINTER
 * are looked at. Random orders and mixed-radix digits are compared with files that a script, run
 * just before, leaves behind.
 */
#include <base.h>
#include <interleaver.h>
#include <quicksort_index.h>

#include "error_text.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using sxtest::error_text;
using V = std::vector<int>;

namespace {
std::string scratch(const std::string& name)
{
    return sxtest::data_dir() + "/" + name + "." + std::to_string(getpid());
}
} // namespace

TEST(Interleaver, FromTableBuildsTheInverse)
{
    interleaver p(4, V{2, 0, 3, 1});
    EXPECT_EQ(p.K(), 4);
    // DEINTER[INTER[i]] is i: INTER[0] is 2, so DEINTER[2] is 0.
    EXPECT_EQ(p.DEINTER(), (V{1, 3, 0, 2}));
    interleaver copy(p);
    EXPECT_EQ(copy.INTER(), p.INTER());
    EXPECT_EQ(interleaver().K(), 0);
    EXPECT_TRUE(interleaver(0, V{}).DEINTER().empty());
    EXPECT_TRUE(interleaver(0, 5).INTER().empty());
}

TEST(Interleaver, TablesThatAreNoPermutationAreRefused)
{
    // In order: too short, an entry equal to K, a repeated entry, a negative entry, too long.
    const V bad[] = {{0, 1, 2}, {0, 1, 2, 4}, {0, 1, 1, 2}, {-1, 0, 1, 2}, {0, 1, 2, 3, 0}};
    for (const V& t : bad)
        EXPECT_THROW(interleaver(4, t), std::invalid_argument);
    EXPECT_THROW(interleaver(-1, V{}), std::invalid_argument);
    EXPECT_THROW(interleaver(-1, 3), std::invalid_argument);
}

TEST(Interleaver, TextFileHasExactFormAndReadsBack)
{
    const std::string path = scratch("k4.int");
    interleaver(4, V{2, 0, 3, 1}).write_interleaver_txt(path);
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    // The file holds INTER alone, so DEINTER has to be built again on reading.
    EXPECT_EQ(s.str(), "4\n\n2 0 3 1 \n");
    interleaver back(path.c_str());
    EXPECT_EQ(back.INTER(), (V{2, 0, 3, 1}));
    EXPECT_EQ(back.DEINTER(), (V{1, 3, 0, 2}));

    // A bad table that the table constructor refuses with std::invalid_argument must give this
    // runtime error when it comes from a file.
    const std::string read_error = "interleaver::interleaver(const char *name): file read error\n";
    for (const char* text :
         {"4\n2 0 3\n", "4\n2 0 x 1\n", "4\n2 0 4 1\n", "4\n2 2 3 1\n", "-3\n", ""}) {
        SCOPED_TRACE(text);
        std::ofstream(path) << text;
        EXPECT_EQ(error_text<std::runtime_error>([&] { interleaver p(path.c_str()); }), read_error);
    }
    std::remove(path.c_str());
    EXPECT_EQ(error_text<std::runtime_error>([&] { interleaver p(path.c_str()); }),
              "file open error in interleaver()");

    testing::internal::CaptureStdout();
    std::string err = error_text<std::runtime_error>(
        [] { interleaver(1, V{0}).write_interleaver_txt(sxtest::data_dir() + "/none/x"); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "file not found \n");
    EXPECT_EQ(err, "file not found ");
}

// The keys come from the C library's generator seeded with the seed, and
// INTER is their ascending order.
TEST(Interleaver, RandomOrderAgainstTheCLibrary)
{
    for (auto [K, seed] : {std::pair<int, int>{16, 0}, {1000, 42}, {257, 7}}) {
        sxtest::run_oracle("interleaver.py",
                           "rand " + std::to_string(K) + " " + std::to_string(seed));
        interleaver p(K, seed);
        EXPECT_EQ(p.INTER(), sxtest::read_vector<int>("rand_inter.i32"));
        // A second build with the same seed must give the same order, so no draw may carry over
        // from the first.
        EXPECT_EQ(interleaver(K, seed).INTER(), p.INTER());
        for (int i = 0; i < K; i++)
            ASSERT_EQ(p.DEINTER()[p.INTER()[i]], i);
    }
}

// Each construction seeds and draws under one lock, so interleavers built
// at once from several threads are each the one their seed gives.
TEST(Interleaver, ConcurrentRandomConstructionsDoNotMixDraws)
{
    // Both are built before a second thread exists, so their draws cannot mix.
    const interleaver want1(500, 1), want2(500, 2);
    for (int round = 0; round < 20; round++) {
        // Each thread assigns its own object, and a is read only after join.
        interleaver a, b;
        std::thread t([&] { a = interleaver(500, 1); });
        b = interleaver(500, 2);
        t.join();
        ASSERT_EQ(a.INTER(), want1.INTER());
        ASSERT_EQ(b.INTER(), want2.INTER());
    }
}

TEST(QuicksortIndex, TiesEndAsTheExchangesLeaveThem)
{
    // index[i] is the old place of the key now at i. Equal keys need not keep their order: four
    // sevens end as 3, 2, 0, 1, where a stable sort would leave 0, 1, 2, 3.
    struct c {
        V keys, sorted, index;
    } cases[] = {
        {{5, 3, 9, 1}, {1, 3, 5, 9}, {3, 1, 0, 2}},
        {{2, 2, 1}, {1, 2, 2}, {2, 0, 1}},
        {{7, 7, 7, 7}, {7, 7, 7, 7}, {3, 2, 0, 1}},
        {{4}, {4}, {0}},
    };
    // t is a copy because the keys are sorted in place.
    for (c t : cases) {
        V index(t.keys.size());
        for (size_t i = 0; i < index.size(); i++)
            index[i] = static_cast<int>(i);
        // The upper bound is the last index itself, not one past it.
        quicksort_index(t.keys, index, 0, static_cast<int>(index.size()) - 1);
        EXPECT_EQ(t.keys, t.sorted);
        EXPECT_EQ(index, t.index);
    }
}

TEST(BaseConversion, SingleRadix)
{
    V s(4);
    // The highest digit comes first, and the length of s fixes how many digits are written.
    EXPECT_TRUE(dec2base(5, 2, s));
    EXPECT_EQ(s, (V{0, 1, 0, 1}));
    V s2(2);
    testing::internal::CaptureStdout();
    // 5 is binary 101 and needs three digits. The low two, 01, are still stored.
    EXPECT_FALSE(dec2base(5, 2, s2));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Number 5 requires more than 2 digits.");
    EXPECT_EQ(s2, (V{0, 1}));
    EXPECT_EQ(base2dec(V{1, 0, 1}, 2), 5);
    V m(2);
    // The last base belongs to the lowest digit: 7 = 1 * 4 + 3.
    EXPECT_TRUE(dec2bases(7, V{2, 4}, m));
    EXPECT_EQ(m, (V{1, 3}));
    EXPECT_EQ(bases2dec(V{1, 3}, V{2, 4}), 7);
    EXPECT_EQ(bases2dec(V{}, V{}), 0);
}

TEST(BaseConversion, MixedRadixAgainstNumpy)
{
    sxtest::run_oracle("interleaver.py", "radix");
    V data = sxtest::read_vector<int>("radix_cases.i32");
    size_t pos = 0;
    while (pos < data.size()) {
        // A record is n, n bases, the number and its n digits, 2 + 2 * n values in all.
        const int n = data[pos];
        V bases(data.begin() + pos + 1, data.begin() + pos + 1 + n);
        const int num = data[pos + 1 + n];
        V want(data.begin() + pos + 2 + n, data.begin() + pos + 2 + 2 * n);
        V s(n);
        EXPECT_TRUE(dec2bases(num, bases, s));
        EXPECT_EQ(s, want);
        EXPECT_EQ(bases2dec(want, bases), num);
        pos += 2 + 2 * n;
    }
}
