// The dial-tone example program, run as its own process.

#include "audio_fixture.h"

#include <child_process.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Tonedemo, PlaysThreeFiftyAndFourFortyHertzIntoTheDefaultDevice)
{
    // The demo script gives the program a FIFO as "hw:0,0", checks two
    // seconds of its output with numpy and stops it.
    sxtest::child_result r = sxtest::run_child({SX_TONEDEMO_DEMO, SX_TONEDEMO});
    EXPECT_EQ(0, r.exit_code) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("channel 0: 350.0 Hz, amplitude 0.1000 (ok)")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("channel 1: 440.0 Hz, amplitude 0.1000 (ok)")) << r.out;
}

TEST(Tonedemo, AOneChannelDefaultDeviceRefusesTheSecondConnection)
{
    sxtest::alsa_home home("pcm.!hw { @args [ CARD DEV SUBDEV ] @args.CARD { type string } "
                           "@args.DEV { type integer } @args.SUBDEV { type integer default -1 } "
                           "type sxtest channels_max 1 }\n");
    sxtest::child_result r = sxtest::run_child({SX_TONEDEMO}, {{"HOME", home.dir()}});
    EXPECT_EQ(1, r.exit_code) << r.err;
    // The connection's refusal of a second input port, as the program's
    // last word.
    EXPECT_EQ("tonedemo: port number 1 exceeds max of 0\n", r.err);
}

} // namespace
