// Sends random transport packets through the ATSC transmit chain, adds
// Gaussian noise to the 8-level symbols and decodes them with the receive
// chain, then counts the packets that came back intact and those the
// Reed-Solomon decoder marked as lost.
//
//   atsc_loopback [packets [noise-sigma]]     (defaults 2000 and 0.8)

#include <atsc_deinterleaver.h>
#include <atsc_depad.h>
#include <atsc_derandomizer.h>
#include <atsc_ds_to_softds.h>
#include <atsc_interleaver.h>
#include <atsc_pad.h>
#include <atsc_randomizer.h>
#include <atsc_rs_decoder.h>
#include <atsc_rs_encoder.h>
#include <atsc_trellis_encoder.h>
#include <atsc_viterbi_decoder.h>

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>
#include <sx_sync_block.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The channel: white Gaussian noise on every soft symbol.
class awgn : public sx_sync_block {
  public:
    static std::shared_ptr<awgn> make(float sigma)
    {
        return std::dynamic_pointer_cast<awgn>(
            sigmill::detail::sptr_magic::fetch_initial_sptr(new awgn(sigma)));
    }
    int work(int n, std::vector<const void*>& in, std::vector<void*>& out) override
    {
        const auto* src = static_cast<const atsc_soft_data_segment*>(in[0]);
        auto* dst = static_cast<atsc_soft_data_segment*>(out[0]);
        for (int i = 0; i < n; i++) {
            dst[i] = src[i];
            for (float& x : dst[i].data)
                x += d_noise(d_rng);
        }
        return n;
    }

  private:
    explicit awgn(float sigma)
        : sx_sync_block("awgn", sx_make_io_signature(1, 1, sizeof(atsc_soft_data_segment)),
                        sx_make_io_signature(1, 1, sizeof(atsc_soft_data_segment))),
          d_rng(1), d_noise(0.0f, sigma)
    {
    }
    std::mt19937 d_rng;
    std::normal_distribution<float> d_noise;
};

} // namespace

int main(int argc, char** argv)
{
    const int packets = argc > 1 ? std::atoi(argv[1]) : 2000;
    const float sigma = argc > 2 ? static_cast<float>(std::atof(argv[2])) : 0.8f;
    if (packets <= 0 || sigma < 0) {
        std::fprintf(stderr, "usage: atsc_loopback [packets [noise-sigma]]\n");
        return 1;
    }
    // The receive chain holds 64 packets (one Viterbi group and the 52 of
    // the interleaver pair): trailing packets push the last ones out.
    const int latency = 64, trailing = latency + 24;
    const int P = ATSC_TS_PACKET_BYTES;
    std::mt19937 rng(2026);
    std::vector<unsigned char> ts(static_cast<size_t>(packets + trailing) * P);
    for (size_t k = 0; k < ts.size() / P; k++) {
        ts[k * P] = ATSC_TS_SYNC_BYTE;
        for (int i = 1; i < P; i++)
            ts[k * P + i] = static_cast<unsigned char>(rng());
        ts[k * P + 1] &= 0x7f;
    }

    auto tb = sx_make_top_block("atsc_loopback");
    auto src = sx_make_vector_source_b(ts, false, 1);
    auto sink = sx_make_vector_sink_b(1);
    std::vector<sx_basic_block_sptr> chain{
        atsc_make_pad(),         atsc_make_randomizer(),      atsc_make_rs_encoder(),
        atsc_make_interleaver(), atsc_make_trellis_encoder(), atsc_make_ds_to_softds(),
        awgn::make(sigma),       atsc_make_viterbi_decoder(), atsc_make_deinterleaver(),
        atsc_make_rs_decoder(),  atsc_make_derandomizer(),    atsc_make_depad()};
    tb->connect(src, 0, chain.front(), 0);
    for (size_t i = 1; i < chain.size(); i++)
        tb->connect(chain[i - 1], 0, chain[i], 0);
    tb->connect(chain.back(), 0, sink, 0);
    tb->run();

    const std::vector<unsigned char> got = sink->data();
    int intact = 0, flagged = 0, received = 0;
    for (int k = 0; k < packets; k++) {
        const size_t at = static_cast<size_t>(k + latency) * P;
        if (at + P > got.size())
            break;
        received++;
        if (got[at + 1] & 0x80)
            flagged++;
        else if (std::memcmp(&got[at], &ts[static_cast<size_t>(k) * P], P) == 0)
            intact++;
    }
    std::printf("noise sigma %.2f: packets sent %d, received %d, intact %d, flagged %d\n", sigma,
                packets, received, intact, flagged);
    return received == packets ? 0 : 1;
}
