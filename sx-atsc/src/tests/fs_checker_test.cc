/*
 * Tests the field sync finders on synthetic levels: random data segments around one field sync,
 * whose start is known from the way the stream is built. The checker gets samples with symbol tags
 * and fills in segment and field numbers, while the correlator gets samples alone and marks the
 * start of the sync with one nonzero value. Both delay their output by 1024 samples, so the
 * helpers and tests feed that many extra zeros and look for input n at output n + 1024. The
 * sliding correlator beneath is tested on bare bits, and the block in one call to work.
 */
#include <atsc_field_sync_mux.h>
#include <atsc_fs_checker.h>
#include <atsc_pnXXX.h>
#include <atsci_fs_checker.h>
#include <atsci_fs_checker_naive.h>
#include <atsci_sliding_correlator.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// Only the symbol position and the lock are given; the segment and field numbers start at 0 and
// are left for the checker to fill in.
atsc::syminfo tag_at(int symbol)
{
    atsc::syminfo t{};
    t.symbol_index = static_cast<unsigned>(symbol);
    t.locked = 1;
    return t;
}

// Random data segments around one field sync segment: `before` segments,
// the field sync, `after` segments. Returns the levels; the sync starts at
// 832 * before.
std::vector<float> field_sync_amid_noise(int before, int after, int field, std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-7.0f, 7.0f);
    std::vector<float> x;
    for (int s = 0; s < before; s++)
        for (int i = 0; i < 832; i++)
            x.push_back(i < 4 ? (i == 0 || i == 3 ? 5.0f : -5.0f) : u(rng));
    unsigned char fs[832];
    const unsigned char saved[12] = {3, 4, 3, 4, 3, 4, 3, 4, 3, 4, 3, 4};
    init_field_sync_common(fs, field, saved);
    // Turns symbols 0 to 7 into levels -7 to 7: 6 becomes +5 and 1 becomes -5, while the saved 3
    // and 4 become -1 and +1.
    for (unsigned char v : fs)
        x.push_back(static_cast<float>(2 * v - 7));
    for (int s = 0; s < after; s++)
        for (int i = 0; i < 832; i++)
            x.push_back(i < 4 ? (i == 0 || i == 3 ? 5.0f : -5.0f) : u(rng));
    return x;
}

struct checked {
    std::vector<float> samples;
    std::vector<atsc::syminfo> tags;
};

checked run_checker(const std::vector<float>& x)
{
    std::unique_ptr<atsci_fs_checker> c(create_atsci_fs_checker());
    checked r;
    // The 1024 extra zeros push the last real samples out of the delay; output n then belongs to
    // input n - 1024.
    for (size_t n = 0; n < x.size() + 1024; n++) {
        float y;
        atsc::syminfo t;
        c->filter(n < x.size() ? x[n] : 0.0f, tag_at(static_cast<int>(n % 832)), &y, &t);
        r.samples.push_back(y);
        r.tags.push_back(t);
    }
    return r;
}

} // namespace

TEST(FsChecker, DelaysBy1024)
{
    std::unique_ptr<atsci_fs_checker> c(create_atsci_fs_checker());
    EXPECT_EQ(c->delay(), 1024);
    for (int n = 0; n < 3000; n++) {
        float y;
        atsc::syminfo t;
        // Samples count from 1, so the first real one cannot be mistaken for the zeros that fill
        // the delay at the start.
        c->filter(static_cast<float>(n + 1), tag_at(n % 832), &y, &t);
        if (n < 1024) {
            ASSERT_EQ(y, 0.0f);
            ASSERT_EQ(t.symbol_index, 0u);
            ASSERT_EQ(t.locked, 0u);
        } else {
            ASSERT_EQ(y, static_cast<float>(n + 1 - 1024));
            ASSERT_EQ(t.symbol_index, static_cast<unsigned>((n - 1024) % 832));
        }
    }
}

