#include <atsc_equalizer.h>
#include <atsc_field_sync_mux.h>
#include <atsci_equalizer.h>
#include <data_level_slice.h>
#include <partial_sum_dot.h>

#include "scratch_cwd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SEG = 832;
constexpr int FIELD = 313 * SEG;

using atsctest::in_scratch_dir;

struct signal {
    std::vector<float> x;
    std::vector<atsc::syminfo> tags;
};

// `fields` fields of levels (the field sync, then 312 random data
// segments), starting `lead` symbols into a segment before the first.
signal fields(int count, int lead, std::mt19937& rng)
{
    signal s;
    auto push = [&s](float v, int sym, int seg, int field) {
        atsc::syminfo t{};
        t.symbol_index = static_cast<unsigned>(sym);
        t.segment_index = static_cast<unsigned>(seg);
        t.field_index = static_cast<unsigned>(field);
        t.locked = 1;
        s.x.push_back(v);
        s.tags.push_back(t);
    };
    for (int i = SEG - lead; i < SEG; i++)
        push(static_cast<float>(2 * static_cast<int>(rng() % 8) - 7), i, 311, 1);
    const unsigned char saved[12] = {};
    for (int f = 0; f < count; f++) {
        unsigned char fs[SEG];
        init_field_sync_common(fs, f % 2, saved);
        for (int i = 0; i < SEG; i++)
            push(static_cast<float>(2 * fs[i] - 7), i, 511, f % 2);
        for (int seg = 0; seg < 312; seg++)
            for (int i = 0; i < SEG; i++) {
                const float v = i < 4 ? (i == 0 || i == 3 ? 5.0f : -5.0f)
                                      : static_cast<float>(2 * static_cast<int>(rng() % 8) - 7);
                push(v, i, seg, f % 2);
            }
    }
    return s;
}

// Runs an equaliser over the signal in calls of the given sizes (cycled),
// with the tags of the symbols the outputs belong to.
std::vector<float> equalize(atsci_equalizer& eq, const std::vector<float>& x,
                            const std::vector<atsc::syminfo>& tags, std::vector<int> sizes)
{
    const int D = eq.ntaps() - eq.npretaps() - 1;
    const int n = static_cast<int>(x.size()) - eq.ntaps();
    std::vector<float> out(n);
    int done = 0, c = 0;
    while (done < n) {
        const int k = std::min(sizes[c++ % sizes.size()], n - done);
        eq.filter(&x[done], &tags[done + D], &out[done], k);
        done += k;
    }
    return out;
}

float sliced(float y)
{
    float v = std::round((y + 7.0f) / 2.0f);
    v = std::max(0.0f, std::min(7.0f, v));
    return 2 * v - 7;
}

// Checks an equaliser's output over three fields (output j belongs to
// symbol j + D): its training error falls from field sync to field sync,
// and slicing it from output `first` on makes fewer than half the errors
// of slicing the channel output y.
void expect_trains(const std::vector<float>& out, const std::vector<float>& x,
                   const std::vector<float>& y, int lead, int D, int first)
{
    std::vector<double> err;
    for (int f = 0; f < 3; f++) {
        double e = 0;
        for (int k = 0; k < 704; k++) {
            const int j = lead + f * FIELD + k - D;
            e += std::pow(out[j] - x[j + D], 2);
        }
        err.push_back(e);
    }
    EXPECT_LT(err[1], err[0]);
    EXPECT_LT(err[2], err[1]);
    int eq_errors = 0, raw_errors = 0;
    for (int j = first; j < static_cast<int>(out.size()); j++) {
        eq_errors += sliced(out[j]) != x[j + D];
        raw_errors += sliced(y[j + D]) != x[j + D];
    }
    EXPECT_LT(eq_errors, raw_errors / 2);
}

} // namespace

TEST(EqualizerNop, IsTheIdentity)
{
    std::mt19937 rng(1);
    auto s = fields(2, 100, rng);
    std::unique_ptr<atsci_equalizer> eq(create_atsci_equalizer_nop());
    EXPECT_EQ(eq->ntaps(), 1);
    EXPECT_EQ(eq->npretaps(), 0);
    auto out = equalize(*eq, s.x, s.tags, {1000, 3, 829});
    for (size_t j = 0; j < out.size(); j++)
        ASSERT_EQ(out[j], s.x[j]) << j;
}

