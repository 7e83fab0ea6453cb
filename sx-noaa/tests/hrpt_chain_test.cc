#include "hrpt_support.h"

#include <noaa_hrpt_decoder.h>
#include <noaa_hrpt_deframer.h>
#include <noaa_hrpt_pll_cf.h>
#include <sx_keep_one_in_n.h>
#include <sx_scalar_converter.h>
#include <sx_threshold_ff.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class HrptChain : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

const int sps = 2; // samples per half bit

std::string receive(const std::vector<sx_complex>& iq, int max_noutput)
{
    testing::internal::CaptureStderr();
    {
        sx_top_block_sptr tb = sx_make_top_block("hrpt");
        auto src = sx_make_vector_source_c(iq, false, 1);
        auto pll = noaa_make_hrpt_pll_cf(0.02f, 0.0001f, 0.05f);
        // One decision per half bit: the last sample of each half, sliced at 0.
        auto keep = sx_make_keep_one_in_n(sizeof(float), sps);
        auto slicer = sx_make_threshold_ff(0.0f, 0.0f, 0.0f);
        auto bits = sx_make_float_to_uchar();
        auto deframer = noaa_make_hrpt_deframer();
        auto decoder = noaa_make_hrpt_decoder(true, false);
        tb->connect(src, 0, pll, 0);
        tb->connect(pll, 0, keep, 0);
        tb->connect(keep, 0, slicer, 0);
        tb->connect(slicer, 0, bits, 0);
        tb->connect(bits, 0, deframer, 0);
        tb->connect(deframer, 0, decoder, 0);
        tb->run(max_noutput);
    }
    return testing::internal::GetCapturedStderr();
}

} // namespace

// Two frames phase-modulated on a carrier 0.003 rad per sample off, with
// noise, through the carrier loop, half-bit sampling and slicing, deframer
// and decoder: both frames are reported, whatever the call sizes.
TEST_P(HrptChain, ReportsEveryFrameOfAModulatedCarrier)
{
    const std::string name = std::string("chain_") + GetParam();
    hrpttest::generate(name, 2, "sps=" + std::to_string(sps) + " offset=0.003 noise=0.1 lead=2000");
    std::vector<sx_complex> iq = sxtest::read_vector<sx_complex>(name + ".iq");
    const std::string want = hrpttest::lines(2) + hrpttest::totals(2, 0);
    for (int m : {1, 7, 100000})
        EXPECT_EQ(want, receive(iq, m)) << m;
}

INSTANTIATE_TEST_SUITE_P(Schedulers, HrptChain, ::testing::Values("TPB", "STS"));
