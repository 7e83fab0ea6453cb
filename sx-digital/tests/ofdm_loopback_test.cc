/*
 * Sends packets through an OFDM transmit chain, a channel model and a receive chain, and checks
 * that payloads and whitener numbers come back unchanged. transmit() runs one flow graph to its
 * end and returns the samples with a parallel stream of frame marks. receive() feeds both to a
 * second graph and drains its message queue, so one transmission can be received again with other
 * call sizes. Frame timing comes from the transmitter's own flags, moved by the measured channel
 * delay, not from a synchroniser. A second test changes the sink's tables and fills the mapper's
 * queue while a graph runs.
 */
#include <digital_ofdm_cyclic_prefixer.h>
#include <digital_ofdm_frame_acquisition.h>
#include <digital_ofdm_frame_sink.h>
#include <digital_ofdm_insert_preamble.h>
#include <digital_ofdm_mapper_bcv.h>
#include <digital_ofdm_sampler.h>

#include <sx_channel_model.h>
#include <sx_fft_vcc.h>
#include <sx_message.h>
#include <sx_null_sink.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace {

typedef sx_complex c;

const unsigned OCC = 200, FFT = 512, CP = 128, SPACING = FFT + CP;

// Puts the scheduler name into the environment before the test body builds its graphs, and removes
// it afterwards so that the choice does not carry over into later tests of the same process.
class OfdmLoopback : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// Spreads m points evenly over the unit circle. Four points are turned by 45 degrees and so lie at
// 45, 135, 225 and 315 degrees; other sizes start at angle 0.
std::vector<sx_complex> psk(int m)
{
    std::vector<sx_complex> p;
    for (int k = 0; k < m; k++)
        p.push_back(std::polar(1.0f, float(2 * M_PI * k / m + (m == 4 ? M_PI / 4 : 0))));
    return p;
}

// The low two bits of k choose the real level and the high two the imaginary one, out of -3, -1, 1
// and 3. The mean square is 5 per axis, so dividing by sqrt(10) gives a mean power of 1, the same
// as the PSK sets. For example, k = 6 gives (1, -1) / sqrt(10).
std::vector<sx_complex> qam16()
{
    std::vector<sx_complex> p;
    for (int k = 0; k < 16; k++)
        p.push_back(c(float(2 * (k & 3) - 3), float(2 * (k >> 2) - 3)) / std::sqrt(10.0f));
    return p;
}

struct packet {
    int whitener;
    std::vector<unsigned char> payload;
};

sx_message_sptr to_message(const packet& p, long code)
{
    // The whitener sits above 12 bits of length, so a payload must stay below 4096 bytes and the
    // whitener below 16. Whitener 3 with 5 bytes gives 0x3005.
    const unsigned word = (unsigned(p.whitener) << 12) | unsigned(p.payload.size());
    sx_message_sptr m = sx_make_message(code, 0, 0, 4 + p.payload.size());
    unsigned char* b = m->payload();
    // The header word goes out twice, high byte first, so 0x3005 becomes 30 05 30 05. The receiver
    // can then reject a header whose two copies differ.
    b[0] = b[2] = static_cast<unsigned char>(word >> 8);
    b[1] = b[3] = static_cast<unsigned char>(word & 0xff);
    // An empty vector may hand out a null pointer, which memcpy must not get even for a size of 0.
    if (!p.payload.empty())
        std::memcpy(b + 4, p.payload.data(), p.payload.size());
    return m;
}

// The items of the channel model's fixed delay, from an impulse.
size_t channel_delay()
{
    std::vector<sx_complex> x(64, c(0, 0));
    x[10] = c(1, 0);
    auto tb = sx_make_top_block("delay");
    auto src = sx_make_vector_source_c(x, false, 1);
    auto ch = sx_make_channel_model(0.0, 0.0, 1.0);
    auto sink = sx_make_vector_sink_c(1);
    tb->connect(src, 0, ch, 0);
    tb->connect(ch, 0, sink, 0);
    tb->run();
    std::vector<sx_complex> y = sink->data();
    size_t best = 0;
    for (size_t i = 0; i < y.size(); i++)
        if (std::abs(y[i]) > std::abs(y[best]))
            best = i;
    // The impulse went in at index 10, so the distance from there to the strongest output item is
    // the delay.
    return best - 10;
}

struct transmission {
    std::vector<sx_complex> samples; // after the channel, padded
    std::vector<unsigned char> marks;
};

