/*
 * Checks the argmax blocks, which report where the largest element lies, and the max blocks, which
 * report its value. Small hand-written rows fix the rules for ties and NaN, stored vectors cover
 * longer runs, and a graph test repeats the three-input case under two schedulers. Limits on
 * vector length and input count are tested separately. Output 0 of argmax is the index within the
 * vector, output 1 the number of the input.
 */
#include "families_support.h"

#include <sx_argmax.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using famtest::call_n;

namespace {
// Argmax outputs of one call.
template <typename B, typename T>
std::pair<std::vector<int16_t>, std::vector<int16_t>> argmax(const B& b, int n,
                                                             const std::vector<std::vector<T>>& in)
{
    // Both outputs get a spare slot holding 77, which must survive the call; it is dropped before
    // the results are returned.
    std::vector<int16_t> idx(size_t(n) + 1, 77), inp(size_t(n) + 1, 77);
    std::vector<const void*> ins;
    for (const auto& v : in)
        ins.push_back(v.data());
    std::vector<void*> outs{idx.data(), inp.data()};
    EXPECT_EQ(n, b->work(n, ins, outs));
    EXPECT_EQ(77, idx.back());
    EXPECT_EQ(77, inp.back());
    idx.pop_back();
    inp.pop_back();
    return {idx, inp};
}
typedef std::vector<int16_t> S;
} // namespace

TEST(Argmax, TiesGoToTheLowestIndexThenInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* what;
        unsigned vlen;
        std::vector<std::vector<float>> in;
        int16_t idx, inp;
        float max;
    };
    // The rows imply a scan by index first and by input within each index, replacing the best only
    // by a strictly greater value. In "lower index wins", the 9 at index 0 of input 1 is met
    // before the 9 at index 1 of input 0, so the result is index 0, input 1.
    const Row rows[] = {
        {"tie at one index", 3, {{1, 5, 2}, {4, 5, 0}}, 1, 0, 5},
        {"lower index wins", 2, {{0, 9}, {9, 0}}, 0, 1, 9},
        {"all equal", 3, {{2, 2, 2}, {2, 2, 2}}, 0, 0, 2},
        {"one input vlen 1", 1, {{-4}}, 0, 0, -4},
        {"NaN never wins", 3, {{1, nan, 3}, {nan, 2, nan}}, 2, 0, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto got = argmax(sx_make_argmax_fs(r.vlen), 1, r.in);
        EXPECT_EQ(r.idx, got.first[0]);
        EXPECT_EQ(r.inp, got.second[0]);
        EXPECT_EQ(r.max, call_n<float>(sx_make_max_ff(r.vlen), 1, 1, r.in)[0]);
    }
    // A NaN at element 0 of input 0 is never replaced.
    auto first_nan = argmax(sx_make_argmax_fs(2), 1, std::vector<std::vector<float>>{{nan, 7}});
    // 7 > NaN is false, so the starting element stays the best and index 0 is reported.
    EXPECT_EQ(0, first_nan.first[0]);
    // NaN compares unequal to itself, so an equality check could not be used here.
    EXPECT_TRUE(std::isnan(
        call_n<float>(sx_make_max_ff(2), 1, 1, std::vector<std::vector<float>>{{nan, 7}})[0]));

    auto is = argmax(sx_make_argmax_is(2), 1, std::vector<std::vector<int32_t>>{{0, 9}, {9, 0}});
    EXPECT_EQ(S{0}, is.first);
    EXPECT_EQ(S{1}, is.second);
    // All elements are negative, so a scan that started from 0 instead of the first element would
    // give 0, not -2.
    EXPECT_EQ(-2, call_n<int16_t>(sx_make_max_ss(3), 1, 1, std::vector<S>{{-5, -2, -9}})[0]);
    EXPECT_EQ(S{1}, argmax(sx_make_argmax_ss(3), 1, std::vector<S>{{-5, -2, -9}}).first);
    EXPECT_EQ(7, call_n<int32_t>(sx_make_max_ii(1), 1, 1,
                                 std::vector<std::vector<int32_t>>{{3}, {7}, {7}})[0]);
}

