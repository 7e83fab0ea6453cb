#include "sx_decode_ccsds_27_fb.h"

#include <sx_sptr_magic.h>

#include <algorithm>

sx_decode_ccsds_27_fb_sptr sx_make_decode_ccsds_27_fb()
{
    return std::dynamic_pointer_cast<sx_decode_ccsds_27_fb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_decode_ccsds_27_fb()));
}

sx_decode_ccsds_27_fb::sx_decode_ccsds_27_fb()
    : sx_sync_decimator("decode_ccsds_27_fb", sx_make_io_signature(1, 1, sizeof(float)),
                        sx_make_io_signature(1, 1, 1), 16),
      d_viterbi_in(), d_count(0)
{
    // 7.924466133117676 is the float 0.5 * 10^1.2 widened: the Es/N0 of a
    // 12 dB Eb/N0 at rate 1/2.
    ccsds_k7::gen_met(d_mettab, 100, 7.924466133117676, 0.0, 256);
    ccsds_k7::viterbi_chunks_init(&d_state0);
    ccsds_k7::viterbi_chunks_init(&d_state1);
}

void sx_decode_ccsds_27_fb::take(float x, unsigned char*& out)
{
    d_viterbi_in[d_count % 4] = quantize(x);
    if (d_count % 4 == 3) {
        ccsds_k7::viterbi_butterfly2(d_viterbi_in, d_mettab, &d_state0, &d_state1);
        if (d_count % 16 == 11)
            ccsds_k7::viterbi_get_output(&d_state0, out++);
    }
    // Only the position within 16 symbols matters; kept modulo 16, the
    // counter never overflows on a long stream.
    d_count = (d_count + 1) & 15;
}

int sx_decode_ccsds_27_fb::work(int noutput_items, std::vector<const void*>& input_items,
                                std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    // Symbol 16k + 11 completes byte k: in a group of four starting at
    // counter 8 the butterflies are followed by an output.
    const int nsymbols = noutput_items * 16;
    int i = 0;
    // Whole groups of four symbols, one butterfly pair each, once the
    // counter is at a group boundary; single symbols around them.
    for (; i < nsymbols; i++) {
        if (d_count % 4 == 0 && nsymbols - i >= 4)
            break;
        take(in[i], out);
    }
    // Quantised a chunk at a time (a loop that vectorises), then decoded.
    unsigned char q[1024];
    while (nsymbols - i >= 4) {
        const int n = std::min(int(sizeof q), (nsymbols - i) & ~3);
        for (int k = 0; k < n; k++)
            q[k] = quantize(in[i + k]);
        for (int k = 0; k < n; k += 4) {
            ccsds_k7::viterbi_butterfly2(q + k, d_mettab, &d_state0, &d_state1);
            if (d_count == 8)
                ccsds_k7::viterbi_get_output(&d_state0, out++);
            d_count = (d_count + 4) & 15;
        }
        i += n;
    }
    for (; i < nsymbols; i++)
        take(in[i], out);
    return noutput_items;
}
