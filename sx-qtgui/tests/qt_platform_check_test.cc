// A Qt sink made where no Qt platform can start: Qt itself, in a plain
// program, ends the process with its reasons; the sink raises them instead
// and the process goes on. Qt's own output is the oracle for the text.

#include "child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct platform_case {
    const char* label;
    std::map<std::string, std::string> env;
    bool starts; // whether Qt finds a platform that starts
};

void PrintTo(const platform_case& c, std::ostream* os)
{
    *os << c.label;
}

const platform_case platform_cases[] = {
    {"nothing_set", {}, false},
    {"unknown_platform", {{"QT_QPA_PLATFORM", "nonexistent"}}, false},
    {"display_nobody_serves", {{"DISPLAY", ":7391"}}, false},
    {"wayland_session", {{"XDG_SESSION_TYPE", "wayland"}}, false},
    {"xcb_with_plugin_path",
     {{"QT_QPA_PLATFORM", "xcb"}, {"QT_QPA_PLATFORM_PLUGIN_PATH", "/nonexistent"}},
     false},
    {"two_unknown", {{"QT_QPA_PLATFORM", "nonexistent;wayland"}}, false},
    {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
    {"fallback_to_offscreen", {{"QT_QPA_PLATFORM", "nonexistent;offscreen"}}, true},
    {"offscreen_with_arguments", {{"QT_QPA_PLATFORM", "OffScreen:foo=1"}}, true},
};

std::string without_trailing_newlines(std::string s)
{
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

sxtest::child_result run_helper(const char* mode, const platform_case& c)
{
    // Only the case's own variables choose the platform. Leaks at exit are
    // Qt's application object, which the helper never deletes.
    std::map<std::string, std::string> env = c.env;
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
    std::vector<std::string> unset;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                             "QT_QPA_PLATFORM_PLUGIN_PATH", "XDG_SESSION_TYPE"})
        if (!c.env.count(name))
            unset.push_back(name);
    return sxtest::run_child({SX_QTGUI_PLATFORM_HELPER, mode}, env, unset, {60, false});
}

class QtPlatform : public ::testing::TestWithParam<platform_case> {};

TEST_P(QtPlatform, SinkRaisesWhatQtWouldEndTheProcessWith)
{
    const platform_case& c = GetParam();
    const sxtest::child_result qt = run_helper("qt", c);
    const sxtest::child_result sink = run_helper("sink", c);
    ASSERT_FALSE(qt.timed_out || sink.timed_out);

    if (c.starts) {
        ASSERT_EQ(qt.exit_code, 0) << qt.err;
        EXPECT_EQ(sink.exit_code, 0) << sink.err;
        EXPECT_EQ(sink.out, qt.out);
        EXPECT_EQ(sink.out, "made offscreen");
        return;
    }
    // Qt aborts; the sink's error is Qt's text, also written on stderr.
    ASSERT_NE(qt.signal, 0) << qt.out;
    const std::string reason = without_trailing_newlines(qt.err);
    ASSERT_NE(reason.find("This application failed to start because no Qt platform plugin could "
                          "be initialized."),
              std::string::npos)
        << reason;
    EXPECT_EQ(sink.exit_code, 0) << "signal " << sink.signal << "\n" << sink.err;
    EXPECT_EQ(sink.out, "runtime_error: " + reason);
    EXPECT_EQ(sink.err, reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Environments, QtPlatform, ::testing::ValuesIn(platform_cases),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
