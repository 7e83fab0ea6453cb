// Graphs run whatever the home directory is: missing, a regular file,
// read-only, or unset. What the library keeps there for itself (the memory
// factory's choice, the FFT wisdom) is then only reported. Each case runs in
// a fresh process: the test program runs itself with the probe below.

#include "child_process.h"

#include <sx_fft_vcc.h>
#include <sx_head.h>
#include <sx_null_source.h>
#include <sx_top_block.h>
#include <sx_types.h>
#include <sx_vector_sink.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int FFT_SIZE = 64;
const int FFT_VECTORS = 100;

// The first graph of the README, or the same with an FFT block, chosen by
// SX_HOME_PROBE; prints the number of items its sink got. Registered only
// in the child processes of the tests below.
class home_probe : public ::testing::Test {
    void TestBody() override
    {
        const std::string graph = std::getenv("SX_HOME_PROBE");
        sx_top_block_sptr tb = sx_make_top_block("first");
        size_t items = 0;
        if (graph == "first") {
            auto src = sx_make_null_source(sizeof(float));
            auto head = sx_make_head(sizeof(float), 1000000);
            auto sink = sx_make_vector_sink_f(1);
            tb->connect(src, 0, head, 0);
            tb->connect(head, 0, sink, 0);
            tb->run();
            items = sink->data().size();
        } else {
            const size_t vector_size = sizeof(sx_complex) * FFT_SIZE;
            auto src = sx_make_null_source(vector_size);
            auto fft = sx_make_fft_vcc(FFT_SIZE, true, {}, false, 1);
            auto head = sx_make_head(vector_size, FFT_VECTORS);
            auto sink = sx_make_vector_sink_c(FFT_SIZE);
            tb->connect(src, 0, fft, 0);
            tb->connect(fft, 0, head, 0);
            tb->connect(head, 0, sink, 0);
            tb->run();
            items = sink->data().size();
        }
        std::printf("items %zu\n", items);
    }
};

const bool probe_registered = [] {
    if (!std::getenv("SX_HOME_PROBE"))
        return false;
    ::testing::RegisterTest("HomeProbe", "RunsAGraph", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new home_probe; });
    return true;
}();

enum home_kind { MISSING, REGULAR_FILE, READ_ONLY, UNSET };

struct home_case {
    const char* name;
    home_kind kind;
    const char* cause; // why nothing can be written there; null when it can
};

struct graph_case {
    const char* graph;
    size_t items;
};

void PrintTo(const home_case& h, std::ostream* os)
{
    *os << h.name;
}

void PrintTo(const graph_case& g, std::ostream* os)
{
    *os << g.graph;
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HomeDirectory
    : public ::testing::TestWithParam<std::tuple<home_case, graph_case, const char*>> {};

TEST_P(HomeDirectory, GraphRunsAndWhatCannotBeKeptIsOnlyReported)
{
    const home_case& h = std::get<0>(GetParam());
    const graph_case& g = std::get<1>(GetParam());
    const char* scheduler = std::get<2>(GetParam());

    sxtest::scratch_dir base("home-kinds");
    // Where the library keeps its files: HOME, or without it TMP (APPDATA
    // is unset in every case).
    std::string home = base.path() + "/home";
    std::map<std::string, std::string> env = {{"SX_HOME_PROBE", g.graph},
                                              {"SX_SCHEDULER", scheduler}};
    std::vector<std::string> unset = {"APPDATA"};
    sxtest::child_options options;
    options.timeout_seconds = 120;
    switch (h.kind) {
    case MISSING:
        break;
    case REGULAR_FILE:
        std::ofstream(home) << "not a directory";
        break;
    case READ_ONLY:
        // Root writes into a directory of mode 0555 unless the child gives
        // up that right, which the option does.
        fs::create_directory(home);
        fs::permissions(home, fs::perms(0555));
        options.obey_file_modes = true;
        break;
    case UNSET:
        fs::create_directory(home);
        env["TMP"] = home;
        unset.push_back("HOME");
        break;
    }
    if (h.kind != UNSET)
        env["HOME"] = home;

    // Nothing is kept, so the second process finds what the first did.
    const int runs = h.cause ? 2 : 1;
    for (int run = 0; run < runs; run++) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        sxtest::child_result r = sxtest::run_child(
            {sxtest::self_path(), "--gtest_filter=HomeProbe.RunsAGraph"}, env, unset, options);
        ASSERT_FALSE(r.timed_out) << r.err;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("items " + std::to_string(g.items) + "\n"), std::string::npos)
            << r.out;

        // The FFT block plans (and keeps its wisdom) when it is made, the
        // buffers choose their memory when the graph starts.
        std::string err;
        if (h.cause && std::string(g.graph) == "fft")
            err += "sxi_fftw: " + home + "/.sx_fftw_wisdom: " + h.cause + "\n";
        err += home + "/.sigmill/prefs/sx_vmcircbuf_default_factory: " +
               (h.kind == REGULAR_FILE ? "Not a directory" : "No such file or directory") +
               "\nsx_vmcircbuf_createfilemapping: createfilemapping is not available\n";
        if (h.cause)
            err += home + "/.sigmill: " + h.cause + "\n";
        EXPECT_EQ(r.err, err);
    }

    if (h.kind == UNSET) {
        EXPECT_EQ(contents(home + "/.sigmill/prefs/sx_vmcircbuf_default_factory"),
                  "sx_vmcircbuf_sysv_shm_factory");
    } else if (h.kind == READ_ONLY) {
        EXPECT_TRUE(fs::is_empty(home));
        fs::permissions(home, fs::perms(0755));
    } else if (h.kind == MISSING) {
        EXPECT_FALSE(fs::exists(home));
    }
}

const home_case home_cases[] = {
    {"Missing", MISSING, "No such file or directory"},
    {"RegularFile", REGULAR_FILE, "Not a directory"},
    {"ReadOnly", READ_ONLY, "Permission denied"},
    {"Unset", UNSET, nullptr},
};
const graph_case graph_cases[] = {
    {"first", 1000000},
    {"fft", size_t(FFT_SIZE) * FFT_VECTORS},
};

INSTANTIATE_TEST_SUITE_P(Kinds, HomeDirectory,
                         ::testing::Combine(::testing::ValuesIn(home_cases),
                                            ::testing::ValuesIn(graph_cases),
                                            ::testing::Values("TPB", "STS")),
                         [](const ::testing::TestParamInfo<HomeDirectory::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).graph + "_" + std::get<2>(info.param);
                         });

} // namespace
