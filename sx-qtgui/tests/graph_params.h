#pragma once
// Parameters of the display sinks' graph tests: the scheduler (fixed per
// test process, as each test runs in its own) and max_noutput_items (0 for
// the default), with readable test names.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace sxtest {

using graph_param = std::tuple<std::string, int>;

inline auto graph_params()
{
    return ::testing::Combine(::testing::Values(std::string("TPB"), std::string("STS")),
                              ::testing::Values(1, 7, 0));
}

inline std::string graph_param_name(const ::testing::TestParamInfo<graph_param>& info)
{
    const int max = std::get<1>(info.param);
    return std::get<0>(info.param) + "_max" +
           (max > 0 ? std::to_string(max) : std::string("Default"));
}

} // namespace sxtest
