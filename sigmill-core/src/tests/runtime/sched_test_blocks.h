#pragma once
// Test helpers for the schedulers: a stream block whose behaviour each test
// scripts, and a probe of the scheduler kind the process runs.

#include "child_process.h"

#include <sx_block.h>
#include <sx_block_detail.h>

#include <gtest/gtest.h>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sxtest {

// A stream block of 4-byte items with fixed numbers of inputs and outputs.
// Every forecast and work call is recorded (read the records only while no
// scheduler runs the block); the work, the forecast and the start and stop
// hooks can be replaced. By default the work consumes and produces
// min(noutput_items, smallest readable input) items (noutput_items for a
// source) and writes nothing.
class script_block : public sx_block {
  public:
    typedef std::function<int(script_block&, int, std::vector<int>&, std::vector<const void*>&,
                              std::vector<void*>&)>
        work_fn;

    script_block(const std::string& name, int ninputs, int noutputs)
        : sx_block(name, sx_make_io_signature(ninputs, ninputs, 4),
                   sx_make_io_signature(noutputs, noutputs, 4))
    {
    }

    work_fn work;
    std::function<void(int, std::vector<int>&)> forecast_fn;
    std::function<void()> on_start;
    std::function<void()> on_stop;

    std::vector<int> forecast_calls;
    std::vector<int> work_calls;
    std::atomic<int> nstarts{0};
    std::atomic<int> nstops{0};

    void make_fixed_rate() { set_fixed_rate(true); }

    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override
    {
        forecast_calls.push_back(noutput_items);
        if (forecast_fn)
            forecast_fn(noutput_items, ninput_items_required);
        else
            sx_block::forecast(noutput_items, ninput_items_required);
    }

    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override
    {
        work_calls.push_back(noutput_items);
        if (work)
            return work(*this, noutput_items, ninput_items, input_items, output_items);
        int n = noutput_items;
        for (int avail : ninput_items)
            n = std::min(n, avail);
        consume_each(n);
        return n;
    }

    bool start() override
    {
        nstarts++;
        if (on_start)
            on_start();
        return true;
    }

    bool stop() override
    {
        nstops++;
        if (on_stop)
            on_stop();
        return true;
    }

    int fixed_rate_ninput_to_noutput(int ninput) override
    {
        return std::max(0, ninput - static_cast<int>(history()) + 1);
    }

    int fixed_rate_noutput_to_ninput(int noutput) override
    {
        return noutput + static_cast<int>(history()) - 1;
    }
};

typedef std::shared_ptr<script_block> script_block_sptr;

inline script_block_sptr make_script(const std::string& name, int ninputs, int noutputs)
{
    return std::make_shared<script_block>(name, ninputs, noutputs);
}

// The work of a block that raises std::runtime_error with the given text.
inline script_block::work_fn throwing_work(const std::string& text)
{
    return [text](script_block&, int, std::vector<int>&, std::vector<const void*>&,
                  std::vector<void*>&) -> int { throw std::runtime_error(text); };
}

// The work of a block that sleeps until its thread is interrupted (a
// condition wait that nothing signals is an interruption point).
inline script_block::work_fn sleeping_work()
{
    return [](script_block&, int, std::vector<int>&, std::vector<const void*>&,
              std::vector<void*>&) -> int {
        boost::mutex m;
        boost::condition_variable never;
        boost::unique_lock<boost::mutex> guard(m);
        for (;;)
            never.wait(guard);
    };
}

// Polls until pred() holds; false if it still fails after 20 s (a hung
// graph), so that a fault fails the test instead of hanging it.
template <typename P> bool eventually(P pred)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// "TPB" or "STS": the scheduler kind that top blocks of this process make
// (the first start of the process chooses it), found by running a small
// graph whose block raises and reading the thread name in its report.
std::string process_scheduler();

// The five live-object counts of the runtime: blocks, block details,
// buffers, readers, messages.
std::vector<int> live_counts();

// Fixture of graph tests run once per scheduler kind (the parameter, "TPB"
// or "STS"). SX_SCHEDULER is set for the test and put back after it. The
// kind is chosen once per process, so each test must run in a process of
// its own (as ctest runs them); a test that finds its process already
// running the other kind is skipped.
class scheduler_test : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override;
    bool sts() const { return GetParam() == "STS"; }

  private:
    scoped_env d_env;
};

} // namespace sxtest

#define SX_EACH_SCHEDULER(suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Schedulers, suite, ::testing::Values(std::string("TPB"), std::string("STS")),              \
        [](const ::testing::TestParamInfo<std::string>& info) { return info.param; })
