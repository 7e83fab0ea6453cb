#pragma once
// Placeholder block code: items of K bytes become items of N bytes and back.

#include <sx_sync_block.h>

#include <memory>

class sx_fake_channel_encoder_pp;
class sx_fake_channel_decoder_pp;
typedef std::shared_ptr<sx_fake_channel_encoder_pp> sx_fake_channel_encoder_pp_sptr;
typedef std::shared_ptr<sx_fake_channel_decoder_pp> sx_fake_channel_decoder_pp_sptr;

// Both raise std::invalid_argument with the class name unless both lengths
// are positive and input_vlen <= output_vlen (encoder) or >= (decoder).
sx_fake_channel_encoder_pp_sptr sx_make_fake_channel_encoder_pp(int input_vlen, int output_vlen);
sx_fake_channel_decoder_pp_sptr sx_make_fake_channel_decoder_pp(int input_vlen, int output_vlen);

// Copies each input item of input_vlen bytes to the start of an output item
// of output_vlen bytes and fills the rest with 0xAA.
class sx_fake_channel_encoder_pp : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_fake_channel_encoder_pp_sptr sx_make_fake_channel_encoder_pp(int, int);
    sx_fake_channel_encoder_pp(int input_vlen, int output_vlen);

    int d_input_vlen;
    int d_output_vlen;
};

// Copies the first output_vlen bytes of each input item; the rest is dropped.
class sx_fake_channel_decoder_pp : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_fake_channel_decoder_pp_sptr sx_make_fake_channel_decoder_pp(int, int);
    sx_fake_channel_decoder_pp(int input_vlen, int output_vlen);

    int d_input_vlen;
    int d_output_vlen;
};
