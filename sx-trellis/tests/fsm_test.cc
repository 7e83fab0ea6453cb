/*
 * Checks the fsm class: its constructors, the predecessor and termination tables it derives, its
 * text file and its picture. Small machines are compared with tables written out here, larger or
 * random ones with results that scripts leave as flat integer files, which the tests walk with a
 * running position. NS and OS are flat as well, with the entry for state s and input i at s * I +
 * i. Bad arguments must throw std::invalid_argument and unusable files std::runtime_error.
 */
#include <fsm.h>

#include "error_text.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

using sxtest::error_text;
using V = std::vector<int>;
using VV = std::vector<std::vector<int>>;

namespace {
// A file that cannot be opened gives an empty string, which then fails the comparison with the
// expected text.
std::string slurp(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The process id keeps test programs that run at the same time from writing to the same file.
std::string scratch(const std::string& name)
{
    return sxtest::data_dir() + "/" + name + "." + std::to_string(getpid());
}

void write_text(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is written out before
    // anything reads it back.
    std::ofstream(path) << text;
}

// The machine of the rate-1/2 code with generators 7 and 5.
fsm code75()
{
    return fsm(1, 2, V{7, 5});
}

void expect_tables(const fsm& m, int I, int S, int O, const V& NS, const V& OS)
{
    EXPECT_EQ(m.I(), I);
    EXPECT_EQ(m.S(), S);
    EXPECT_EQ(m.O(), O);
    EXPECT_EQ(m.NS(), NS);
    EXPECT_EQ(m.OS(), OS);
}
} // namespace

TEST(Fsm, GeneratorMatrix75)
{
    testing::internal::CaptureStdout();
    fsm m = code75();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // In state 2 with input 1, generator 7 gives 1 ^ 1 ^ 0 = 0 and generator 5 gives 1 ^ 0 = 1, so
    // the output is binary 01 = 1 and the next state is 3.
    expect_tables(m, 2, 4, 4, V{0, 2, 0, 2, 1, 3, 1, 3}, V{0, 3, 3, 0, 2, 1, 1, 2});
    // PS[s] lists the states that lead to s and PI[s] the inputs that do it, in the same order:
    // state 2 is reached from 0 and 1, both times by input 1.
    EXPECT_EQ(m.PS(), (VV{{0, 1}, {2, 3}, {0, 1}, {2, 3}}));
    EXPECT_EQ(m.PI(), (VV{{0, 0}, {0, 0}, {1, 1}, {1, 1}}));
    // Entry s * S + e holds the number of steps from s to e and the first input to take. From 0 to
    // 1 that is two steps, input 1 to state 2 and then input 0. On the diagonal no step is needed,
    // so the input is -1.
    EXPECT_EQ(m.TMl(), (V{0, 2, 1, 2, 1, 0, 1, 2, 2, 1, 0, 1, 2, 1, 2, 0}));
    EXPECT_EQ(m.TMi(), (V{-1, 1, 1, 1, 0, -1, 1, 1, 0, 0, -1, 1, 0, 0, 0, -1}));
}

TEST(Fsm, ConstructorsOfThePartsExamples)
{
    fsm two(code75(), 2);
    EXPECT_EQ(two.I(), 4);
    EXPECT_EQ(two.S(), 4);
    EXPECT_EQ(two.O(), 16);
    // Two input bits fill the two-bit memory, so the next state is the same from each start. Input
    // 2 is the bits 1, 0, whose outputs 3 and 2 combine to 3 * 4 + 2 = 14.
    for (int s = 0; s < 4; s++)
        EXPECT_EQ(V(two.NS().begin() + 4 * s, two.NS().begin() + 4 * s + 4), (V{0, 2, 1, 3}));
    EXPECT_EQ(V(two.OS().begin(), two.OS().begin() + 4), (V{0, 3, 14, 13}));

    // The new input is the top digit of the output and the state is the rest: input 1 in state 2
    // gives 4 + 2 = 6.
    expect_tables(fsm(2, 3), 2, 4, 8, V{0, 2, 0, 2, 1, 3, 1, 3}, V{0, 4, 1, 5, 2, 6, 3, 7});
    expect_tables(fsm(2, 2, 1), 2, 2, 4, V{0, 1, 1, 0}, V{0, 2, 1, 3});
    // The previous input is the high digit of the state and the phase the low one. State 3 with
    // input 1 gets phase (1 + 1) % 2 = 0, so the next state is 1 * 2 + 0 = 2.
    expect_tables(fsm(2, 2, 2), 2, 4, 8, V{0, 2, 1, 3, 1, 3, 0, 2}, V{0, 4, 1, 5, 2, 6, 3, 7});

    fsm product(fsm(2, 2), fsm(2, 2));
    EXPECT_EQ(product.I(), 4);
    EXPECT_EQ(product.S(), 4);
    EXPECT_EQ(product.O(), 16);

    fsm one(3, 1, 2, V{0, 0, 0}, V{0, 1, 1});
    EXPECT_EQ(one.TMl(), V{0});
    EXPECT_EQ(one.TMi(), V{-1});

    fsm copy = code75();
    fsm other(copy);
    EXPECT_EQ(other.TMl(), copy.TMl());
    EXPECT_EQ(fsm().S(), 0);
    EXPECT_TRUE(fsm().PS().empty());
}

TEST(Fsm, ProductRunsBothMachinesOnTheirDigits)
{
    fsm a = code75(), b(2, 3);
    fsm p(a, b);
    for (int s = 0; s < p.S(); s++)
        for (int i = 0; i < p.I(); i++) {
            // t1 and t2 index the tables of a and b. State 5 with input 2 splits into state 1,
            // input 1 for a and state 1, input 0 for b, so t1 is 3 and t2 is 2.
            const int t1 = (s / b.S()) * a.I() + i / b.I(), t2 = (s % b.S()) * b.I() + i % b.I();
            EXPECT_EQ(p.NS()[s * p.I() + i], a.NS()[t1] * b.S() + b.NS()[t2]);
            EXPECT_EQ(p.OS()[s * p.I() + i], a.OS()[t1] * b.O() + b.OS()[t2]);
        }
}

TEST(Fsm, GreedyTerminationSearchKeepsItsFirstPath)
{
    // Input 1 twice would lead from state 3 through 4 to 1 in two steps, but the table holds the
    // path 2, 0, 1, which starts with input 0 and takes three. TMl is the length of the stored
    // path and need not be the shortest distance.
    fsm m(2, 5, 2, V{1, 1, 1, 4, 0, 2, 2, 4, 3, 1}, V(10, 0));
    EXPECT_EQ(m.TMl()[3 * 5 + 1], 3);
    EXPECT_EQ(m.TMi()[3 * 5 + 1], 0);
}

TEST(Fsm, DisconnectedMachinePrintsItsTwoLines)
{
    testing::internal::CaptureStdout();
    // Each state loops to itself. A pair with no path gets length S = 2 and input -1.
    fsm m(1, 2, 1, V{0, 1}, V{0, 0});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "fsm::generate_TM(): FSM appears to be disconnected\n"
              "state 0 cannot be reached from all other states\n"
              "fsm::generate_TM(): FSM appears to be disconnected\n"
              "state 1 cannot be reached from all other states\n");
    EXPECT_EQ(m.TMl(), (V{0, 2, 2, 0}));
    EXPECT_EQ(m.TMi(), (V{-1, -1, -1, -1}));
}

