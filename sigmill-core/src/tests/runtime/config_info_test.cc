/*
 * Runs sigmill-config-info from the build tree through a shell and checks its standard output and
 * exit status. The printed facts are compared with the library's own functions and the configured
 * prefix, the help text line by line. The tests tell three outcomes apart: status 0 for facts, 1
 * for help, and some other value for a command line that cannot be parsed.
 */
#include <sx_constants.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct run_result {
    std::string out;
    // The exit status, or -1 when the command could not be started or did not exit normally.
    int status;
};

// Runs the program with the given arguments; stdout is captured, stderr is
// sent where `stderr_to` says.
run_result run(const std::string& args, const std::string& stderr_to = "/dev/null")
{
    // Only the program path is quoted. The shell splits args into words and also obeys
    // redirections in it, which the last test uses.
    std::string cmd = std::string("'") + SX_BINARY_DIR + "/sigmill-core/sigmill-config-info' " +
                      args + " 2>" + stderr_to;
    run_result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        r.status = -1;
        return r;
    }
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// A final line end adds no empty line, but an empty line before it counts: "a\n\n" gives "a" and
// "".
std::vector<std::string> lines(const std::string& s)
{
    std::vector<std::string> result;
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find('\n', start);
        if (end == std::string::npos)
            end = s.size();
        result.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// The help text: the caption, then the six options in their declared order.
void expect_help(const std::string& out)
{
    std::vector<std::string> l = lines(out);
    // Caption, six options and an empty line make eight. A mismatch leaves this function before l
    // is indexed.
    ASSERT_EQ(8u, l.size()) << out;
    EXPECT_EQ("Program options: sigmill [options]:", l[0]);
    const char* expected[][2] = {
        {"-h [ --help ]", "print help message"},
        {"--prefix", "print sigmill installation prefix"},
        {"--sysconfdir", "print sigmill system configuration directory"},
        {"--prefsdir", "print sigmill preferences directory"},
        {"--builddate", "print sigmill build date (RFC2822 format)"},
        {"-v [ --version ]", "print sigmill version"},
    };
    // The option library lines the descriptions up in one column after the
    // widest option.
    const size_t column = l[1].find(expected[0][1]);
    for (size_t i = 0; i < 6; i++) {
        const std::string& line = l[i + 1];
        const std::string option = std::string("  ") + expected[i][0];
        EXPECT_EQ(0u, line.find(option + " ")) << line;
        EXPECT_EQ(column, line.find(expected[i][1])) << line;
        // The gap must be all spaces: if the column is 19, "  --prefix" takes 10 characters and 9
        // spaces follow.
        EXPECT_EQ(std::string(column - option.size(), ' '),
                  line.substr(option.size(), column - option.size()));
        EXPECT_EQ(column + std::string(expected[i][1]).size(), line.size()) << line;
    }
    // The option list is followed by one more line end.
    EXPECT_EQ("", l[7]);
}

} // namespace

TEST(ConfigInfo, HelpIsPrintedWithStatusOne)
{
    // No arguments at all also means help, and a help option wins over others whether it comes
    // first or last.
    for (const char* args : {"", "--help", "-h", "-h --prefix", "--version --help"}) {
        SCOPED_TRACE(args);
        run_result r = run(args);
        EXPECT_EQ(1, r.status);
        expect_help(r.out);
    }
}

TEST(ConfigInfo, FactsComeInFixedOrder)
{
    struct Case {
        const char* args;
        std::string out;
    };
    const std::string all = sx_prefix() + "\n" + sx_sysconfdir() + "\n" + sx_prefsdir() + "\n" +
                            sx_build_date() + "\n" + sx_version() + "\n";
    // The order of the options must not matter: "--version --prefix" still prints the prefix
    // first, and the last case asks for all five in reverse.
    const Case cases[] = {
        {"--prefsdir", std::string(SX_INSTALL_PREFIX) + "/etc/sigmill/conf.d\n"},
        {"--version --prefix", std::string(SX_INSTALL_PREFIX) + "\n" + sx_version() + "\n"},
        {"-v", sx_version() + "\n"},
        {"--sysconfdir", std::string(SX_INSTALL_PREFIX) + "/etc\n"},
        {"--builddate", sx_build_date() + "\n"},
        {"--version --builddate --prefsdir --sysconfdir --prefix", all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        run_result r = run(c.args);
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(c.out, r.out);
    }
}

TEST(ConfigInfo, UnparsableCommandLineEndsWithAReportAndFailure)
{
    // Unknown options, and options that take no value with text attached to them.
    for (const char* args : {"--no-such-option", "--prefix=yes", "-x", "-v3"}) {
        SCOPED_TRACE(args);
        run_result quiet = run(args);
        EXPECT_NE(0, quiet.status);
        // Status 1 is taken by help, so an error must be distinguishable from it.
        EXPECT_NE(1, quiet.status);
        EXPECT_EQ("", quiet.out);
        // The report goes to the standard error stream.
        run_result report = run(std::string(args) + " 3>&1 1>/dev/null", "&3");
        // Redirections apply from left to right: 3 takes over the pipe, 1 goes to /dev/null, and
        // the "2>&3" added by run sends the errors to the pipe. So out holds the report alone.
        EXPECT_FALSE(report.out.empty());
    }
}