TEST(EqualizerLms, SplitCallsChangeNothingAndEachFieldSyncWritesOneLine)
{
    std::mt19937 rng(2);
    auto s = fields(2, 100, rng); // the first tag output is that of symbol 51
    std::vector<float> whole, split;
    {
        in_scratch_dir dir("eq-whole");
        std::unique_ptr<atsci_equalizer> eq(create_atsci_equalizer_lms());
        EXPECT_EQ(eq->ntaps(), 256);
        EXPECT_EQ(eq->npretaps(), 204);
        whole = equalize(*eq, s.x, s.tags, {1 << 30});
        eq.reset();
        std::ifstream taps(dir.file("taps.txt"));
        std::string line;
        int lines = 0;
        while (std::getline(taps, line)) {
            std::istringstream in(line);
            int n = 0;
            for (double v; in >> v;)
                n++;
            EXPECT_EQ(n, 256);
            lines++;
        }
        EXPECT_EQ(lines, 2);
    }
    {
        // Calls ending inside field syncs, segment syncs and data.
        in_scratch_dir dir("eq-split");
        std::unique_ptr<atsci_equalizer> eq(create_atsci_equalizer_lms());
        split = equalize(*eq, s.x, s.tags, {500, 2, 1, 831, 7, 3000, 1});
    }
    EXPECT_EQ(whole, split);
}

// Two paths: the symbol and an echo 0.3 of it three symbols later.
TEST(EqualizerLms, TrainsAwayATwoPathChannel)
{
    in_scratch_dir dir("eq-echo");
    std::mt19937 rng(3);
    const int lead = 100; // the first tag output is that of symbol 51
    auto s = fields(3, lead, rng);
    std::vector<float> y(s.x.size());
    for (size_t n = 0; n < y.size(); n++)
        y[n] = s.x[n] + (n >= 3 ? 0.3f * s.x[n - 3] : 0.0f);
    std::unique_ptr<atsci_equalizer> eq(create_atsci_equalizer_lms());
    auto out = equalize(*eq, y, s.tags, {1 << 30});
    const int D = 51;
    expect_trains(out, s.x, y, lead, D, lead + 2 * FIELD + SEG);
}

TEST(EqualizerLms, AMissingFieldSyncIsReportedOnceAndDropsTheLock)
{
    in_scratch_dir dir("eq-missing");
    std::mt19937 rng(4);
    auto s = fields(3, 100, rng);
    // The second field sync loses its mark.
    for (int i = 0; i < SEG; i++)
        s.tags[100 + FIELD + i].segment_index = 7;
    std::unique_ptr<atsci_equalizer> eq(create_atsci_equalizer_nop());
    testing::internal::CaptureStderr();
    auto out = equalize(*eq, s.x, s.tags, {5000});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "!!! atsci_equalizer: expected field sync, didn't find one\n");
    EXPECT_EQ(out[FIELD + 10], s.x[FIELD + 10]);
}

TEST(EqualizerBlock, TagsAreThoseOfInput51Later)
{
    in_scratch_dir dir("eq-block");
    auto b = atsc_make_equalizer();
    EXPECT_EQ(b->name(), "atsc_equalizer");
    std::vector<int> need(2);
    b->forecast(100, need);
    EXPECT_EQ(need[0], 356);
    std::vector<float> x(2000, 1.0f);
    std::vector<atsc::syminfo> tags(2000);
    for (int i = 0; i < 2000; i++)
        tags[i].symbol_index = static_cast<unsigned>(i % 832);
    std::vector<float> y(1000);
    std::vector<atsc::syminfo> t(1000);
    std::vector<const void*> ins{x.data(), tags.data()};
    std::vector<void*> outs{y.data(), t.data()};
    EXPECT_EQ(b->work(1000, ins, outs), 1000);
    for (int j = 0; j < 1000; j++)
        ASSERT_EQ(t[j].symbol_index, tags[j + 51].symbol_index);
    EXPECT_EQ(y[0], 0.0f); // untrained taps are zero
}

// Equalisers built on many threads at once train on the same sequences.
TEST(EqualizerLms, BuiltOnManyThreadsTheyAgree)
{
    in_scratch_dir dir("eq-threads");
    std::mt19937 rng(5);
    auto s = fields(1, 100, rng);
    s.x.resize(SEG * 3);
    s.tags.resize(SEG * 3);
    std::vector<std::vector<float>> outs(6);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; t++)
        threads.emplace_back([&s, &outs, t] {
            std::unique_ptr<atsci_equalizer> eq(t % 2 ? create_atsci_equalizer_lms2()
                                                      : create_atsci_equalizer_lms());
            outs[t] = equalize(*eq, s.x, s.tags, {SEG});
        });
    for (auto& t : threads)
        t.join();
    for (int t = 2; t < 6; t++)
        EXPECT_EQ(outs[t], outs[t % 2]);
}