TEST(FsChecker, FindsTheFieldSyncAndNumbersTheSegments)
{
    struct row {
        int field;
        int pn511_flips, pn63_flips;
        bool found;
    };
    // The rows put the limit on PN511 errors between 19, still accepted, and 20, refused. Four
    // errors in the middle PN63 are accepted for either field.
    const row rows[] = {{0, 0, 0, true},  {1, 0, 0, true},   {0, 19, 4, true},
                        {1, 19, 4, true}, {0, 20, 0, false}, {1, 0, 4, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "field " << r.field << " flips " << r.pn511_flips << "/" << r.pn63_flips);
        std::mt19937 rng(511 + r.pn511_flips);
        auto x = field_sync_amid_noise(3, 4, r.field, rng);
        const int fs = 3 * 832;
        // Negating a level flips its bit. The flips start at the first PN511 symbol and are 25
        // apart, so even 20 of them end at offset 479, within the sequence, which runs to 514.
        for (int k = 0; k < r.pn511_flips; k++)
            x[fs + 4 + 25 * k] = -x[fs + 4 + 25 * k];
        // Hits the middle PN63, the part that tells the fields apart; four flips land at offsets
        // 578, 593, 608 and 623, all before its end at 640.
        for (int k = 0; k < r.pn63_flips; k++)
            x[fs + 578 + 15 * k] = -x[fs + 578 + 15 * k];
        auto out = run_checker(x);
        // The sync starts at 3 * 832 = 2496 and comes out at 2496 + 1024 = 3520.
        const int at = fs + 1024;
        if (!r.found) {
            EXPECT_NE(out.tags[at].segment_index, 511u);
            continue;
        }
        for (int i = 0; i < 832; i++) {
            ASSERT_EQ(out.tags[at + i].segment_index, 511u) << i;
            ASSERT_EQ(out.tags[at + i].field_index, static_cast<unsigned>(r.field)) << i;
        }
        // Together with the loop above this pins the start: the tag one symbol earlier must not
        // yet say 511.
        EXPECT_NE(out.tags[at - 1].segment_index, 511u);
        // The count starts again at 0 with the first segment after the sync, whatever it was
        // before.
        for (int s = 0; s < 4; s++)
            EXPECT_EQ(out.tags[at + 832 * (s + 1)].segment_index, static_cast<unsigned>(s));
        EXPECT_EQ(out.samples[at], x[fs]);
    }
}

TEST(FsChecker, APositiveRampIsNeverAFieldSync)
{
    std::vector<float> x(832 * 6);
    // No sample is negative, so the ramp cannot look like PN511, which has 255 zeros among its 511
    // bits.
    for (size_t n = 0; n < x.size(); n++)
        x[n] = 0.001f * static_cast<float>(n);
    auto out = run_checker(x);
    // Without a field sync the segment counter just runs on by one per
    // segment start (during the first 1024 calls every slot looks like one).
    unsigned last = out.tags[1024].segment_index;
    for (size_t n = 1024 + 832; n < out.tags.size(); n += 832) {
        ASSERT_EQ(out.tags[n].segment_index, (last + 1) % 512) << n;
        last = out.tags[n].segment_index;
    }
}

TEST(FsChecker, AnAmbiguousPn63IsReported)
{
    std::mt19937 rng(63);
    auto x = field_sync_amid_noise(2, 2, 0, rng);
    // With 10 of the 63 bits wrong the middle PN63 is close neither to the pattern nor to its
    // inverse. PN511 is untouched, so the checker gets as far as this choice, prints the count and
    // leaves the segment untagged.
    for (int k = 0; k < 10; k++)
        x[2 * 832 + 578 + k] = -x[2 * 832 + 578 + k];
    testing::internal::CaptureStderr();
    auto out = run_checker(x);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "!!! atsci_fs_checker_naive: PN63 error count = 10\n");
    EXPECT_NE(out.tags[2 * 832 + 1024].segment_index, 511u);
}

TEST(FsCorrelator, TagsTheFieldSyncWhereTheCorrelationPeaks)
{
    for (int field : {0, 1}) {
        SCOPED_TRACE(field);
        std::mt19937 rng(2 + field);
        auto x = field_sync_amid_noise(2, 2, field, rng);
        sxtest::write_vector("fs_samples.bin", x);
        sxtest::write_vector("pn511_bits.bin",
                             std::vector<unsigned char>(atsc_pn511, atsc_pn511 + 511));
        sxtest::run_oracle("atsc_pn511_peak.py", "pn511_bits.bin");
        std::ifstream peak(sxtest::data_dir() + "/fs_peak.txt");
        // If the result file cannot be opened these start values remain, and the check for 515
        // fails.
        int k = -1, value = 0;
        peak >> k >> value;
        EXPECT_EQ(value, 515);
        std::unique_ptr<atsci_fs_correlator> c(create_atsci_fs_correlator());
        EXPECT_EQ(c->delay(), 1024);
        for (size_t n = 0; n < x.size() + 1024; n++) {
            float y, t;
            c->filter(n < x.size() ? x[n] : 0.0f, &y, &t);
            const bool here = static_cast<int>(n) == k + 1024;
            // The tag is 2 for field 0 and 3 for field 1 at the delayed peak and exactly 0 at
            // every other sample, so a second hit would fail too.
            ASSERT_EQ(t, here ? (field ? 3.0f : 2.0f) : 0.0f) << n;
        }
        // The file names are the same for both fields, so removing them keeps the second round
        // from reading results of the first.
        for (const char* f : {"fs_samples.bin", "pn511_bits.bin", "fs_peak.txt"})
            std::remove((sxtest::data_dir() + "/" + f).c_str());
    }
}

