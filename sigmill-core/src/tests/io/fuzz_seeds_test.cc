// The seeds of the libFuzzer targets, replayed through the same code.

#include "io_test_support.h"

#include <sx_circular_file.h>
#include <sxi_wavfile.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

std::string seeds(const std::string& target)
{
    return std::string(SX_SOURCE_DIR) + "/sigmill-core/fuzz/seeds/" + target;
}

} // namespace

TEST(FuzzSeeds, WavHeaderSeedsParseAsSoxMadeThem)
{
    // Plain PCM of 8 or 16 bits is taken; the extensible, 24-bit and float
    // formats are refused.
    const std::map<std::string, bool> accepted{
        {"u8_mono.wav", true},    {"s16_stereo.wav", true}, {"s16_three.wav", true},
        {"ext_three.wav", false}, {"s24.wav", false},       {"f32.wav", false},
    };
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds("wavheader"))) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::vector<char> bytes = sxtest::read_file(entry.path().string());
        // The stream reads straight out of bytes, so the vector has to outlive fp.
        FILE* fp = fmemopen(bytes.data(), bytes.size(), "rb");
        ASSERT_TRUE(fp);
        unsigned rate = 0, frames = 0;
        int chans = 0, width = 0, start = 0;
        bool ok = sxi_wavheader_parse(fp, rate, chans, width, start, frames);
        // The samples themselves are thrown away. The loop drives the sample reader over as many
        // frames * chans samples as the accepted header declares, continuing from where the header
        // parser left the stream.
        if (ok)
            for (unsigned i = 0; i < frames * unsigned(chans); i++)
                sxi_wav_read_sample(fp, width);
        fclose(fp);
        // This check comes before at(), which would throw for an unknown name, and after fclose(),
        // because a failed ASSERT leaves the test at once.
        ASSERT_TRUE(accepted.count(name)) << "a seed without an expectation";
        EXPECT_EQ(accepted.at(name), ok);
        n++;
    }
    // Every file name was found in the map and names in one directory differ, so equal counts mean
    // that no expected seed is missing.
    EXPECT_EQ(accepted.size(), n);
}

TEST(FuzzSeeds, CircularFileSeedsReadWholeRings)
{
    const std::map<std::string, int> ring{{"ring100", 100}, {"ring300", 300}};
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds("circular_file"))) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ASSERT_TRUE(ring.count(name));
        sx_circular_file r(entry.path().c_str(), false, 0);
        // The buffer is larger than either ring, so one read must stop at the ring's own length,
        // 100 or 300, and the next must find nothing left.
        std::vector<char> buf(1000);
        EXPECT_EQ(ring.at(name), r.read(buf.data(), 1000));
        EXPECT_EQ(0, r.read(buf.data(), 1000));
        n++;
    }
    EXPECT_EQ(ring.size(), n);
}
