// Buffers past the machine's System V segment limit: once the process's
// System V factory cannot make a buffer, the next factory that works makes
// it and the rest of the process's buffers; when none can, the buffer fails
// with a std::bad_alloc that says what ran out. Each case runs in a fresh
// process inside an IPC namespace of its own (the program runs itself with
// the probe below), whose segment limit it lowers; the machine's limit and
// segments are not touched.

#include "child_process.h"

#include <sx_copy.h>
#include <sx_preferences.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>
#include <sx_vmcircbuf_sysconfig.h>
#include <sx_vmcircbuf_sysv_shm.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>

namespace {

const int NCOPIES = 30;
const int SEGMENT_LIMIT = 16;

// System V segments in use in the process's IPC namespace.
int segments_in_use()
{
    struct shm_info info;
    std::memset(&info, 0, sizeof(info));
    if (shmctl(0, SHM_INFO, reinterpret_cast<struct shmid_ds*>(&info)) == -1)
        return -1;
    return int(info.used_ids);
}

// Moves the process into an IPC namespace of its own whose segment limit
// is SEGMENT_LIMIT; false (after a "skip:" line) when that is refused.
bool private_segment_limit()
{
    if (unshare(CLONE_NEWIPC) == -1) {
        std::printf("skip: unshare(CLONE_NEWIPC): %s\n", std::strerror(errno));
        return false;
    }
    FILE* f = std::fopen("/proc/sys/kernel/shmmni", "w");
    if (!f || std::fprintf(f, "%d\n", SEGMENT_LIMIT) < 0 || std::fclose(f) != 0) {
        std::printf("skip: cannot lower kernel.shmmni in the namespace: %s\n",
                    std::strerror(errno));
        return false;
    }
    return true;
}

// Runs vector source -> NCOPIES copies -> vector sink through the System V
// factory, stored as the preference. With SX_FALLBACK_PROBE=none, the other
// factories cannot work either (no file may grow), so start() fails.
class fallback_probe : public ::testing::Test {
    void TestBody() override
    {
        if (!private_segment_limit())
            return;
        sx_vmcircbuf_sysconfig::set_default_factory(sx_vmcircbuf_sysv_shm_factory::singleton());
        const bool none = std::string(std::getenv("SX_FALLBACK_PROBE")) == "none";
        if (none) {
            // No file may grow to two pages: ftruncate fails with EFBIG for
            // the shared-memory-object and the temporary-file factories,
            // while this process's output (files of the parent) still fits.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small_files = {6144, 6144};
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small_files), 0);
        }

        std::vector<int> count(200000);
        for (size_t i = 0; i < count.size(); i++)
            count[i] = int(i) * 5 - 17;
        {
            sx_top_block_sptr tb = sx_make_top_block("chain");
            auto sink = sx_make_vector_sink_i(1);
            sx_basic_block_sptr prev = sx_make_vector_source_i(count, false, 1);
            for (int i = 0; i < NCOPIES; i++) {
                sx_basic_block_sptr copy = sx_make_copy(sizeof(int));
                tb->connect(prev, 0, copy, 0);
                prev = copy;
            }
            tb->connect(prev, 0, sink, 0);
            try {
                tb->run();
                std::printf("items %s\n", sink->data() == count ? "all" : "not all");
            } catch (const std::bad_alloc& e) {
                std::printf("bad_alloc: %s\n", e.what());
            }
        }
        std::printf("segments left %d\n", segments_in_use());
        const char* stored = sx_preferences::get("sx_vmcircbuf_default_factory");
        std::printf("stored %s\n", stored ? stored : "(none)");
        std::printf("process factory %s\n", sx_vmcircbuf_sysconfig::get_default_factory()->name());
    }
};

const bool probe_registered = [] {
    if (!std::getenv("SX_FALLBACK_PROBE"))
        return false;
    ::testing::RegisterTest("FallbackProbe", "RunsAChain", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new fallback_probe; });
    return true;
}();

sxtest::child_result run_probe(const std::string& kind, const sxtest::scratch_dir& home)
{
    sxtest::child_options options;
    options.timeout_seconds = 120;
    return sxtest::run_child({sxtest::self_path(), "--gtest_filter=FallbackProbe.RunsAChain"},
                             {{"SX_FALLBACK_PROBE", kind}, {"HOME", home.path()}}, {}, options);
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(VmcircbufFallback, ChainPastTheSegmentLimitRunsOnTheNextFactory)
{
    sxtest::scratch_dir home("fallback-home");
    sxtest::child_result r = run_probe("next", home);
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    if (has(r.out, "skip: "))
        GTEST_SKIP() << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "items all\n")) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "segments left 0\n")) << r.out;
    // The change holds for this process only; the preference stays.
    EXPECT_TRUE(has(r.out, "stored sx_vmcircbuf_sysv_shm_factory\n")) << r.out;
    EXPECT_TRUE(has(r.out, "process factory sx_vmcircbuf_mmap_shm_open_factory\n")) << r.out;
    const std::string change =
        "sx_vmcircbuf_sysconfig: sx_vmcircbuf_sysv_shm_factory could not make a buffer; this "
        "process takes its buffers from sx_vmcircbuf_mmap_shm_open_factory from now on\n";
    EXPECT_TRUE(has(r.err, change)) << r.err;
    // Said once, and no buffer failed.
    EXPECT_EQ(r.err.find(change), r.err.rfind(change)) << r.err;
    EXPECT_FALSE(has(r.err, "failed to allocate")) << r.err;
}

TEST(VmcircbufFallback, NoFactoryLeftFailsWithABadAllocThatSaysWhatRanOut)
{
    sxtest::scratch_dir home("fallback-home");
    sxtest::child_result r = run_probe("none", home);
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    if (has(r.out, "skip: "))
        GTEST_SKIP() << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "bad_alloc: sx_buffer::allocate_buffer: failed to allocate buffer of "
                           "size "))
        << r.out;
    EXPECT_TRUE(has(r.out, "no memory factory could make it: sx_vmcircbuf_sysv_shm_factory: "
                           "sx_vmcircbuf_sysv_shm: shmget"))
        << r.out;
    EXPECT_TRUE(has(r.out, "System V shared-memory segments, kernel.shmmni")) << r.out;
    EXPECT_TRUE(has(r.out, "segments left 0\n")) << r.out;
    EXPECT_TRUE(has(r.out, "stored sx_vmcircbuf_sysv_shm_factory\n")) << r.out;
    EXPECT_TRUE(has(r.out, "process factory sx_vmcircbuf_sysv_shm_factory\n")) << r.out;
}

} // namespace