// Mapper -> preamble -> inverse FFT -> cyclic prefix -> channel model.
transmission transmit(const std::vector<sx_complex>& points, const std::vector<packet>& packets,
                      const std::vector<sx_complex>& known512, double noise, double freq)
{
    auto tb = sx_make_top_block("ofdm_tx");
    auto mapper = digital_make_ofdm_mapper_bcv(points, 0, OCC, FFT);
    auto pre = digital_make_ofdm_insert_preamble(int(FFT), {known512});
    auto ifft = sx_make_fft_vcc(int(FFT), false, {}, true, 1);
    auto cp = digital_make_ofdm_cyclic_prefixer(FFT, SPACING);
    auto ch = sx_make_channel_model(noise, freq, 1.0);
    auto out = sx_make_vector_sink_c(1);
    auto flags = sx_make_vector_sink_b(1);
    tb->connect(mapper, 0, pre, 0);
    tb->connect(mapper, 1, pre, 1);
    tb->connect(pre, 0, ifft, 0);
    tb->connect(pre, 1, flags, 0);
    tb->connect(ifft, 0, cp, 0);
    tb->connect(cp, 0, ch, 0);
    tb->connect(ch, 0, out, 0);
    // The packets are queued before the graph runs. Code 1 on the last one tells the mapper to
    // finish, which lets run() return.
    for (size_t k = 0; k < packets.size(); k++)
        mapper->message_queue()->insert_tail(
            to_message(packets[k], k + 1 == packets.size() ? 1 : 0));
    tb->run();

    transmission t;
    t.samples = out->data();
    // Room after the last symbol for the sampler's look-ahead.
    t.samples.resize(t.samples.size() + 4 * SPACING, c(0, 0));
    // Sized after the padding, so that samples and marks have the same length.
    t.marks.assign(t.samples.size(), 0);
    const size_t d = channel_delay();
    std::vector<unsigned char> f = flags->data();
    // The mark belongs on the last sample of a flagged symbol, because the sampler cuts the FFT
    // samples that end at the mark. With s = 1 and d = 0 it falls on 640 + 639 = 1279; the cut is
    // then 768 to 1279, which leaves out the prefix in 640 to 767.
    for (size_t s = 0; s < f.size(); s++)
        if (f[s])
            t.marks[s * SPACING + SPACING - 1 + d] = 1;
    return t;
}

// Sampler -> FFT -> acquisition -> frame sink; the packets that arrive.
std::vector<sx_message_sptr> receive(const std::vector<sx_complex>& points, const transmission& t,
                                     const std::vector<sx_complex>& known, int max_items)
{
    // Point k stands for value k, the same numbering that the mapper applies to the points.
    std::vector<unsigned char> values(points.size());
    for (size_t k = 0; k < values.size(); k++)
        values[k] = static_cast<unsigned char>(k);
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    auto tb = sx_make_top_block("ofdm_rx");
    auto src = sx_make_vector_source_c(t.samples, false, 1);
    auto marks = sx_make_vector_source_b(t.marks, false, 1);
    auto sampler = digital_make_ofdm_sampler(FFT, SPACING, 60);
    auto fft = sx_make_fft_vcc(int(FFT), true, {}, true, 1);
    auto acq = digital_make_ofdm_frame_acquisition(OCC, FFT, CP, known, 8);
    auto sink = digital_make_ofdm_frame_sink(points, values, q, OCC, 0.25f, 0.25f * 0.25f / 4);
    tb->connect(src, 0, sampler, 0);
    tb->connect(marks, 0, sampler, 1);
    tb->connect(sampler, 0, fft, 0);
    tb->connect(fft, 0, acq, 0);
    tb->connect(sampler, 1, acq, 1);
    tb->connect(acq, 0, sink, 0);
    tb->connect(acq, 1, sink, 1);
    tb->connect(sink, 0, sx_make_null_sink(OCC * sizeof(sx_complex)), 0);
    testing::internal::CaptureStdout(); // the sampler's "TIMEOUT" lines
    // max_items limits how much a block is asked for in one call; the packets received must not
    // depend on it.
    tb->run(max_items);
    testing::internal::GetCapturedStdout();
    std::vector<sx_message_sptr> got;
    while (sx_message_sptr m = q->delete_head_nowait())
        got.push_back(m);
    return got;
}

} // namespace

