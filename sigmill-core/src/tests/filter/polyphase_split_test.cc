/*
 * Checks how a prototype filter is dealt out to polyphase branches and how the rows are printed. A
 * table drives the split, comparing both the stored rows and what the callback hands to each
 * branch; literal strings then pin the printed text, directly and through a channelizer block.
 */
#include "block_harness.h"

#include <polyphase_split.h>
#include <sx_pfb_channelizer_ccf.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct split_case {
    std::vector<float> taps;
    unsigned n;
    // Reversed placement flips the order of the stored rows only; branch i is still handed taps i,
    // i + n, i + 2n and so on.
    sx_row_placement placement;
    unsigned T;
    sx_polyphase_rows rows;   // as stored
    sx_polyphase_rows loaded; // as handed to branches 0..n-1
};

} // namespace

TEST(PolyphaseSplit, RowsFollowTheTable)
{
    const auto fwd = sx_row_placement::forward, rev = sx_row_placement::reversed;
    const split_case cases[] = {
        {{1, 2, 3, 4, 5}, 2, fwd, 3, {{1, 3, 5}, {2, 4, 0}}, {{1, 3, 5}, {2, 4, 0}}},
        {{1, 2, 3, 4, 5}, 2, rev, 3, {{2, 4, 0}, {1, 3, 5}}, {{1, 3, 5}, {2, 4, 0}}},
        // Shorter than the bank: one tap per branch, the last branch empty.
        {{7, 8, 9}, 4, fwd, 1, {{7}, {8}, {9}, {0}}, {{7}, {8}, {9}, {0}}},
        // Exactly N * T taps: nothing appended.
        {{1, 2, 3, 4, 5, 6}, 3, fwd, 2, {{1, 4}, {2, 5}, {3, 6}}, {{1, 4}, {2, 5}, {3, 6}}},
        {{1, 2, 3, 4, 5, 6}, 3, rev, 2, {{3, 6}, {2, 5}, {1, 4}}, {{1, 4}, {2, 5}, {3, 6}}},
        {{5}, 1, fwd, 1, {{5}}, {{5}}},
    };
    for (const split_case& c : cases) {
        // Six stale rows, more than any case needs, so the comparison fails unless the split
        // replaces both the row count and the old contents.
        sx_polyphase_rows rows = {{9, 9}, {9}, {9}, {9}, {9}, {9}};
        sx_polyphase_rows loaded(c.n);
        size_t total = 0;
        unsigned T = sx_polyphase_split(c.taps, c.n, c.placement, rows,
                                        [&](unsigned i, const std::vector<float>& row) {
                                            loaded[i] = row;
                                            total += row.size();
                                        });
        EXPECT_EQ(c.T, T);
        EXPECT_EQ(c.rows, rows);
        EXPECT_EQ(c.loaded, loaded);
        // Padding counts too: five taps over two branches give T = 3 and 2 * 3 = 6 loaded values,
        // one of them zero.
        EXPECT_EQ(static_cast<size_t>(c.n) * c.T, total);
    }
}

TEST(PolyphaseSplit, PrintTapsWritesEveryRowThenTheChosenEnd)
{
    const sx_polyphase_rows rows = {{1, 3}, {2, 4}};
    EXPECT_EQ("filter[0]: [ 1.0000e+00 3.0000e+00]\n\n"
              "filter[1]: [ 2.0000e+00 4.0000e+00]\n\n",
              sxtest::captured_stdout([&] { sx_polyphase_print_taps(rows, "]\n"); }));
    // A newline follows the given end, so an end that brings its own leaves a blank line after
    // each row.
    EXPECT_EQ("filter[0]: [ 1.0000e+00 3.0000e+00]\nfilter[1]: [ 2.0000e+00 4.0000e+00]\n",
              sxtest::captured_stdout([&] { sx_polyphase_print_taps(rows, "]"); }));
    // Through a block: prototype {1, 2, 3, 4} into two branches.
    auto chan = sx_make_pfb_channelizer_ccf(2, {1, 2, 3, 4}, 1.0f);
    EXPECT_EQ("filter[0]: [ 1.0000e+00 3.0000e+00]\n\n"
              "filter[1]: [ 2.0000e+00 4.0000e+00]\n\n",
              sxtest::captured_stdout([&] { chan->print_taps(); }));
}
