/*
 * Finds out which scheduler the process runs by making a one-item-type graph fail and reading the
 * thread name in the error report. The fixture uses that answer to skip a test whose parameter
 * names the other kind.
 */
#include "sched_test_blocks.h"

#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_message.h>
#include <sx_null_source.h>
#include <sx_top_block.h>

#include <gtest/gtest.h>

namespace sxtest {

std::string process_scheduler()
{
    sx_top_block_sptr tb = sx_make_top_block("probe");
    script_block_sptr sink = make_script("probe_sink", 1, 0);
    sink->work = throwing_work("probe");
    tb->connect(sx_make_null_source(4), 0, sink, 0);
    testing::internal::CaptureStderr();
    tb->run();
    std::string err = testing::internal::GetCapturedStderr();
    if (err.find("thread[single-threaded-scheduler]: probe\n") != std::string::npos)
        return "STS";
    if (err.find("thread[thread-per-block[") != std::string::npos)
        return "TPB";
    return "unknown: " + err;
}

void scheduler_test::SetUp()
{
    // The variable must be set before the probe: the probe's run may be the first start in the
    // process, which fixes the scheduler for good.
    d_env.set("SX_SCHEDULER", GetParam());
    std::string running = process_scheduler();
    if (running != GetParam())
        GTEST_SKIP() << "this process already runs the " << running
                     << " scheduler; run each test in a process of its own";
}

std::vector<int> live_counts()
{
    return {sx_basic_block_ncurrently_allocated(), sx_block_detail_ncurrently_allocated(),
            sx_buffer_ncurrently_allocated(), sx_buffer_reader_ncurrently_allocated(),
            sx_message_ncurrently_allocated()};
}

} // namespace sxtest
