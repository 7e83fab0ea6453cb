#pragma once
// Runs one block between a vector source and a vector sink in a top block,
// so that a test can compare its output under a scheduler and a call size
// with the output of a single direct call.

#include <sx_block.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <vector>

namespace sxtest {

// The items the block wrote, with the graph run at max_noutput_items
// (0: the default).
template <typename OUT, typename IN>
std::vector<OUT> run_in_graph(const sx_block_sptr& block, const std::vector<IN>& in,
                              int max_noutput_items)
{
    auto tb = sx_make_top_block("block_in_graph");
    auto src = sx_make_vector_source<IN>(in, false, 1);
    auto sink = sx_make_vector_sink<OUT>(1);
    tb->connect(src, 0, block, 0);
    tb->connect(block, 0, sink, 0);
    if (max_noutput_items > 0)
        tb->run(max_noutput_items);
    else
        tb->run();
    return sink->data();
}

// The call sizes every graph test runs with (0: the default).
inline std::vector<int> call_sizes()
{
    return {1, 7, 0};
}

} // namespace sxtest
