// The hardware-parameter dump against aplay's, and the format picker.

#include "audio_fixture.h"

#include <sxi_alsa_impl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sxtest::alsa_home;

// The dump of sxi_alsa_dump_hw_params for a device's full space.
std::string our_dump(const std::string& dev)
{
    snd_pcm_t* pcm = nullptr;
    // EXPECT and not ASSERT, because ASSERT can only return from a void function; the null check
    // below does the early exit.
    EXPECT_EQ(0, snd_pcm_open(&pcm, dev.c_str(), SND_PCM_STREAM_PLAYBACK, 0)) << dev;
    if (!pcm)
        return "";
    snd_pcm_hw_params_t* hw;
    // The space lives on this function's stack and needs no free; filling it with
    // snd_pcm_hw_params_any makes it the device's full range before the dump tests it.
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_hw_params_any(pcm, hw);
    char* text = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&text, &len);
    sxi_alsa_dump_hw_params(pcm, hw, f);
    // Closing the stream is what makes text and len final, so it must come before they are read.
    // The buffer then belongs to this function, which copies and frees it.
    fclose(f);
    std::string out(text, len);
    free(text);
    snd_pcm_close(pcm);
    return out;
}

// What aplay reports of the same space: access and format names, and the
// channel and rate ranges.
struct space {
    std::set<std::string> access, formats;
    unsigned chan_min = 0, chan_max = 0, rate_min = 0, rate_max = 0;
};

// Takes both forms of a range: "[20 24]" turns into " 20 24 " and gives 20 and 24, while a lone
// "48000" has no second number and gives 48000 for both ends.
void parse_range(const std::string& text, unsigned* lo, unsigned* hi)
{
    std::string t;
    for (char c : text)
        t += (c == '[' || c == ']' || c == '(' || c == ')') ? ' ' : c;
    std::istringstream in(t);
    in >> *lo;
    if (!(in >> *hi))
        *hi = *lo;
}

// Plays 480 frames of zeros so that aplay ends by itself, and collects its report from a file that
// takes both output streams. The args must name a configuration inside the device's space, or
// aplay exits with an error and the check on its status fails.
space aplay_space(const alsa_home& home, const std::string& dev, const std::string& args)
{
    const std::string out = home.path("aplay.txt");
    std::string cmd = "aplay -D " + dev + " --dump-hw-params -t raw " + args +
                      " -s 480 /dev/zero > '" + out + "' 2>&1";
    EXPECT_EQ(0, std::system(cmd.c_str())) << cmd;
    std::ifstream in(out);
    space s;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, w;
        words >> key;
        // Lines with other keys are passed over, and a field whose line never comes keeps its
        // initial value. The offsets 9 and 5 used for the ranges are the lengths of "CHANNELS:"
        // and "RATE:".
        if (key == "ACCESS:")
            while (words >> w)
                s.access.insert(w);
        else if (key == "FORMAT:")
            while (words >> w)
                s.formats.insert(w);
        else if (key == "CHANNELS:")
            parse_range(line.substr(9), &s.chan_min, &s.chan_max);
        else if (key == "RATE:")
            parse_range(line.substr(5), &s.rate_min, &s.rate_max);
    }
    return s;
}

// Reads our own dump back into the same structure, so that the two reports can be compared field
// by field. It depends on the layout of the dump: headings start at the margin and entries are
// indented by four spaces.
space our_space(const std::string& dump)
{
    space s;
    std::istringstream in(dump);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.rfind("    ", 0) != 0) {
            section = line;
            continue;
        }
        std::istringstream words(line);
        std::string a, b, c;
        // Three words are enough: "min rate: 48000 (dir = 0)" gives min, rate: and 48000. A
        // per-count line such as "2 channels YES" has no colon after its second word and matches
        // no branch.
        words >> a >> b >> c;
        if (section == "Access types:" && b == "YES")
            s.access.insert(a);
        else if (section == "Formats:" && b == "YES")
            s.formats.insert(a);
        else if (a == "min" && b == "channels:")
            s.chan_min = unsigned(std::stoul(c));
        else if (a == "max" && b == "channels:")
            s.chan_max = unsigned(std::stoul(c));
        else if (a == "min" && b == "rate:")
            s.rate_min = unsigned(std::stoul(c));
        else if (a == "max" && b == "rate:")
            s.rate_max = unsigned(std::stoul(c));
    }
    return s;
}

// The formats that the dump lists: S8 to GSM and SPECIAL to U18_3BE.
std::set<std::string> dumpable(const std::set<std::string>& names)
{
    std::set<std::string> out;
    // The range check comes before the name lookup, so the values 25 to 30 are never turned into
    // strings.
    for (int f = 0; f <= 43; f++)
        if ((f <= 24 || f >= 31) && names.count(snd_pcm_format_name(snd_pcm_format_t(f))))
            out.insert(snd_pcm_format_name(snd_pcm_format_t(f)));
    return out;
}

// The s16wide device has a channel maximum above the dump's limit of 16 and many has a minimum
// above it, so the two cover a shortened and an empty per-count list.
const char* devices = R"(
pcm.s16wide { type sxtest formats "s16" channels_min 2 channels_max 32 rate 48000 }
pcm.many { type sxtest channels_min 20 channels_max 24 }
pcm.mmap { type sxtest mmap_only 1 channels_max 1 }
)";

