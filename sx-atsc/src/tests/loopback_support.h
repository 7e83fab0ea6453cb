#pragma once
// The ATSC loopback from transport packets to soft segments and back, with
// Gaussian noise on the symbols, shared by the tests.

#include <atsc_types.h>

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>
#include <sx_sync_block.h>

#include <random>
#include <vector>

namespace atsctest {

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
