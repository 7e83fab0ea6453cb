#pragma once
// Helpers of the filter block tests: direct work calls on hand-made
// windows, consumption counted through a detail of the block's own, and
// graphs of a vector source, the block and a vector sink.

#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_sync_block.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <sx_head.h>

#include <oracle.h>

#include <atomic>
#include <complex>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fbtest {

// The caps on items per call under which every graph result must agree.
const int graph_caps[] = {1, 7, 100000};

// Graph tests, each scheduler ("TPB", "STS") in its own test process.
class scheduler_graph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

#define FBTEST_EACH_SCHEDULER(suite)                                                               \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Schedulers, suite, ::testing::Values("TPB", "STS"),                                        \
        [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); })

// One work call of a sync block on `in` (history items first); expects
// `ret` and returns the items written.
template <class Y, class X>
std::vector<Y> work(sx_sync_block& block, const std::vector<X>& in, int noutput_items, int ret)
{
    std::vector<Y> out(static_cast<size_t>(noutput_items > 0 ? noutput_items : 0));
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(ret, block.work(noutput_items, ins, outs));
    out.resize(static_cast<size_t>(ret > 0 ? ret : 0));
    return out;
}

// Gives a block with one input a detail whose reader counts what the block
// consumes (its buffer is never read), so that general_work can be called
// on hand-made windows. Removes the detail again when it goes.
class consumption {
  public:
    explicit consumption(const sx_block_sptr& block) : d_block(block)
    {
        block->set_detail(sx_make_block_detail(1, 1));
        d_up =
            sx_make_buffer(4096, block->input_signature()->sizeof_stream_item(0), sx_block_sptr());
        d_reader = sx_buffer_add_reader(d_up, 0, block);
        block->detail()->set_input(0, d_reader);
    }
    ~consumption() { d_block->set_detail(sx_block_detail_sptr()); }
    uint64_t consumed() const { return d_reader->items_read(); }

  private:
    sx_block_sptr d_block;
    sx_buffer_sptr d_up;
    sx_buffer_reader_sptr d_reader;
};

// Runs source -> block -> sink to the end of `in` with the given cap on
// items per call; returns what reached the sink.
template <class Y, class X>
std::vector<Y> run_graph(const sx_block_sptr& block, const std::vector<X>& in,
                         int max_noutput_items)
{
    sx_top_block_sptr tb = sx_make_top_block("filter_graph");
    auto src = sx_make_vector_source<X>(in, false, 1);
    auto sink = sx_make_vector_sink<Y>(1);
    tb->connect(src, 0, block, 0);
    tb->connect(block, 0, sink, 0);
    tb->run(max_noutput_items);
    return sink->data();
}

// Runs source (repeating data) -> block -> head(total) -> sink while another
// thread calls set(0), set(1), ... from before the start until the graph
// ends; returns the sink's items.
template <class Y, class X>
std::vector<Y> run_live(const sx_block_sptr& block, const std::vector<X>& data, int total,
                        const std::function<void(int)>& set)
{
    sx_top_block_sptr tb = sx_make_top_block("live_filter");
    auto src = sx_make_vector_source<X>(data, true, 1);
    auto head = sx_make_head(sizeof(Y), total);
    auto sink = sx_make_vector_sink<Y>(1);
    tb->connect(src, 0, block, 0);
    tb->connect(block, 0, head, 0);
    tb->connect(head, 0, sink, 0);
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    std::thread setter([&] {
        for (int i = 0; !done.load(); i++) {
            set(i);
            calls.store(i + 1);
            std::this_thread::yield();
        }
    });
    // The setter is under way before the graph starts, so that its calls
    // meet the running graph however late its thread was scheduled.
    while (calls.load() < 10)
        std::this_thread::yield();
    tb->start(64);
    tb->wait();
    done = true;
    setter.join();
    return sink->data();
}

inline std::complex<double> wide(float v)
{
    return {v, 0};
}
inline std::complex<double> wide(short v)
{
    return {double(v), 0};
}
inline std::complex<double> wide(const std::complex<float>& v)
{
    return std::complex<double>(v);
}

// Item of type T from a complex value: the real part for real types.
template <class T> T narrow(const std::complex<double>& v);
template <> inline float narrow<float>(const std::complex<double>& v)
{
    return float(v.real());
}
template <> inline short narrow<short>(const std::complex<double>& v)
{
    return short(v.real());
}
template <> inline std::complex<float> narrow<std::complex<float>>(const std::complex<double>& v)
{
    return std::complex<float>(v);
}

template <class T> constexpr bool is_complex()
{
    return std::is_same<T, std::complex<float>>::value;
}

// One case written by the fir_blocks.py oracle: input, taps, expected
// outputs, and a tolerance from the input's and the taps' scale (one more
// unit for 16-bit outputs, which the kernel truncates).
template <class X, class Z> struct oracle_case {
    oracle_case(const std::string& tag, bool short_output)
        : x(sxtest::read_vector<X>(tag + ".x")), h(sxtest::read_vector<Z>(tag + ".h")),
          y(sxtest::read_vector<std::complex<double>>(tag + ".y"))
    {
        double xmax = 0, hsum = 0;
        for (const X& v : x)
            xmax = std::max(xmax, std::abs(wide(v)));
        for (const Z& v : h)
            hsum += std::abs(wide(v));
        tol = 4e-6 * xmax * hsum + (short_output ? 1.0 : 0.0);
    }
    std::vector<X> x;
    std::vector<Z> h;
    std::vector<std::complex<double>> y;
    double tol;
};

// out against the first out.size() expected items.
template <class Y>
void expect_near(const std::vector<Y>& out, const std::vector<std::complex<double>>& y, double tol,
                 const std::string& what)
{
    ASSERT_LE(out.size(), y.size()) << what;
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_LE(std::abs(wide(out[i]) - y[i]), tol) << what << " item " << i;
}

// A new block from make() run over the case's input under every cap: the
// outputs agree with the oracle and with each other. At most `slack` of the
// expected items may be missing at the end.
template <class Y, class X, class Z>
void check_graphs(const std::function<sx_block_sptr()>& make, const oracle_case<X, Z>& c,
                  const std::string& what, size_t slack = 0)
{
    std::vector<Y> first;
    for (int cap : graph_caps) {
        const std::string w = what + " cap " + std::to_string(cap);
        const auto out = run_graph<Y>(make(), c.x, cap);
        ASSERT_GE(out.size() + slack, c.y.size()) << w;
        expect_near(out, c.y, c.tol, w);
        if (first.empty())
            first = out;
        EXPECT_EQ(first, out) << w;
    }
}

// Joins oracle jobs into one run of fir_blocks.py.
inline void add_job(std::string& args, const std::string& job)
{
    args += (args.empty() ? "" : " + ") + job;
}

} // namespace fbtest