// The dot product's lanes run two to a vector with the roundings of the
// four partial sums taken one step at a time.
TEST(EqualizerLms, DotProductKeepsTheFourPartialSums)
{
    std::mt19937 rng(6);
    std::normal_distribution<float> g(0.0f, 4.0f);
    for (int trial = 0; trial < 200; trial++) {
        std::vector<float> x(256);
        std::vector<double> taps(256);
        for (int k = 0; k < 256; k++) {
            x[k] = g(rng);
            taps[k] = g(rng) * 0.01;
        }
        float acc[4] = {0, 0, 0, 0};
        for (int k = 0; k < 256; k++)
            acc[k % 4] = static_cast<float>(acc[k % 4] + x[k] * taps[k]);
        const float want = ((acc[0] + acc[1]) + acc[2]) + acc[3];
        ASSERT_EQ(partial_sum_dot(x.data(), taps.data(), 256), want) << trial;
    }
}

namespace {

// The decision-feedback equaliser written out one symbol at a time: 64
// forward taps over the inputs of an output, 192 feedback taps over the
// past decisions in a ring, forward taps adapted with step 5e-5 and the
// feedback taps with step 0.0.
struct lms2_reference {
    double ff[64] = {};
    double fb[192] = {};
    float past[192] = {};
    int ring = 0;

