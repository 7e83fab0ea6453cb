#pragma once
// Graph tests of the UHD blocks run under each scheduler (chosen per
// process, so each case runs in a process of its own under ctest) and with
// max_noutput_items 1, 7 and the default.

#include <gtest/gtest.h>

#include <sx_top_block.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace sxtest {

struct graph_case {
    const char* scheduler;
    int max_noutput_items; // 0: the default
};

inline void PrintTo(const graph_case& c, std::ostream* os)
{
    *os << c.scheduler << " " << c.max_noutput_items;
}

inline std::vector<graph_case> graph_cases()
{
    std::vector<graph_case> v;
    for (const char* s : {"TPB", "STS"})
        for (int n : {1, 7, 0})
            v.push_back({s, n});
    return v;
}

inline std::string graph_case_name(const ::testing::TestParamInfo<graph_case>& info)
{
    return std::string(info.param.scheduler) + "_" +
           (info.param.max_noutput_items ? std::to_string(info.param.max_noutput_items)
                                         : std::string("default"));
}

class uhd_graph_test : public ::testing::TestWithParam<graph_case> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam().scheduler, 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
    void run(const sx_top_block_sptr& tb)
    {
        if (GetParam().max_noutput_items > 0)
            tb->run(GetParam().max_noutput_items);
        else
            tb->run();
    }
};

} // namespace sxtest
