#pragma once
// Test buffers for converter blocks: aligned to 64 bytes, or shifted by one
// element so that no stream position lies on an alignment boundary.

#include <sx_sync_block.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace sxtest {

template <typename T> class shifted_buffer {
  public:
    shifted_buffer(size_t n, bool shifted) : d_raw((n + 1) * sizeof(T) + 64)
    {
        uintptr_t a = reinterpret_cast<uintptr_t>(d_raw.data());
        a = (a + 63) & ~uintptr_t(63);
        d_data = reinterpret_cast<T*>(a) + (shifted ? 1 : 0);
        d_size = n;
    }
    T* data() { return d_data; }
    std::vector<T> vec() const { return std::vector<T>(d_data, d_data + d_size); }

  private:
    std::vector<unsigned char> d_raw;
    T* d_data;
    size_t d_size;
};

// Runs one work call of a one-input, one-output block with the flat input
// data (nout output scalars) and returns the output; unaligned shifts both
// buffers and raises the block's unaligned flag as the executor would.
template <typename OUT, typename IN>
std::vector<OUT> run_block(sx_sync_block& block, const std::vector<IN>& in, size_t nout,
                           int noutput_items, bool unaligned)
{
    shifted_buffer<IN> ib(in.size(), unaligned);
    if (!in.empty())
        std::memcpy(ib.data(), in.data(), in.size() * sizeof(IN));
    shifted_buffer<OUT> ob(nout, unaligned);
    block.set_is_unaligned(unaligned);
    std::vector<const void*> ins{ib.data()};
    std::vector<void*> outs{ob.data()};
    EXPECT_EQ(block.work(noutput_items, ins, outs), noutput_items);
    block.set_is_unaligned(false);
    return ob.vec();
}

} // namespace sxtest
