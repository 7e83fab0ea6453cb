#pragma once
// Helpers of the family tests: direct work calls, bit-exact comparison,
// and a graph fixture run once per scheduler kind.

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace famtest {

// One call of work with the given inputs; `n` output items of `out_values`
// values each are expected and returned, and nothing past them is written.
template <typename OUT, typename B, typename... IN>
std::vector<OUT> call(const B& block, int n, size_t out_values, const std::vector<IN>&... in)
{
    std::vector<OUT> out(out_values + 1);
    std::memset(static_cast<void*>(out.data()), 0x5a, out.size() * sizeof(OUT));
    OUT guard = out.back();
    std::vector<const void*> ins{in.data()...};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(n, block->work(n, ins, outs));
    EXPECT_EQ(0, std::memcmp(&guard, &out.back(), sizeof(OUT))) << "written past the request";
    out.pop_back();
    return out;
}

// Work with a list of inputs.
template <typename OUT, typename B, typename IN>
std::vector<OUT> call_n(const B& block, int n, size_t out_values,
                        const std::vector<std::vector<IN>>& in)
{
    std::vector<OUT> out(out_values);
    std::vector<const void*> ins;
    for (const auto& v : in)
        ins.push_back(v.data());
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(n, block->work(n, ins, outs));
    return out;
}

// Equal bit for bit (NaN payloads and signed zeros count).
template <typename T> bool same_bits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Graph tests, each scheduler in its own test process.
class SchedulerTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// The call caps every graph test runs with.
inline std::vector<int> call_caps()
{
    return {1, 7, 100000};
}

// Runs sources -> block -> vector sink and returns what the sink got.
template <typename OUT, typename IN, typename B>
std::vector<OUT> run_graph(const B& block, const std::vector<std::vector<IN>>& inputs, int vlen_in,
                           int vlen_out, int max_noutput_items)
{
    sx_top_block_sptr tb = sx_make_top_block("families");
    for (size_t j = 0; j < inputs.size(); j++)
        tb->connect(sx_make_vector_source<IN>(inputs[j], false, vlen_in), 0, block, int(j));
    auto sink = sx_make_vector_sink<OUT>(vlen_out);
    tb->connect(block, 0, sink, 0);
    tb->run(max_noutput_items);
    return sink->data();
}

inline void run_oracle_once()
{
    static bool done = false;
    if (!done)
        sxtest::run_oracle("families.py");
    done = true;
}

} // namespace famtest