// The generator-matrix machine run from state 0 encodes as the shift
// registers of the code.
TEST(Fsm, GeneratorMatrixMatchesShiftRegisterEncoder)
{
    sxtest::run_oracle("conv_code.py", "7");
    V data = sxtest::read_vector<int>("conv_cases.i32");
    size_t pos = 0, cases = 0;
    while (pos < data.size()) {
        // A record is k, n and T, then k * n generators, T inputs and T expected outputs.
        const int k = data[pos], n = data[pos + 1], T = data[pos + 2];
        pos += 3;
        V G(data.begin() + pos, data.begin() + pos + k * n);
        pos += k * n;
        SCOPED_TRACE(::testing::Message() << "k " << k << " n " << n << " G[0] " << G[0]);
        fsm m(k, n, G);
        int st = 0;
        for (int t = 0; t < T; t++) {
            const int x = data[pos + t];
            ASSERT_EQ(m.OS()[st * m.I() + x], data[pos + T + t]) << "step " << t;
            st = m.NS()[st * m.I() + x];
        }
        pos += 2 * T;
        cases++;
    }
    EXPECT_EQ(cases, 40u);
}

// Predecessors in numpy.nonzero order; TMi leads from s to e in TMl steps,
// never fewer than the breadth-first distance.
TEST(Fsm, PredecessorsAndTerminationAgainstGraphSearch)
{
    std::mt19937 rng(11);
    std::vector<fsm> machines{code75(),     fsm(fsm(2, 3), 2),        fsm(3, 2),
                              fsm(2, 3, 2), fsm(code75(), fsm(2, 2)), fsm(2, 2, V{3, 1, 2, 3})};
    for (int r = 0; r < 6; r++) {
        const int I = 1 + rng() % 3, S = 2 + rng() % 9;
        // The tables under test depend on the transitions alone, so all outputs can be 0 and O can
        // be 1.
        V NS(I * S), OS(I * S, 0);
        for (int& v : NS)
            v = rng() % S;
        testing::internal::CaptureStdout(); // random machines may be disconnected
        machines.emplace_back(I, S, 1, NS, OS);
        testing::internal::GetCapturedStdout();
    }
    V flat;
    for (const fsm& m : machines) {
        flat.push_back(m.I());
        flat.push_back(m.S());
        flat.insert(flat.end(), m.NS().begin(), m.NS().end());
    }
    // The script takes this file and leaves its answer in machine_graph.i32, so the order of
    // write, run and read is fixed.
    sxtest::write_vector("machines.i32", flat);
    sxtest::run_oracle("machine_graph.py");
    V g = sxtest::read_vector<int>("machine_graph.i32");
    size_t pos = 0;
    for (const fsm& m : machines) {
        const int S = m.S(), I = m.I();
        // For each machine, in the order written, the answer holds S * S distances, then for each
        // state a count n, n predecessors and n inputs.
        for (int s = 0; s < S; s++)
            for (int e = 0; e < S; e++) {
                const int bfs = g[pos + s * S + e];
                const int len = m.TMl()[s * S + e];
                // A path that repeats no state has at most S - 1 steps, so the length S can stand
                // for no path.
                if (bfs < 0) {
                    EXPECT_EQ(len, S);
                    EXPECT_EQ(m.TMi()[s * S + e], -1);
                    continue;
                }
                EXPECT_GE(len, bfs);
                int st = s;
                // The input is looked up anew at each state for the same end e. With a length of 0
                // the loop does not run, so the -1 is not used as an input.
                for (int step = 0; step < len; step++)
                    st = m.NS()[st * I + m.TMi()[st * S + e]];
                EXPECT_EQ(st, e) << "from " << s;
            }
        pos += S * S;
        for (int s = 0; s < S; s++) {
            const int n = g[pos];
            EXPECT_EQ(m.PS()[s], V(g.begin() + pos + 1, g.begin() + pos + 1 + n));
            EXPECT_EQ(m.PI()[s], V(g.begin() + pos + 1 + n, g.begin() + pos + 1 + 2 * n));
            pos += 1 + 2 * n;
        }
    }
    EXPECT_EQ(pos, g.size());
}

