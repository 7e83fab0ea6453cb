#pragma once
// Calls a sync block's work once on a whole vector of records.

#include <gtest/gtest.h>

#include <vector>

namespace atsctest {

template <typename Block, typename In, typename Out>
void run_work(Block& b, const std::vector<In>& in, std::vector<Out>& out)
{
    out.resize(in.size());
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    ASSERT_EQ(b.work(static_cast<int>(in.size()), ins, outs), static_cast<int>(in.size()));
}

} // namespace atsctest