TEST(Argmax, MatchesTheStrictGreaterScan)
{
    famtest::run_oracle_once();
    for (int k = 1; k <= 3; k++) {
        SCOPED_TRACE(k);
        std::vector<std::vector<float>> ins;
        for (int j = 0; j < k; j++)
            ins.push_back(sxtest::read_vector<float>("argmax_" + std::to_string(k) + ".in" +
                                                     std::to_string(j)));
        // 200 items of 4 floats read 800 floats from each input. The whole vectors are compared,
        // so the stored results must hold exactly 200 entries.
        auto got = argmax(sx_make_argmax_fs(4), 200, ins);
        EXPECT_EQ(sxtest::read_vector<int16_t>("argmax_" + std::to_string(k) + ".idx"), got.first);
        EXPECT_EQ(sxtest::read_vector<int16_t>("argmax_" + std::to_string(k) + ".inp"), got.second);
        EXPECT_EQ(sxtest::read_vector<float>("argmax_" + std::to_string(k) + ".max"),
                  call_n<float>(sx_make_max_ff(4), 200, 200, ins));
    }
}

TEST(Argmax, IndicesThatDoNotFitSixteenBitsAreRefused)
{
    // Length 32768 has indices 0 to 32767, the int16_t maximum; one element more would need index
    // 32768.
    EXPECT_NO_THROW(sx_make_argmax_ss(32768));
    EXPECT_THROW(sx_make_argmax_fs(32769), std::invalid_argument);
    EXPECT_NO_THROW(sx_make_max_ss(40000)); // max writes no index
    auto a = sx_make_argmax_is(1);
    // The same limit holds for the input number, which is also written as int16_t: 32768 inputs
    // are numbered 0 to 32767. The second argument counts the two outputs.
    EXPECT_TRUE(a->check_topology(32768, 2));
    EXPECT_FALSE(a->check_topology(32769, 2));
    EXPECT_TRUE(sx_make_max_ii(1)->check_topology(40000, 1));
    // Wrapping both lambdas in std::function gives them one type, which the braced list needs for
    // its element type to be deduced.
    for (auto make : {std::function<void()>([] { sx_make_argmax_fs(0); }),
                      std::function<void()>([] { sx_make_max_ss(0); })}) {
        try {
            make();
            ADD_FAILURE() << "vlen 0 accepted";
        } catch (const std::invalid_argument& e) {
            // The text is compared too, so an std::invalid_argument with another message fails the
            // test.
            EXPECT_STREQ("sx_io_signature(3)", e.what());
        }
    }
}

class ArgmaxGraph : public famtest::SchedulerTest {};

TEST_P(ArgmaxGraph, BothOutputsInAGraph)
{
    famtest::run_oracle_once();
    std::vector<std::vector<float>> ins;
    for (int j = 0; j < 3; j++)
        ins.push_back(sxtest::read_vector<float>("argmax_3.in" + std::to_string(j)));
    // Each cap gets a new graph with empty sinks, and the results must equal the same stored
    // vectors whatever the cap.
    for (int cap : famtest::call_caps()) {
        sx_top_block_sptr tb = sx_make_top_block("argmax");
        auto a = sx_make_argmax_fs(4);
        // Source j feeds input j; swapping the connections would change the expected input
        // numbers.
        for (int j = 0; j < 3; j++)
            tb->connect(sx_make_vector_source<float>(ins[size_t(j)], false, 4), 0, a, j);
        auto idx = sx_make_vector_sink<short>(1);
        auto inp = sx_make_vector_sink<short>(1);
        tb->connect(a, 0, idx, 0);
        tb->connect(a, 1, inp, 0);
        tb->run(cap);
        EXPECT_EQ(sxtest::read_vector<int16_t>("argmax_3.idx"), idx->data()) << cap;
        EXPECT_EQ(sxtest::read_vector<int16_t>("argmax_3.inp"), inp->data()) << cap;
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, ArgmaxGraph, ::testing::Values("TPB", "STS"));
