/*
 * Decodes 24 kbit/s G.723 codes to 16-bit samples, one code per input byte. The public class is
 * abstract; the factory builds a hidden subclass that holds the coder state and does the work.
 */
#include "vocoder_g723_24_decode_bs.h"

#include "g72x.h"

#include <sx_sptr_magic.h>

namespace {

const char* const block_name = "vocoder_g723_24_decode_bs";

} // namespace

class __attribute__((visibility("hidden"))) vocoder_g723_24_decode_bs_impl
    : public vocoder_g723_24_decode_bs {
  public:
    vocoder_g723_24_decode_bs_impl()
        : sx_sync_block(block_name, sx_make_io_signature(1, 1, sizeof(unsigned char)),
                        sx_make_io_signature(1, 1, sizeof(short)))
    {
        // The state has to be set up before the first code is decoded, as the predictor and step
        // size are read from it.
        g72x_init_state(&d_state);
    }
    ~vocoder_g723_24_decode_bs_impl() override {}

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override
    {
        const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
        short* out = static_cast<short*>(output_items[0]);
        // The fixed linear selector is a known coding, so -1 here is a sample value and not the
        // decoder's error return.
        for (int j = 0; j < noutput_items; j++)
            out[j] = static_cast<short>(g723_24_decoder(in[j], AUDIO_ENCODING_LINEAR, &d_state));
        return noutput_items;
    }

  private:
    g72x_state d_state;
};

vocoder_g723_24_decode_bs_sptr vocoder_make_g723_24_decode_bs()
{
    return std::dynamic_pointer_cast<vocoder_g723_24_decode_bs>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new vocoder_g723_24_decode_bs_impl()));
}

// Its sx_sync_block initialiser is skipped when the implementation class is built, because that
// class initialises the virtual base; keep both signatures alike.
vocoder_g723_24_decode_bs::vocoder_g723_24_decode_bs()
    : sx_sync_block(block_name, sx_make_io_signature(1, 1, sizeof(unsigned char)),
                    sx_make_io_signature(1, 1, sizeof(short)))
{
}

vocoder_g723_24_decode_bs::~vocoder_g723_24_decode_bs() {}
