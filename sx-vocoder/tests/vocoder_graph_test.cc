/*
 * Runs encoder and decoder blocks back to back in a flow graph and demands the same output samples
 * whatever max_noutput the run is given. The test makes a two-sine signal; round_trip builds
 * source, encoder, decoder and sink, runs them in a forked child and gets the samples back over a
 * pipe, as a byte count followed by the data. The suite runs twice, with SX_SCHEDULER set to TPB
 * and to STS by the fixture.
 */
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>
#include <vocoder_alaw_decode_bs.h>
#include <vocoder_alaw_encode_sb.h>
#include <vocoder_codec2_decode_ps.h>
#include <vocoder_codec2_encode_sp.h>
#include <vocoder_cvsd_decode_bs.h>
#include <vocoder_cvsd_encode_sb.h>
#include <vocoder_g721_encode_sb.h>
#include <vocoder_g723_24_decode_bs.h>
#include <vocoder_gsm_fr_decode_ps.h>
#include <vocoder_gsm_fr_encode_sp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class VocoderGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // Set before the test body builds its graphs; the forked children inherit it with the rest of
    // the environment.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

std::vector<short> tone(int n)
{
    // The two amplitudes add up to at most 9000 + 3000 = 12000, so the cast to short cannot
    // overflow.
    std::vector<short> v(n);
    for (int i = 0; i < n; i++)
        v[i] = static_cast<short>(9000 * std::sin(0.07 * i) + 3000 * std::sin(0.31 * i + 1));
    return v;
}

// Samples through an encoder and a decoder into a sink. The graph runs in a
// forked child that sends the samples back: codec2's decoder draws from a
// process-wide random generator, so each run must start from the same one.
std::vector<short> round_trip(const std::function<sx_block_sptr()>& enc,
                              const std::function<sx_block_sptr()>& dec,
                              const std::vector<short>& in, int max_noutput)
{
    sx_top_block_sptr tb = sx_make_top_block("vocoder_graph");
    auto src = sx_make_vector_source_s(in, false, 1);
    auto e = enc();
    auto d = dec();
    auto sink = sx_make_vector_sink_s(1);
    tb->connect(src, 0, e, 0);
    tb->connect(e, 0, d, 0);
    tb->connect(d, 0, sink, 0);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        ADD_FAILURE() << "fork failed";
        return {};
    }
    if (pid == 0) {
        close(fds[0]);
        // Only the child runs the graph, so the parent's blocks and random generator stay as they
        // were for the next run.
        tb->run(max_noutput);
        std::vector<short> out = sink->data();
        size_t n = out.size() * sizeof(short);
        bool ok = write(fds[1], &n, sizeof n) == ssize_t(sizeof n) &&
                  write(fds[1], out.data(), n) == ssize_t(n);
        // _exit skips the atexit handlers and stdio flushing inherited from the test process,
        // which exit would run a second time.
        _exit(ok ? 0 : 1);
    }
    // With its own write end open the parent would never see end of file if the child died early.
    close(fds[1]);
    size_t n = 0;
    std::vector<short> out;
    if (read(fds[0], &n, sizeof n) == ssize_t(sizeof n)) {
        out.resize(n / sizeof(short));
        char* p = reinterpret_cast<char*>(out.data());
        size_t got = 0;
        ssize_t r;
        // A pipe may hand over the data in pieces. Draining it before waitpid also keeps a child
        // with more output than the pipe holds from blocking forever.
        while (got < n && (r = read(fds[0], p + got, n - got)) > 0)
            got += size_t(r);
        if (got != n)
            out.clear();
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return out;
}

} // namespace

TEST_P(VocoderGraph, EveryBlockGivesTheSameItemsWhateverTheCallSizes)
{
    // 1920 samples are twelve whole GSM frames of 160, so the size check below can ask for as many
    // samples out as in.
    std::vector<short> in = tone(160 * 12);
    struct Chain {
        const char* name;
        std::function<sx_block_sptr()> enc, dec;
    } chains[] = {
        {"alaw", [] { return vocoder_make_alaw_encode_sb(); },
         [] { return vocoder_make_alaw_decode_bs(); }},
        {"g721 into g723_24", [] { return vocoder_make_g721_encode_sb(); },
         [] { return vocoder_make_g723_24_decode_bs(); }},
        {"cvsd",
         [] { return vocoder_make_cvsd_encode_sb(10, 4096, 0.9, 0.98, 100, 4, 32000, -32000); },
         [] { return vocoder_make_cvsd_decode_bs(10, 4096, 0.9, 0.98, 100, 4, 32000, -32000); }},
        {"gsm", [] { return vocoder_make_gsm_fr_encode_sp(); },
         [] { return vocoder_make_gsm_fr_decode_ps(); }},
        {"codec2", [] { return vocoder_make_codec2_encode_sp(); },
         [] { return vocoder_make_codec2_decode_ps(); }},
    };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.name);
        std::vector<short> ref = round_trip(c.enc, c.dec, in, 100000);
        ASSERT_EQ(in.size(), ref.size());
        for (int m : {1, 7})
            EXPECT_EQ(ref, round_trip(c.enc, c.dec, in, m)) << m;
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, VocoderGraph, ::testing::Values("TPB", "STS"));
