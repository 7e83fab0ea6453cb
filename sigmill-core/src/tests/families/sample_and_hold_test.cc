/*
 * Tests a block that passes a data item through when its control byte is non-zero and otherwise
 * repeats the last item it passed. One test calls the block directly through the call helper. The
 * other runs it in a graph under both schedulers and compares the sink with vectors that an oracle
 * script has produced. The held value lives in the block, so each check that needs a fresh start
 * makes a new one.
 */
#include "families_support.h"

#include <sx_sample_and_hold.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using famtest::call;

TEST(SampleAndHold, HoldsAcrossCalls)
{
    auto h = sx_make_sample_and_hold_ff();
    EXPECT_EQ("sample_and_hold_ff", h->name());
    EXPECT_EQ(1, h->input_signature()->sizeof_stream_item(1));
    EXPECT_EQ((std::vector<float>{0, 2, 2, 2, 5}),
              call<float>(h, 5, 5, std::vector<float>{1, 2, 3, 4, 5},
                          std::vector<uint8_t>{0, 1, 0, 0, 7}));
    // The next call starts from the value held at the end of the last.
    EXPECT_EQ((std::vector<float>{5, 5, 9}),
              call<float>(h, 3, 3, std::vector<float>{8, 8, 9}, std::vector<uint8_t>{0, 0, 255}));

    // With no non-zero control byte yet, the output is the initial held value, zero, and not the
    // first data item.
    EXPECT_EQ(std::vector<int16_t>(3, 0),
              call<int16_t>(sx_make_sample_and_hold_ss(), 3, 3, std::vector<int16_t>{1, 2, 3},
                            std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}),
              call<int32_t>(sx_make_sample_and_hold_ii(), 3, 3, std::vector<int32_t>{1, 2, 3},
                            std::vector<uint8_t>{1, 128, 255}));
    EXPECT_EQ((std::vector<uint8_t>{0, 9}),
              call<uint8_t>(sx_make_sample_and_hold_bb(), 2, 2, std::vector<uint8_t>{4, 9},
                            std::vector<uint8_t>{0, 1}));

    // A NaN keeps its payload.
    uint32_t bits = 0x7fc12345;
    // The bytes are compared because a NaN is unequal to itself. Item 1 has control 0, so it is
    // the held copy.
    float payload;
    std::memcpy(&payload, &bits, 4);
    const std::vector<float> nan_out =
        call<float>(sx_make_sample_and_hold_ff(), 2, 2, std::vector<float>{payload, 1},
                    std::vector<uint8_t>{1, 0});
    EXPECT_EQ(0, std::memcmp(&bits, &nan_out[1], 4));
}

class SampleAndHoldGraph : public famtest::SchedulerTest {};

TEST_P(SampleAndHoldGraph, ForwardFillMatchesNumpy)
{
    famtest::run_oracle_once();
    const std::vector<float> data = sxtest::read_vector<float>("hold.data");
    const std::vector<uint8_t> ctrl = sxtest::read_vector<uint8_t>("hold.ctrl");
    const std::vector<float> want = sxtest::read_vector<float>("hold.out");
    // Block and sink both keep state, so each call cap gets a new graph.
    for (int cap : famtest::call_caps()) {
        sx_top_block_sptr tb = sx_make_top_block("hold");
        auto h = sx_make_sample_and_hold_ff();
        auto sink = sx_make_vector_sink<float>(1);
        tb->connect(sx_make_vector_source<float>(data, false, 1), 0, h, 0);
        tb->connect(sx_make_vector_source<uint8_t>(ctrl, false, 1), 0, h, 1);
        tb->connect(h, 0, sink, 0);
        tb->run(cap);
        EXPECT_EQ(want, sink->data()) << cap;
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, SampleAndHoldGraph, ::testing::Values("TPB", "STS"));
