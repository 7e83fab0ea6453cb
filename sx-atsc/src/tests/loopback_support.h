#pragma once
// Transport streams and chains of blocks for the ATSC tests, and the
// loopback's noise on the soft segments.

#include <atsc_types.h>

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>
#include <sx_sync_block.h>
#include <sx_top_block.h>

#include <random>
#include <vector>

namespace atsctest {

// Random transport packets: the sync byte 0x47, then random bytes with the
// transport error indicator clear.
inline std::vector<unsigned char> transport_stream(int packets, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<unsigned char> ts(static_cast<size_t>(packets) * ATSC_TS_PACKET_BYTES);
    for (int k = 0; k < packets; k++) {
        unsigned char* p = &ts[static_cast<size_t>(k) * ATSC_TS_PACKET_BYTES];
        p[0] = 0x47;
        for (int i = 1; i < ATSC_TS_PACKET_BYTES; i++)
            p[i] = static_cast<unsigned char>(rng());
        p[1] &= 0x7f;
    }
    return ts;
}

// Connects src, the blocks in order and sink, each through port 0.
inline void connect_chain(const sx_top_block_sptr& tb, const sx_basic_block_sptr& src,
                          const std::vector<sx_basic_block_sptr>& blocks,
                          const sx_basic_block_sptr& sink)
{
    sx_basic_block_sptr prev = src;
    for (const auto& b : blocks) {
        tb->connect(prev, 0, b, 0);
        prev = b;
    }
    tb->connect(prev, 0, sink, 0);
}

// Adds noise of standard deviation sigma to every symbol; the noise of a
// segment depends only on its place in the stream.
class soft_noise : public sx_sync_block {
  public:
    static std::shared_ptr<soft_noise> make(float sigma)
    {
        return std::dynamic_pointer_cast<soft_noise>(
            sigmill::detail::sptr_magic::fetch_initial_sptr(new soft_noise(sigma)));
    }
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override
    {
        auto in = static_cast<const atsc_soft_data_segment*>(input_items[0]);
        auto out = static_cast<atsc_soft_data_segment*>(output_items[0]);
        for (int i = 0; i < noutput_items; i++, d_count++) {
            out[i] = in[i];
            std::mt19937 rng(static_cast<unsigned>(d_count) * 2654435761u + 17);
            std::normal_distribution<float> g(0.0f, d_sigma);
            for (float& x : out[i].data)
                x += g(rng);
        }
        return noutput_items;
    }

  private:
    explicit soft_noise(float sigma)
        : sx_sync_block("soft_noise", sx_make_io_signature(1, 1, sizeof(atsc_soft_data_segment)),
                        sx_make_io_signature(1, 1, sizeof(atsc_soft_data_segment))),
          d_sigma(sigma)
    {
    }
    float d_sigma;
    long d_count = 0;
};

} // namespace atsctest