TEST_P(OfdmLoopback, PacketsArriveIntactThroughNoiseAndCarrierOffsets)
{
    // Seeded from the first letter of the scheduler name, so each run repeats exactly while the
    // two schedulers see different data.
    std::mt19937 rng(GetParam()[0]);
    std::vector<sx_complex> known(OCC), known512(FFT, c(0, 0));
    // z is 156 here, which puts the known carriers at 156 to 355 of the 512. The receiver looks
    // for them at the same place when the offset is 0.
    const int z = int(std::ceil((FFT - OCC) * 0.5));
    for (unsigned i = 0; i < OCC; i++) {
        known[i] = c(rng() % 2 ? 1.f : -1.f, 0);
        known512[size_t(z) + i] = known[i];
    }
    struct Kind {
        const char* name;
        std::vector<sx_complex> points;
    } kinds[] = {{"qpsk", psk(4)}, {"8psk", psk(8)}, {"16qam", qam16()}};
    const int offsets[] = {-3, -2, -1, 0, 1, 2, 3};
    int round = 0;
    for (const Kind& k : kinds) {
        for (int off : offsets) {
            SCOPED_TRACE(std::string(k.name) + " offset " + std::to_string(off));
            // Sizes include 0, 1 (the 8PSK residual), and up to 1500.
            std::vector<packet> packets;
            const int sizes[] = {0, 1, 1500, int(rng() % 1500), 7, int(rng() % 300)};
            for (int n : sizes) {
                packet p{int(rng() % 16), std::vector<unsigned char>(size_t(n))};
                for (auto& b : p.payload)
                    b = static_cast<unsigned char>(rng());
                packets.push_back(p);
            }
            // Noise at 30 dB below the signal: the inverse FFT of 198 unit
            // carriers has power 198 per sample.
            const double sig_power = 198.0;
            // The factor 1000 is the 30 dB, and the 2 divides the noise power between real and
            // imaginary parts: sqrt(0.099), about 0.315 for each.
            const double noise = std::sqrt(sig_power / 1000.0 / 2.0);
            // off / FFT is in cycles per sample, so an offset of 3 turns the signal three times in
            // 512 samples and moves the spectrum by exactly 3 carriers. This stays inside the
            // search range of 8 given to the acquisition.
            transmission t = transmit(k.points, packets, known512, noise, double(off) / FFT);
            // Every call split on the three offsets in the middle, the
            // default on the others, to keep the run short.
            std::vector<int> maxes = {100000};
            // round does not advance when off is 0, because the left side already decides. The six
            // other offsets of a constellation therefore count 0 to 5, and the extra sizes 1 and 7
            // run for offsets -3, 0 and 1.
            if (off == 0 || (round++ % 3) == 0) {
                maxes.push_back(1);
                maxes.push_back(7);
            }
            for (int max : maxes) {
                SCOPED_TRACE(max);
                std::vector<sx_message_sptr> got = receive(k.points, t, known, max);
                // Has to be fatal: the loop below indexes packets by the position in got.
                ASSERT_EQ(got.size(), packets.size());
                for (size_t i = 0; i < got.size(); i++) {
                    // The sink makes its own messages with code 0, also for the packet that was
                    // sent with code 1.
                    EXPECT_EQ(got[i]->code(), 0);
                    EXPECT_EQ(got[i]->param1(), double(packets[i].whitener)) << i;
                    EXPECT_EQ(std::vector<unsigned char>(got[i]->payload(),
                                                         got[i]->payload() + got[i]->length()),
                              packets[i].payload)
                        << i;
                }
            }
        }
    }
}

TEST_P(OfdmLoopback, SetSymValueOutAndProducerOnOtherThreads)
{
    // The sink's tables change under a running graph and the mapper's queue
    // fills from another thread: TSan watches both hand-overs.
    std::vector<sx_complex> known(OCC, c(1, 0));
    std::vector<unsigned char> values = {0, 1, 2, 3};
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    auto tb = sx_make_top_block("ofdm_live");
    auto mapper = digital_make_ofdm_mapper_bcv(psk(4), 4, OCC, FFT);
    auto to_occ = digital_make_ofdm_frame_acquisition(OCC, FFT, CP, known, 8);
    auto sink = digital_make_ofdm_frame_sink(psk(4), values, q, OCC, 0.25f, 0.01f);
    auto vec_flags = sx_make_vector_sink_b(1);
    // Mapper symbols straight into the acquisition (flags as 512-byte
    // vectors are not needed: a zero flag stream).
    auto zeros = sx_make_vector_source_b(std::vector<unsigned char>(FFT, 0), true, int(FFT));
    tb->connect(mapper, 0, to_occ, 0);
    tb->connect(zeros, 0, to_occ, 1);
    tb->connect(to_occ, 0, sink, 0);
    tb->connect(to_occ, 1, sink, 1);
    tb->connect(sink, 0, sx_make_null_sink(OCC * sizeof(sx_complex)), 0);
    tb->connect(mapper, 1, vec_flags, 0);
    std::atomic<bool> stop{false};
    tb->start();
    std::thread producer([&] {
        for (int k = 0; k < 200; k++)
            mapper->message_queue()->insert_tail(
                to_message({k % 16, std::vector<unsigned char>(50, 7)}, k == 199 ? 1 : 0));
    });
    // Keeps replacing the tables until the graph has ended, swapping two values on every odd pass
    // so that the contents really change.
    std::thread tables([&] {
        for (int k = 0; !stop.load(); k++) {
            std::vector<unsigned char> v = values;
            if (k % 2)
                std::swap(v[0], v[1]);
            EXPECT_TRUE(sink->set_sym_value_out(psk(4), v));
            std::this_thread::yield();
        }
    });
    // The last message, with code 1, lets wait() return. stop is set only after that, so table
    // updates overlap the whole run. Both threads use locals by reference and must be joined
    // before the test returns.
    producer.join();
    tb->wait();
    stop = true;
    tables.join();
}

INSTANTIATE_TEST_SUITE_P(Schedulers, OfdmLoopback, ::testing::Values("TPB", "STS"));
