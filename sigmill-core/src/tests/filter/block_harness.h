#pragma once
// Direct calls of a block's work functions outside a graph, and the
// scheduler parameter of graph tests.

#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

namespace sxtest {

// Gives a block a detail with ninputs readers and the given output item
// sizes, so that consume and nitems_read work in a direct general_work call.
inline void attach_detail(const sx_block_sptr& block, unsigned ninputs, size_t input_item,
                          const std::vector<size_t>& output_items)
{
    sx_block_detail_sptr d =
        sx_make_block_detail(ninputs, static_cast<unsigned>(output_items.size()));
    for (unsigned i = 0; i < ninputs; i++)
        d->set_input(
            i, sx_buffer_add_reader(sx_make_buffer(65536, input_item, sx_block_sptr()), 0, block));
    for (size_t o = 0; o < output_items.size(); o++)
        d->set_output(static_cast<unsigned>(o), sx_make_buffer(65536, output_items[o], block));
    block->set_detail(d);
}

// One general_work call; returns its result and stores the items it
// consumed on input 0.
inline int call_general_work(sx_block& b, int noutput_items, std::vector<int> ninput_items,
                             std::vector<const void*> inputs, std::vector<void*> outputs,
                             int* consumed = nullptr)
{
    const uint64_t before = b.nitems_read(0);
    const int r = b.general_work(noutput_items, ninput_items, inputs, outputs);
    if (consumed != nullptr)
        *consumed = static_cast<int>(b.nitems_read(0) - before);
    return r;
}

// Graph tests run once per scheduler, each in its own test process.
class SchedulerTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// The graph's cap on items per call that every graph test runs with.
const int k_call_caps[] = {1, 7, 100000};

// Uniform values in [-1, 1) (both parts for complex items) from a small
// generator of its own, the same on every platform.
template <class T> std::vector<T> noise(size_t n, unsigned seed)
{
    std::vector<T> v(n);
    unsigned s = seed;
    auto next = [&s] {
        s = s * 1103515245u + 12345u;
        return static_cast<float>((s >> 8) & 0xffff) / 32768.0f - 1.0f;
    };
    for (T& t : v) {
        if constexpr (std::is_same<T, float>::value) {
            t = next();
        } else {
            float re = next();
            t = T(re, next());
        }
    }
    return v;
}

// The text of the E that f throws; empty when it throws nothing.
template <class E, class F> std::string refusal(F f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "";
}

// What f writes on the standard output.
template <class F> std::string captured_stdout(F f)
{
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

} // namespace sxtest
