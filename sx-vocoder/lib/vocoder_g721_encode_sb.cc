/*
 * Encodes samples to G.721 codes behind an abstract block type. The factory creates a hidden
 * implementation class and hands out a pointer to its public base, so users of the header do not
 * depend on the coder's state structure.
 */
#include "vocoder_g721_encode_sb.h"

#include "g72x.h"

#include <sx_sptr_magic.h>

namespace {

const char* const block_name = "vocoder_g721_encode_sb";

} // namespace

class __attribute__((visibility("hidden"))) vocoder_g721_encode_sb_impl
    : public vocoder_g721_encode_sb {
  public:
    // sx_sync_block is a virtual base, so the most derived class initialises it; the signatures
    // given here take effect, not those in the base constructor.
    vocoder_g721_encode_sb_impl()
        : sx_sync_block(block_name, sx_make_io_signature(1, 1, sizeof(short)),
                        sx_make_io_signature(1, 1, sizeof(unsigned char)))
    {
        g72x_init_state(&d_state);
    }
    ~vocoder_g721_encode_sb_impl() override {}

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override
    {
        const short* in = static_cast<const short*>(input_items[0]);
        unsigned char* out = static_cast<unsigned char*>(output_items[0]);
        // Samples must go through in order, since each code depends on the state left by the one
        // before.
        for (int j = 0; j < noutput_items; j++)
            out[j] =
                static_cast<unsigned char>(g721_encoder(in[j], AUDIO_ENCODING_LINEAR, &d_state));
        return noutput_items;
    }

  private:
    // Held per block, so parallel streams do not disturb each other's adaptation.
    g72x_state d_state;
};

vocoder_g721_encode_sb_sptr vocoder_make_g721_encode_sb()
{
    return std::dynamic_pointer_cast<vocoder_g721_encode_sb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new vocoder_g721_encode_sb_impl()));
}

vocoder_g721_encode_sb::vocoder_g721_encode_sb()
    : sx_sync_block(block_name, sx_make_io_signature(1, 1, sizeof(short)),
                    sx_make_io_signature(1, 1, sizeof(unsigned char)))
{
}

vocoder_g721_encode_sb::~vocoder_g721_encode_sb() {}
