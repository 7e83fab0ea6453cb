#include "flex_support.h"

#include <pager_flex_deinterleave.h>
#include <pager_flex_parse.h>
#include <pager_flex_sync.h>
#include <pager_slicer_fb.h>
#include <sx_msg_queue.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Pages of the decoding chain: slicer, synchroniser and per phase
// de-interleaver and parser, each parser with its own queue.
std::vector<flextest::page> decode(const std::vector<float>& samples, int max_noutput)
{
    sx_top_block_sptr tb = sx_make_top_block("flex_chain");
    auto src = sx_make_vector_source_f(samples, false, 1);
    auto slicer = pager_make_slicer_fb(1e-5f);
    auto sync = pager_make_flex_sync();
    tb->connect(src, 0, slicer, 0);
    tb->connect(slicer, 0, sync, 0);
    std::vector<sx_msg_queue_sptr> queues;
    for (int p = 0; p < 4; p++) {
        queues.push_back(sx_make_msg_queue());
        auto di = pager_make_flex_deinterleave();
        tb->connect(sync, p, di, 0);
        tb->connect(di, 0, pager_make_flex_parse(queues[p], 931000000.0f), 0);
    }
    tb->run(max_noutput);
    std::vector<flextest::page> pages;
    for (int p = 0; p < 4; p++) {
        while (sx_message_sptr m = queues[p]->delete_head_nowait()) {
            std::string t = m->to_string();
            std::vector<std::string> f;
            size_t at = 0, next;
            while ((next = t.find('\x80', at)) != std::string::npos) {
                f.push_back(t.substr(at, next - at));
                at = next + 1;
            }
            f.push_back(t.substr(at));
            EXPECT_EQ(4u, f.size()) << t;
            EXPECT_EQ("931.000", f[0]);
            EXPECT_EQ(10u, f[1].size());
            pages.push_back({-1, "ABCD"[p], std::stoll(f[1]), f[2], f[3]});
        }
    }
    return pages;
}

// Per phase, in order; the decoder does not report the mode.
std::vector<flextest::page> without_mode(std::vector<flextest::page> pages)
{
    for (auto& p : pages)
        p.mode = -1;
    std::stable_sort(
        pages.begin(), pages.end(),
        [](const flextest::page& a, const flextest::page& b) { return a.phase < b.phase; });
    return pages;
}

class FlexChain : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

std::vector<std::string> fields(const std::string& line, char sep)
{
    std::vector<std::string> f;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, sep))
        f.push_back(field);
    if (f.empty())
        f.push_back("");
    return f;
}

// The text after the n-th '|' of the line.
std::string rest(const std::string& line, int n)
{
    size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; i++)
        at = line.find('|', at) == std::string::npos ? std::string::npos : line.find('|', at) + 1;
    return at == std::string::npos ? "" : line.substr(at);
}

std::string run_program(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

} // namespace

// Frames of all four modes, with short and long addresses and alphanumeric,
// numeric and tone pages on every phase the mode carries.
TEST_P(FlexChain, DecodesEveryPageOfEveryModeWhateverTheCallSizes)
{
    // One file set per test process: the schedulers' tests may run at once.
    const std::string name = std::string("chain_all_") + GetParam();
    flextest::generate(name, "scenario=all");
    std::vector<float> samples = sxtest::read_vector<float>(name + ".f32");
    std::vector<flextest::page> want = without_mode(flextest::read_pages(name));
    ASSERT_EQ(5u * (1 + 2 + 4 + 4), want.size());
    for (int max_noutput : {1, 7, 100000}) {
        SCOPED_TRACE(max_noutput);
        EXPECT_EQ(want, decode(samples, max_noutput));
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, FlexChain, ::testing::Values("TPB", "STS"));

// The transmitter's frames of modes 0, 1 and 3 resampled by sox to 22050 Hz
// and decoded by multimon-ng give the pages the transmitter meant. Its FLEX
// decoder reads every address word as a short address, so the long-address
// pages are compared through its FLEX_NEXT decoder; neither prints long
// numeric pages, which the chain test checks against the transmitter.
TEST(FlexMultimon, DecodesTheTransmitterFramesAlike)
{
    if (!flextest::have_program("sox"))
        FAIL() << "sox not found: install the Debian package sox";
    if (!flextest::have_program("multimon-ng"))
        FAIL() << "multimon-ng not found: install the Debian package multimon-ng";
    flextest::generate("multimon", "scenario=multimon");
    std::string wav = flextest::data_file("multimon.wav");
    std::string raw = flextest::data_file("multimon.raw");
    ASSERT_EQ(
        0,
        system(("sox '" + wav + "' -r 22050 -t raw -e signed -b 16 -c 1 '" + raw + "'").c_str()));
    std::string out =
        run_program("multimon-ng -q -c -a FLEX -a FLEX_NEXT -t raw '" + raw + "' 2>/dev/null");
    std::remove(raw.c_str());

    auto mode_of = [](const std::string& label) {
        return label == "1600/2" ? 0 : label == "1600/4" ? 1 : label == "3200/4" ? 3 : -1;
    };
    std::vector<flextest::page> got;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f = fields(line, '|');
        if (f[0] == "FLEX" && f.size() >= 7) {
            // FLEX|time|1600/2/K/A|freq|capcode|ALN|text
            got.push_back({mode_of(f[2].substr(0, f[2].rfind('/', f[2].size() - 3))), f[2].back(),
                           std::stoll(f[4]), f[5], rest(line, 6)});
        } else if (f[0] == "FLEX_NEXT" && f.size() >= 9 && f[4] == "LS" && f[6] == "ALN") {
            // FLEX_NEXT|1600/2|freq.A|capcode|LS|5|ALN|flags|text
            got.push_back({mode_of(f[1]), f[2].back(), std::stoll(f[3]), f[6], rest(line, 8)});
        } else if (line.compare(0, 6, "FLEX: ") == 0) {
            // FLEX: date time 1600/2/A freq [capcode] NUM text
            std::istringstream ls(line);
            std::string tag, date, time, label, freq, cap, type, text;
            ls >> tag >> date >> time >> label >> freq >> cap >> type;
            std::getline(ls, text);
            if (!text.empty() && text[0] == ' ')
                text.erase(0, 1);
            got.push_back({mode_of(label.substr(0, label.size() - 2)), label.back(),
                           std::stoll(cap.substr(1, cap.size() - 2)), type, text});
        }
    }
    std::set<flextest::page> seen(got.begin(), got.end());
    int compared = 0;
    for (const flextest::page& p : flextest::read_pages("multimon")) {
        bool long_addr = p.capcode > 0x1F1000;
        if (long_addr && p.type != "ALN")
            continue;
        EXPECT_EQ(1u, seen.count(p)) << "multimon-ng did not report " << p << "\n" << out;
        compared++;
    }
    EXPECT_EQ(4 * (1 + 2 + 4), compared);
}