TEST(Fsm, TextFileHasExactFormAndReadsBack)
{
    const std::string path = scratch("code75.fsm");
    code75().write_fsm_txt(path);
    EXPECT_EQ(slurp(path), "2 4 4\n\n0 2 \n0 2 \n1 3 \n1 3 \n\n0 3 \n3 0 \n2 1 \n1 2 \n\n");
    fsm back(path.c_str());
    expect_tables(back, 2, 4, 4, code75().NS(), code75().OS());
    // The file holds no derived tables, so an equal TMi shows that they are built again on
    // reading.
    EXPECT_EQ(back.TMi(), code75().TMi());

    // This product has 9 inputs, 18 states and 162 outputs, so numbers of several digits are read
    // back too.
    fsm big(fsm(2, 3, 2), fsm(3, 2));
    big.write_fsm_txt(path);
    fsm back2(path.c_str());
    expect_tables(back2, big.I(), big.S(), big.O(), big.NS(), big.OS());
    std::remove(path.c_str());
}

TEST(Fsm, FilesThatCannotBeUsedAreRefused)
{
    const std::string path = scratch("bad.fsm");
    const std::string read_error = "fsm::fsm(const char *name): file read error\n";
    // With the header 2 4 4 each table needs 2 * 4 = 8 numbers, all from 0 to 3.
    const char* cases[] = {
        "2 4 4\n0 2 0 2 1 3 1 3\n0 3 3 0 2 1 1\n",   // an OS entry missing
        "2 4 4\n0 2 0 2 1 x 1 3\n0 3 3 0 2 1 1 2\n", // unmatched
        "2 4 4\n0 2 0 2 1 4 1 3\n0 3 3 0 2 1 1 2\n", // next state out of range
        "2 4 4\n0 2 0 2 1 3 1 3\n0 3 3 0 2 1 1 4\n", // output out of range
        "2 0 4\n",                                   // no states
        "-2 4 4\n",                                  // negative size
        "2000000000 2000000000 4\n",                 // absurd size
        "",                                          // empty file
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        write_text(path, text);
        EXPECT_EQ(error_text<std::runtime_error>([&] { fsm m(path.c_str()); }), read_error);
    }
    std::remove(path.c_str());
    EXPECT_EQ(error_text<std::runtime_error>([&] { fsm m(path.c_str()); }),
              "fsm::fsm(const char *name): file open error\n");
}

