#include "loopback_support.h"
#include "scratch_cwd.h"

#include <atsc_bit_timing_loop.h>
#include <atsc_deinterleaver.h>
#include <atsc_depad.h>
#include <atsc_derandomizer.h>
#include <atsc_equalizer.h>
#include <atsc_field_sync_demux.h>
#include <atsc_field_sync_mux.h>
#include <atsc_fpll.h>
#include <atsc_fs_checker.h>
#include <atsc_interleaver.h>
#include <atsc_pad.h>
#include <atsc_randomizer.h>
#include <atsc_rs_decoder.h>
#include <atsc_rs_encoder.h>
#include <atsc_trellis_encoder.h>
#include <atsc_viterbi_decoder.h>

#include <oracle.h>

#include <sx_dc_blocker.h>
#include <sx_fir_filter.h>
#include <sx_firdes.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int P = ATSC_TS_PACKET_BYTES;
constexpr int FIELD_PACKETS = ATSC_DATA_SEGMENTS_PER_FIELD;
constexpr double SAMPLE_RATE = 19.2e6;
constexpr double SYMBOL_RATE = 4.5e6 / 286 * 684;

// The transmit chain from transport packets to the symbol values of the
// segments (field syncs included), 832 per segment.
std::vector<unsigned char> transmit(const std::vector<unsigned char>& ts)
{
    auto tb = sx_make_top_block("atsc_transmit");
    auto src = sx_make_vector_source_b(ts, false, 1);
    auto sink = sx_make_vector_sink_b(sizeof(atsc_data_segment));
    std::vector<sx_basic_block_sptr> chain{
        atsc_make_pad(),         atsc_make_randomizer(),      atsc_make_rs_encoder(),
        atsc_make_interleaver(), atsc_make_trellis_encoder(), atsc_make_field_sync_mux()};
    atsctest::connect_chain(tb, src, chain, sink);
    tb->run();
    const auto records = sink->data();
    std::vector<unsigned char> symbols;
    for (size_t k = 0; k + sizeof(atsc_data_segment) <= records.size();
         k += sizeof(atsc_data_segment)) {
        atsc_data_segment s;
        std::memcpy(&s, &records[k], sizeof s);
        symbols.insert(symbols.end(), s.data, s.data + ATSC_SEGMENT_SYMBOLS);
    }
    return symbols;
}

// The receive chain from 19.2 MS/s samples to transport packets: carrier
// loop, root-raised-cosine matched filter, DC blocker for the pilot,
// timing loop, field sync checker, equaliser, field sync demultiplexer and
// the decoders.
std::vector<unsigned char> receive(const std::vector<float>& samples, int max)
{
    auto tb = sx_make_top_block("atsc_receive");
    auto src = sx_make_vector_source_f(samples, false, 1);
    auto fpll = atsc_make_fpll();
    // The real baseband pulse's edge spans 0.31 MHz either side of half the
    // symbol rate. At unity gain the data levels come out near -7 ... 7;
    // a gain of 1.4 speeds the equaliser's training, whose step grows with
    // the power of its input.
    auto matched =
        sx_make_fir_filter_fff(1, sx_firdes::root_raised_cosine(1.4, SAMPLE_RATE, SYMBOL_RATE,
                                                                0.31e6 / (SYMBOL_RATE / 2), 87));
    // A notch about 10 kHz wide: a wider one takes away more of the data
    // next to the pilot than the equaliser gives back.
    auto pilot = sx_make_dc_blocker_ff(2048, true);
    auto timing = atsc_make_bit_timing_loop();
    auto checker = atsc_make_fs_checker();
    auto eq = atsc_make_equalizer();
    auto demux = atsc_make_field_sync_demux();
    auto sink = sx_make_vector_sink_b(1);
    tb->connect(src, 0, fpll, 0);
    tb->connect(fpll, 0, matched, 0);
    tb->connect(matched, 0, pilot, 0);
    tb->connect(pilot, 0, timing, 0);
    for (int k = 0; k < 2; k++) {
        tb->connect(timing, k, checker, k);
        tb->connect(checker, k, eq, k);
        tb->connect(eq, k, demux, k);
    }
    atsctest::connect_chain(tb, demux,
                            {atsc_make_viterbi_decoder(), atsc_make_deinterleaver(),
                             atsc_make_rs_decoder(), atsc_make_derandomizer(), atsc_make_depad()},
                            sink);
    tb->run(max);
    return sink->data();
}

class AtscReceiveChain : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

} // namespace

// Five fields through the transmit chain, a real 8-VSB signal made of them
// (pilot, 300 Hz carrier offset, noise at 30 dB, an echo of 0.1 after
// 1.5 us), and back through the receive chain: once the loops have locked
// (the second field sync is the first found) and the equaliser has
// trained, every packet comes out intact and in order, however the calls
// are split.
TEST_P(AtscReceiveChain, RecoversTheTransportStreamFromAVsbSignal)
{
    atsctest::in_scratch_dir dir(std::string("atsc-rx-") + GetParam());
    const int fields = 5;
    const auto ts = atsctest::transport_stream(fields * FIELD_PACKETS, 7);
    const std::string prefix = std::string("vsb_") + GetParam() + "_";
    sxtest::write_vector(prefix + "segments.bin", transmit(ts));
    sxtest::run_oracle("atsc_vsb_signal.py", prefix + " 9 300 30 0.1 1.5");
    const auto samples = sxtest::read_vector<float>(prefix + "signal.bin");
    std::remove((sxtest::data_dir() + "/" + prefix + "segments.bin").c_str());
    std::remove((sxtest::data_dir() + "/" + prefix + "signal.bin").c_str());

    // Where each packet of the stream sits, by its content.
    std::map<std::string, int> where;
    for (int m = 0; m < static_cast<int>(ts.size() / P); m++)
        where[std::string(reinterpret_cast<const char*>(&ts[static_cast<size_t>(m) * P]), P)] = m;

    for (int max : {1, 7, 100000}) {
        SCOPED_TRACE(max);
        const auto got = receive(samples, max);
        const int n = static_cast<int>(got.size() / P);
        auto packet = [&got](int k) {
            return std::string(reinterpret_cast<const char*>(&got[static_cast<size_t>(k) * P]), P);
        };
        // From the last packet that is not intact on, every packet is the
        // next one sent.
        int clean = n;
        while (clean > 0 && where.count(packet(clean - 1)))
            clean--;
        // One mark per packet out: '.' in order, 'o' out of order, 'M'
        // marked as a transport error, 'x' wrong and unmarked.
        std::string marks;
        const int m0 = clean < n ? where[packet(clean)] : 0;
        for (int k = 0; k < n; k++) {
            const auto p = packet(k);
            marks += where.count(p)  ? (where[p] - k == m0 - clean ? '.' : 'o')
                     : (p[1] & 0x80) ? 'M'
                                     : 'x';
        }
        ASSERT_LT(clean, n) << "no packet recovered of " << n;
        for (int k = clean; k < n; k++)
            ASSERT_EQ(where[packet(k)], m0 + k - clean) << "packet " << k << ": " << marks;
        // Locked and trained within the first fields; two fields intact.
        EXPECT_LT(m0, 3 * FIELD_PACKETS) << marks;
        EXPECT_GT(n - clean, 2 * FIELD_PACKETS) << marks;
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, AtscReceiveChain, ::testing::Values("TPB", "STS"));