TEST(SlidingCorrelator, CountsMismatchesWithPn511)
{
    atsci_sliding_correlator c;
    int last = -1;
    // Bits go in from first to last; once all 511 are in, the count covers the whole sequence and
    // is 0, and for the inverted sequence below it is 511.
    for (int i = 0; i < 511; i++)
        last = c.input_bit(atsc_pn511[i]);
    EXPECT_EQ(last, 0);
    std::mt19937 rng(1);
    for (int i = 0; i < 5000; i++) {
        const int n = c.input_bit(static_cast<int>(rng() & 1));
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 511);
    }
    atsci_sliding_correlator inverted;
    for (int i = 0; i < 511; i++)
        last = inverted.input_bit(atsc_pn511[i] ^ 1);
    EXPECT_EQ(last, 511);
}

// Checkers built on many threads at once all see the whole patterns.
TEST(FsChecker, CheckersBuiltOnManyThreadsAgree)
{
    std::mt19937 rng(9);
    const auto x = field_sync_amid_noise(2, 2, 1, rng);
    std::vector<int> found(8, 0);
    std::vector<std::thread> threads;
    // Each thread has its own checker and correlator and writes only its own element of found,
    // while x is only read, so no lock is needed. The index t is captured by value because the
    // loop goes on changing it.
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&x, &found, t] {
            std::unique_ptr<atsci_fs_checker> c(create_atsci_fs_checker());
            std::unique_ptr<atsci_fs_correlator> k(create_atsci_fs_correlator());
            for (size_t n = 0; n < x.size() + 1024; n++) {
                float y, tag;
                atsc::syminfo s;
                c->filter(n < x.size() ? x[n] : 0.0f, tag_at(static_cast<int>(n % 832)), &y, &s);
                k->filter(n < x.size() ? x[n] : 0.0f, &y, &tag);
                found[t] += s.segment_index == 511 && s.field_index == 1;
                found[t] += tag == 3.0f;
            }
        });
    // All threads must have ended before found is read, and before x and found, which they hold by
    // reference, go out of scope.
    for (auto& t : threads)
        t.join();
    for (int f : found)
        EXPECT_EQ(f, 833);
}

TEST(FsCheckerBlock, FillsTheTagsOfBothStreams)
{
    auto b = atsc_make_fs_checker();
    EXPECT_EQ(b->name(), "atsc_fs_checker");
    std::mt19937 rng(4);
    auto x = field_sync_amid_noise(1, 2, 1, rng);
    // The block gives as many items as it takes, so the zeros make room for the delayed end of the
    // signal.
    x.resize(x.size() + 1024, 0.0f);
    std::vector<atsc::syminfo> tags(x.size());
    for (size_t n = 0; n < tags.size(); n++)
        tags[n] = tag_at(static_cast<int>(n % 832));
    std::vector<float> y(x.size());
    std::vector<atsc::syminfo> t(x.size());
    std::vector<const void*> ins{x.data(), tags.data()};
    std::vector<void*> outs{y.data(), t.data()};
    EXPECT_EQ(b->work(static_cast<int>(x.size()), ins, outs), static_cast<int>(x.size()));
    // The sync is the second segment: it comes out at 832 + 1024 = 1856, and data segment 0
    // follows at 2688.
    EXPECT_EQ(t[832 + 1024].segment_index, 511u);
    EXPECT_EQ(t[832 + 1024].field_index, 1u);
    EXPECT_EQ(t[2 * 832 + 1024].segment_index, 0u);
    EXPECT_EQ(y[832 + 1024], x[832]);
}