TEST(AlsaHelpers, DumpAgreesWithAplay)
{
    alsa_home home(devices);
    struct dump_case {
        const char* dev;
        const char* aplay_args;
    };
    // The arguments follow each device's limits: 20 channels for many, whose minimum that is, and
    // -M for memory-mapped access on mmap.
    const dump_case cases[] = {{"sxnull", "-f S16_LE -c 2 -r 48000"},
                               {"s16wide", "-f S16_LE -c 2 -r 48000"},
                               {"many", "-f S16_LE -c 20 -r 48000"},
                               {"mmap", "-M -f S16_LE -c 1 -r 48000"}};
    for (const dump_case& c : cases) {
        space want = aplay_space(home, c.dev, c.aplay_args);
        space got = our_space(our_dump(c.dev));
        EXPECT_EQ(want.access, got.access) << c.dev;
        // Only aplay's set is filtered. A format in our dump that aplay does not report therefore
        // still fails the comparison.
        EXPECT_EQ(dumpable(want.formats), got.formats) << c.dev;
        EXPECT_EQ(want.chan_min, got.chan_min) << c.dev;
        EXPECT_EQ(want.chan_max, got.chan_max) << c.dev;
        EXPECT_EQ(want.rate_min, got.rate_min) << c.dev;
        EXPECT_EQ(want.rate_max, got.rate_max) << c.dev;
    }
}

TEST(AlsaHelpers, DumpListsChannelCountsUpToSixteen)
{
    alsa_home home(devices);
    const std::string wide = our_dump("s16wide");
    EXPECT_EQ("PCM name: s16wide\n", wide.substr(0, wide.find('\n') + 1));
    EXPECT_NE(std::string::npos, wide.find("    max channels: 32\n"));
    EXPECT_NE(std::string::npos, wide.find("    2 channels\tYES\n"));
    EXPECT_NE(std::string::npos, wide.find("    16 channels\tYES\n"));
    // These two absences pin both ends of the list: it stops at 16 although the device goes to 32,
    // and it starts at the device's minimum of 2.
    EXPECT_EQ(std::string::npos, wide.find("    17 channels"));
    EXPECT_EQ(std::string::npos, wide.find("    1 channels"));
    // Four spaces of indent and a field six wide put five spaces before a five-digit rate.
    EXPECT_NE(std::string::npos, wide.find("     48000  YES\n"));
    EXPECT_NE(std::string::npos, wide.find("     44100  NO\n"));
    EXPECT_NE(std::string::npos, wide.find("    RW_INTERLEAVED       YES\n"));
    EXPECT_NE(std::string::npos, wide.find("    MMAP_NONINTERLEAVED  NO\n"));
    // A minimum above 16: no per-count line at all.
    const std::string many = our_dump("many");
    EXPECT_NE(std::string::npos, many.find("    min channels: 20\n"));
    // Only the per-count lines have a tab after "channels", so the heading and the min and max
    // lines cannot match.
    EXPECT_EQ(std::string::npos, many.find(" channels\t"));
}

TEST(AlsaHelpers, PickerTakesTheFirstAcceptedFormat)
{
    alsa_home home(devices + std::string("pcm.u8 { type sxtest formats \"u8\" }\n"));
    struct pick_case {
        const char* dev;
        bool verbose;
        bool ok;
        snd_pcm_format_t format;
        const char* out;
        const char* err;
    };
    const pick_case cases[] = {
        {"s16wide", true, true, SND_PCM_FORMAT_S16_LE, "tag[s16wide]: using S16_LE\n", ""},
        {"s16wide", false, true, SND_PCM_FORMAT_S16_LE, "", ""},
        {"sxnull", true, true, SND_PCM_FORMAT_S32_LE, "tag[sxnull]: using S32_LE\n", ""},
        {"u8", true, false, SND_PCM_FORMAT_UNKNOWN, "",
         "tag[u8]: failed to find acceptable format"},
    };
    for (const pick_case& c : cases) {
        snd_pcm_t* pcm = nullptr;
        ASSERT_EQ(0, snd_pcm_open(&pcm, c.dev, SND_PCM_STREAM_PLAYBACK, 0));
        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        snd_pcm_hw_params_any(pcm, hw);
        // S32 comes first, so sxnull, which takes both, yields S32_LE; s16wide refuses it and
        // falls through to S16_LE, and u8 takes neither.
        snd_pcm_format_t formats[] = {SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE};
        snd_pcm_format_t chosen = SND_PCM_FORMAT_UNKNOWN;
        bool ok = false;
        testing::internal::CaptureStdout();
        std::string err = sxtest::stderr_of([&] {
            ok = sxi_alsa_pick_acceptable_format(pcm, hw, formats, 2, &chosen, "tag", c.verbose);
        });
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.ok, ok) << c.dev;
        EXPECT_EQ(c.format, chosen) << c.dev;
        EXPECT_EQ(c.out, out) << c.dev;
        EXPECT_EQ(c.err, err) << c.dev;
        if (ok) {
            // Reads the format back from the space itself, which shows that the picker set it
            // there and did not merely report it.
            snd_pcm_format_t set = SND_PCM_FORMAT_UNKNOWN;
            snd_pcm_hw_params_get_format(hw, &set);
            EXPECT_EQ(c.format, set) << c.dev;
        }
        // An empty list accepts nothing.
        chosen = SND_PCM_FORMAT_UNKNOWN;
        err = sxtest::stderr_of([&] {
            ok = sxi_alsa_pick_acceptable_format(pcm, hw, formats, 0, &chosen, "tag", false);
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(std::string("tag[") + c.dev + "]: failed to find acceptable format", err);
        snd_pcm_close(pcm);
    }
}

} // namespace