    static float decide(float y)
    {
        if (std::isnan(y))
            return 0.0f;
        if (y < 0)
            return -decide(-y);
        return y < 2.0f ? 1.0f : y < 4.0f ? 3.0f : y < 6.0f ? 5.0f : 7.0f;
    }
    float filter1(const float* x)
    {
        float s[4] = {0, 0, 0, 0};
        for (int k = 0; k < 64; k++)
            s[k % 4] = static_cast<float>(s[k % 4] + static_cast<double>(x[k]) * ff[k]);
        float y = ((s[0] + s[1]) + s[2]) + s[3];
        ring = (ring + 1) % 192;
        for (int k = 0; k < 192; k++)
            y = static_cast<float>(y - fb[k] * past[(ring + k) % 192]);
        past[ring] = decide(y);
        return y;
    }
    float adapt1(const float* x, float d)
    {
        const float y = filter1(x);
        const double e = static_cast<double>(y) - d;
        for (int k = 0; k < 64; k++)
            ff[k] = ff[k] - e * 5e-5 * x[k];
        for (int k = 0; k < 192; k++)
            fb[k] = fb[k] - e * 0.0 * past[(ring + k) % 192];
        return y;
    }
    std::string taps_line() const
    {
        std::string line;
        char buf[64];
        for (double t : ff)
            line += (std::snprintf(buf, sizeof buf, "%f ", t), buf);
        for (double t : fb)
            line += (std::snprintf(buf, sizeof buf, "%f ", t), buf);
        return line;
    }
};

bool in_training(const atsc::syminfo& t)
{
    return t.locked && t.segment_index == 511 && t.symbol_index < 704;
}

// The reference over a whole signal whose tags are all sound: output j
// belongs to symbol j + D, its forward taps span that symbol and the 63
// after it; it adapts where its tag is among the first 704 of a field sync,
// against that symbol, and otherwise only filters. One taps line per field
// sync, after its training.
std::vector<float> lms2_expected(const signal& s, int D, std::vector<std::string>* lines)
{
    lms2_reference ref;
    const int n = static_cast<int>(s.x.size()) - 256;
    std::vector<float> out(n);
    for (int j = 0; j < n; j++) {
        const atsc::syminfo& t = s.tags[j + D];
        const float* x = &s.x[j + D];
        out[j] = in_training(t) ? ref.adapt1(x, s.x[j + D]) : ref.filter1(x);
        if (in_training(t) && t.symbol_index == 703)
            lines->push_back(ref.taps_line());
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(EqualizerLms2, ShapeAndOutputsFollowTheReference)
{
    in_scratch_dir dir("eq-lms2");
    std::mt19937 rng(7);
    auto s = fields(2, 300, rng);
    // The training levels are the field sync's own symbols.
    for (int k = 0; k < 704; k++)
        ASSERT_EQ(std::fabs(s.x[300 + k]), 5.0f) << k;
    for (int k = 0; k < 63; k++)
        ASSERT_EQ(s.x[300 + 578 + k], -s.x[300 + FIELD + 578 + k]) << k;
    std::unique_ptr<atsci_equalizer> eq(create_atsci_equalizer_lms2());
    EXPECT_EQ(eq->ntaps(), 256);
    EXPECT_EQ(eq->npretaps(), 64);
    const int D = eq->ntaps() - eq->npretaps() - 1;
    std::vector<std::string> want_lines;
    const auto want = lms2_expected(s, D, &want_lines);
    // Whole field syncs in one call each, so that a line follows training.
    const auto got = equalize(*eq, s.x, s.tags, {1 << 30});
    ASSERT_EQ(got.size(), want.size());
    for (size_t j = 0; j < got.size(); j++)
        ASSERT_EQ(got[j], want[j]) << j;
    eq.reset();
    ASSERT_EQ(want_lines.size(), 2u);
    EXPECT_EQ(lines_of(dir.file("taps.txt")), want_lines);
}

// Two paths: the symbol and a ghost 0.3 of it three symbols earlier, which
// the forward taps alone undo (the feedback taps do not adapt).
TEST(EqualizerLms2, TrainsAwayAPreGhost)
{
    in_scratch_dir dir("eq-lms2-echo");
    std::mt19937 rng(8);
    const int lead = 300;
    auto s = fields(3, lead, rng);
    std::vector<float> y(s.x.size());
    for (size_t n = 0; n < y.size(); n++)
        y[n] = s.x[n] + (n + 3 < y.size() ? 0.3f * s.x[n + 3] : 0.0f);
    std::unique_ptr<atsci_equalizer> eq(create_atsci_equalizer_lms2());
    const int D = eq->ntaps() - eq->npretaps() - 1;
    auto out = equalize(*eq, y, s.tags, {1 << 30});
    expect_trains(out, s.x, y, lead, D, lead + 2 * FIELD + SEG - D);
}

TEST(EqualizerLms2, SliceGivesTheNearestDataLevel)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float y, level;
    } cases[] = {{0.0f, 1},   {-0.0f, 1},  {1.999f, 1}, {2.0f, 3},  {3.999f, 3}, {4.0f, 5},
                 {5.999f, 5}, {6.0f, 7},   {100.0f, 7}, {inf, 7},   {-0.5f, -1}, {-2.0f, -3},
                 {-4.5f, -5}, {-6.0f, -7}, {-inf, -7},  {1e-30f, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(slice(c.y), c.level) << c.y;
    EXPECT_EQ(slice(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// Where "taps.txt" cannot be made (here a directory holds the name), the
// adaptive equalisers work on and write nothing.
TEST(EqualizerTapsFile, AnUnwritableTapsFileChangesNothingElse)
{
    std::mt19937 rng(9);
    auto s = fields(1, 300, rng);
    s.x.resize(SEG * 3);
    s.tags.resize(SEG * 3);
    for (auto make : {create_atsci_equalizer_lms, create_atsci_equalizer_lms2}) {
        std::vector<float> writable, blocked;
        {
            in_scratch_dir dir("eq-taps-ok");
            std::unique_ptr<atsci_equalizer> eq(make());
            writable = equalize(*eq, s.x, s.tags, {SEG});
        }
        {
            in_scratch_dir dir("eq-taps-blocked");
            ASSERT_EQ(mkdir(dir.file("taps.txt").c_str(), 0755), 0);
            std::unique_ptr<atsci_equalizer> eq(make());
            blocked = equalize(*eq, s.x, s.tags, {SEG});
            eq.reset();
            EXPECT_EQ(rmdir(dir.file("taps.txt").c_str()), 0);
        }
        EXPECT_EQ(writable, blocked);
    }
}

// Making an adaptive equaliser creates "taps.txt" in the working directory,
// or empties the file of that name there; the nop equaliser leaves the
// working directory alone.
TEST(EqualizerTapsFile, AdaptiveFactoriesCreateOrEmptyItInTheWorkingDirectory)
{
    auto size_of = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1LL;
    };
    const struct {
        const char* name;
        atsci_equalizer* (*make)();
        bool writes;
    } cases[] = {{"lms", create_atsci_equalizer_lms, true},
                 {"lms2", create_atsci_equalizer_lms2, true},
                 {"nop", create_atsci_equalizer_nop, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            in_scratch_dir dir("eq-taps-new");
            std::unique_ptr<atsci_equalizer> eq(c.make());
            EXPECT_EQ(size_of(dir.file("taps.txt")), c.writes ? 0 : -1);
        }
        {
            in_scratch_dir dir("eq-taps-old");
            std::ofstream(dir.file("taps.txt")) << "taps of an earlier run\n";
            const long long before = size_of(dir.file("taps.txt"));
            ASSERT_GT(before, 0);
            std::unique_ptr<atsci_equalizer> eq(c.make());
            EXPECT_EQ(size_of(dir.file("taps.txt")), c.writes ? 0 : before);
            eq.reset();
            EXPECT_EQ(size_of(dir.file("taps.txt")), c.writes ? 0 : before);
        }
    }
}
