#include "flex_support.h"

#include <pager_flex_deinterleave.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <vector>

// Idle phases give empty words; a wrong bit is corrected before the
// information bits are taken.
TEST(FlexDeinterleave, IdleBlocksAndCorrectedBitGiveEmptyWords)
{
    std::vector<unsigned char> in(512, 0);
    in[256] = 1;              // one wrong bit in word 0 of the second block
    in[256 + 8 * 30 + 2] = 1; // and one in word 2
    sx_top_block_sptr tb = sx_make_top_block("deinterleave");
    auto src = sx_make_vector_source_b(in, false, 1);
    auto di = pager_make_flex_deinterleave();
    auto sink = sx_make_vector_sink_i(1);
    tb->connect(src, 0, di, 0);
    tb->connect(di, 0, sink, 0);
    tb->run(1);
    EXPECT_EQ(std::vector<int>(16, 0x1FFFFF), sink->data());
}

TEST(FlexDeinterleave, OfferedSixteenItemsItHandlesOneBlock)
{
    std::vector<unsigned char> in(512, 0);
    sx_block_sptr di = pager_make_flex_deinterleave();
    sxtest::wired_input<unsigned char> input(di, 1, in);
    std::vector<int> out(16, 7);
    std::vector<const void*> ins{input.reader->read_pointer()};
    std::vector<void*> outs{out.data()};
    std::vector<int> nin{512};
    EXPECT_EQ(8, di->general_work(16, nin, ins, outs));
    EXPECT_EQ(256u, input.reader->items_read());
    EXPECT_EQ(std::vector<int>(8, 0x1FFFFF), std::vector<int>(out.begin(), out.begin() + 8));
    EXPECT_EQ(std::vector<int>(8, 7), std::vector<int>(out.begin() + 8, out.end()));
}