TEST(Fsm, TablesThatWouldIndexOutsideAreRefused)
{
    // Each constructor call sits in a function, so that it throws inside EXPECT_THROW and not
    // while the list is built.
    struct bad {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"NS too short",
         [] {
             fsm(2, 2, 2, V{0, 1, 1}, V{0, 1, 1, 0});
         }},
        {"OS too long",
         [] {
             fsm(2, 2, 2, V{0, 1, 1, 0}, V{0, 1, 1, 0, 1});
         }},
        {"NS entry >= S",
         [] {
             fsm(2, 2, 2, V{0, 2, 1, 0}, V{0, 1, 1, 0});
         }},
        {"NS entry < 0",
         [] {
             fsm(2, 2, 2, V{0, -1, 1, 0}, V{0, 1, 1, 0});
         }},
        {"OS entry >= O",
         [] {
             fsm(2, 2, 2, V{0, 1, 1, 0}, V{0, 1, 2, 0});
         }},
        {"I = 0", [] { fsm(0, 2, 2, V{}, V{}); }},
        {"negative generator",
         [] {
             fsm(1, 2, V{7, -5});
         }},
        {"zero generator row",
         [] {
             // With k = 2 and n = 1 each generator is a row of its own, so the second input bit
             // would reach no output.
             fsm(2, 1, V{3, 0});
         }},
        {"G of wrong size", [] { fsm(1, 2, V{7}); }},
        {"k = 0", [] { fsm(0, 2, V{}); }},
        {"ISI mod_size 0", [] { fsm(0, 3); }},
        {"ISI ch_length 0", [] { fsm(2, 0); }},
        {"ISI too large", [] { fsm(2, 40); }},
        {"phase L = 0", [] { fsm(2, 2, 0); }},
        {"phase P = 0", [] { fsm(0, 2, 2); }},
        {"product with empty", [] { fsm(fsm(), code75()); }},
        {"n-step n = 0", [] { fsm(code75(), 0); }},
        {"n-step of empty", [] { fsm(fsm(), 2); }},
    };
    for (const auto& c : cases)
        EXPECT_THROW(c.make(), std::invalid_argument) << c.what;
}

TEST(Fsm, WritersReportAFileTheyCannotCreate)
{
    const std::string path = sxtest::data_dir() + "/no-such-dir/x";
    for (int which = 0; which < 2; which++) {
        testing::internal::CaptureStdout();
        std::string err = error_text<std::runtime_error>([&] {
            if (which == 0)
                code75().write_fsm_txt(path);
            else
                code75().write_trellis_svg(path, 2);
        });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "file not found \n");
        EXPECT_EQ(err, "file not found ");
    }
}

TEST(Fsm, TrellisPictureParsesAsSvg)
{
    const std::string path = scratch("code75.svg");
    code75().write_trellis_svg(path, 2);
    sxtest::run_oracle("svg.py", "'" + path + "'");
    // Four states with two inputs make 8 branches, whose dash patterns 3,0 and 3,1 alternate, and
    // two columns of four states make 8 circles.
    EXPECT_EQ(slurp(sxtest::data_dir() + "/svg_counts.txt"),
              "8 8 6\n3,0\n3,1\n3,0\n3,1\n3,0\n3,1\n3,0\n3,1\n0 1 0 1 2 3\n");
    const std::string text = slurp(path);
    EXPECT_EQ(text.substr(0, 51), "<svg viewBox = \"0 0 200 200\" version = \"1.1\">\n<circ");
    EXPECT_NE(text.find("<line x1 =\"20\" y1 =\"30\" x2 =\"30\" y2 =\"50\"  stroke-dasharray = "
                        "\"3,1\"  stroke = \"black\" stroke-width = \"0.3\"/>\n"),
              std::string::npos);
    std::remove(path.c_str());
    std::remove((sxtest::data_dir() + "/svg_counts.txt").c_str());
}
