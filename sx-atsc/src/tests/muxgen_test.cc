/*
 * Runs the table generator as a child process and checks its output in three ways: the text
 * against a script's, selected entries against known values, and the tables as a whole against the
 * trellis encoder. A second test covers the exit status and messages for bad command lines. Files
 * go to a scratch directory, apart from the script's expected text.
 */
#include <atsci_trellis_encoder.h>

#include <child_process.h>
#include <oracle.h>

#include "muxgen_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

TEST(Muxgen, WritesTheTablesOfTheSchedule)
{
    sxtest::scratch_dir dir("muxgen");
    const std::string path = dir.path() + "/atsc_viterbi_mux";
    auto r = sxtest::run_child({SX_MUXGEN, "-o", path});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    sxtest::run_oracle("atsc_muxgen.py");
    const std::string got = atsctest::read_file(path);
    const std::string want = atsctest::read_file(sxtest::data_dir() + "/muxgen_expected.txt");
    // Comparing inside EXPECT_TRUE keeps both long texts out of a failure message; only the offset
    // is printed. The four-iterator mismatch stops at the shorter text, so a truncated file is
    // handled too.
    EXPECT_TRUE(got == want)
        << "first difference at byte "
        << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
    std::remove((sxtest::data_dir() + "/muxgen_expected.txt").c_str());

    const auto syms = atsctest::numbers_of(got, "enco_which_syms");
    const auto dibits = atsctest::numbers_of(got, "enco_which_dibits");
    ASSERT_EQ(syms.size(), 12u * 828);
    ASSERT_EQ(dibits.size(), 12u * 828);
    EXPECT_EQ(atsctest::numbers_of(got, "sync_symbol_indices").size(), 12u);
    // Row starts.
    EXPECT_EQ(std::vector<unsigned>(syms.begin(), syms.begin() + 4),
              (std::vector<unsigned>{4, 16, 28, 40}));
    // Entries are bit positions, the high dibit of a byte first. 6, 4, 2, 0 walk down byte 0, and
    // 102 = 12 * 8 + 6 opens byte 12, the next byte of this row.
    EXPECT_EQ(std::vector<unsigned>(dibits.begin(), dibits.begin() + 8),
              (std::vector<unsigned>{6, 4, 2, 0, 102, 100, 98, 96}));
    // Row 1 starts at the top of byte 1 (8 + 6). Row 4 below starts at symbol 8 and at the top of
    // byte 4 (4 * 8 + 6 = 38).
    EXPECT_EQ(dibits[828], 14u);
    EXPECT_EQ(syms[4 * 828], 8u);
    EXPECT_EQ(dibits[4 * 828], 38u);

    // The tables agree with the encoder: the symbol at each position is what
    // that row's encoder makes of the dibit the other table points to.
    std::mt19937 rng(828);
    for (int trial = 0; trial < 3; trial++) {
        // 2484 bytes are 12 * 828 dibits; 9984 symbols are 12 segments of 832.
        unsigned char in[2484], out[9984];
        for (auto& b : in)
            b = static_cast<unsigned char>(rng());
        atsci_trellis_encoder enc; // all twelve states 0
        enc.encode_helper(out, in);
        atsci_basic_trellis_encoder model[12];
        for (auto& m : model)
            m.state = 0;
        // Each model keeps state from dibit to dibit, so n must run upwards within a row.
        for (int e = 0; e < 12; e++)
            for (int n = 0; n < 828; n++) {
                // Position 102, for example, gives byte 12 shifted right by 6, its top two bits.
                const unsigned b = dibits[e * 828 + n];
                const unsigned dibit = (in[b / 8] >> (b % 8)) & 3;
                ASSERT_EQ(out[syms[e * 828 + n]], model[e].encode(dibit)) << e << "/" << n;
            }
    }
}

TEST(Muxgen, CommandLineErrors)
{
    sxtest::scratch_dir dir("muxgen-args");
    const std::string usage =
        "muxgen: Usage:\n  ./muxgen -o atsc_viterbi_mux\nThat's all, folks!\n";
    struct row {
        std::vector<std::string> args;
        int status;
        bool prints_usage;
    };
    // Malformed arguments exit with 1 and the usage text, and "-ox" does not pass for "-o". A path
    // in a directory that does not exist exits with 2 and prints nothing to stderr.
    const row rows[] = {
        {{}, 1, true},
        {{"-o"}, 1, true},
        {{"-ox", dir.path() + "/f"}, 1, true},
        {{"-o", dir.path() + "/f", "extra"}, 1, true},
        {{"-o", dir.path() + "/missing/f"}, 2, false},
    };
    for (const row& r : rows) {
        std::vector<std::string> argv{SX_MUXGEN};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        auto res = sxtest::run_child(argv);
        EXPECT_EQ(res.exit_code, r.status) << argv.size();
        EXPECT_EQ(res.err, r.prints_usage ? usage : "");
    }
    // Even the row with a writable path and an extra argument must leave no file, so arguments
    // have to be checked before the output is created.
    EXPECT_TRUE(dir.entries().empty());
}
