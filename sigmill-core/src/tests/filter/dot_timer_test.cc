// The dot_timer_* programs, run with one round instead of 800.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// A program to run and the implementation names its report must show, in the order of the lines.
struct timer_case {
    const char* program;
    std::vector<std::string> names;
};

// gtest finds this through the parameter's type when it prints a test case, so it must stay in the
// namespace of timer_case.
void PrintTo(const timer_case& c, std::ostream* os)
{
    *os << c.program;
}

// Reads the literal `lit` at `at`.
bool literal(const std::string& s, size_t& at, const std::string& lit)
{
    // compare stops at the end of s, so a line that is too short simply differs. at moves only on
    // a match and must not be past the end.
    if (s.compare(at, lit.size(), lit) != 0)
        return false;
    at += lit.size();
    return true;
}

// Reads one or more characters for which `accept` holds.
template <typename F> bool run_of(const std::string& s, size_t& at, F accept)
{
    // Takes as many characters as it can and never gives one back, so what follows must start with
    // a character that accept refuses.
    size_t start = at;
    while (at < s.size() && accept(s[at]))
        at++;
    return at > start;
}

// One report line: the name right-aligned in 10 columns, then
// ": taps:  256  input: 50000  cpu: <spaces><digits>.<3 digits>  taps/sec: <spaces><figure>  ".
bool matches_report(const std::string& line, const std::string& name)
{
    auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    auto space = [](char ch) { return ch == ' '; };
    size_t at = 0;
    // The padding is 10 minus the name's length, 3 spaces for "generic"; the subtraction is
    // unsigned, so names may have at most 10 characters.
    if (!literal(line, at,
                 std::string(10 - name.size(), ' ') + name + ": taps:  256  input: 50000  cpu:") ||
        !run_of(line, at, space) || !run_of(line, at, digit) || !literal(line, at, "."))
        return false;
    // at - frac counts the digits after the point: 0.012 passes and 0.12 does not.
    size_t frac = at;
    if (!run_of(line, at, digit) || at - frac != 3 || !literal(line, at, "  taps/sec:") ||
        !run_of(line, at, space) || !run_of(line, at, [](char ch) { return ch != ' '; }))
        return false;
    // The rest of the line must be exactly two spaces, so anything after them fails too.
    return line.compare(at, std::string::npos, "  ") == 0;
}

class DotTimer : public ::testing::TestWithParam<timer_case> {};

TEST_P(DotTimer, PrintsOneLinePerImplementationAndNoFactoryNote)
{
    const timer_case& c = GetParam();
    const std::string err = std::string(SX_TEST_DATA_DIR) + "/" + c.program + ".stderr";
    // popen carries only the standard output, so the error output goes to a file and is checked by
    // itself.
    const std::string cmd = std::string("SX_DOT_TIMER_ROUNDS=1 '") + SX_BINARY_DIR +
                            "/sigmill-core/" + c.program + "' 2>'" + err + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    size_t n;
    // Reads up to the end of the pipe before pclose waits, so the program cannot block on a full
    // pipe.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = pclose(p);
    // The exit status has a meaning only after a normal exit, so a death by signal stops the test
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::ifstream ef(err);
    std::stringstream errtext;
    errtext << ef.rdbuf();
    std::remove(err.c_str());
    EXPECT_EQ(errtext.str(), "");

    // One round is 50000 calls; the name is right-aligned in 10 columns.
    std::istringstream lines(out);
    std::string line;
    size_t count = 0;
    while (std::getline(lines, line)) {
        // Stops at a surplus line before names is indexed past its end.
        ASSERT_LT(count, c.names.size()) << out;
        const std::string name = c.names[count];
        EXPECT_TRUE(matches_report(line, name)) << "'" << line << "'";
        count++;
    }
    EXPECT_EQ(count, c.names.size()) << out;
    // getline also accepts a last line without a newline, so the ending needs its own check. Empty
    // output is turned into '\0', which fails without calling back() on an empty string.
    EXPECT_EQ(out.empty() ? '\0' : out.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(AllKinds, DotTimer,
                         ::testing::Values(timer_case{"dot_timer_ccc", {"generic"}},
                                           timer_case{"dot_timer_ccf", {"generic", "armv7_a"}},
                                           timer_case{"dot_timer_fcc", {"generic"}},
                                           timer_case{"dot_timer_fff", {"generic", "armv7_a"}},
                                           timer_case{"dot_timer_fsf", {"generic"}},
                                           timer_case{"dot_timer_scc", {"generic"}}),
                         [](const ::testing::TestParamInfo<timer_case>& info) {
                             return std::string(info.param.program);
                         });

} // namespace
