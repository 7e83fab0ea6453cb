#include "atsc_viterbi_decoder.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <iostream>
#include <string>

atsc_viterbi_decoder_sptr atsc_make_viterbi_decoder()
{
    return std::dynamic_pointer_cast<atsc_viterbi_decoder>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_viterbi_decoder()));
}

atsc_viterbi_decoder::atsc_viterbi_decoder()
    : sx_sync_block("atsc_viterbi_decoder",
                    sx_make_io_signature(1, 1, sizeof(atsc_soft_data_segment)),
                    sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet_rs_encoded))),
      last_start(-1)
{
    set_output_multiple(atsci_viterbi_decoder::NCODERS);
}

void atsc_viterbi_decoder::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    for (int& n : ninput_items_required)
        n = noutput_items + atsci_viterbi_decoder::NCODERS - 1;
}

int atsc_viterbi_decoder::work(int, std::vector<const void*>& input_items,
                               std::vector<void*>& output_items)
{
    const atsc_soft_data_segment* in = static_cast<const atsc_soft_data_segment*>(input_items[0]);
    atsc_mpeg_packet_rs_encoded* out = static_cast<atsc_mpeg_packet_rs_encoded*>(output_items[0]);
    const int NCODERS = atsci_viterbi_decoder::NCODERS;

    int start = -1;
    for (int a = 0; a < NCODERS; a++) {
        if (in[a].info.segment_number % NCODERS == 0) {
            start = a;
            break;
        }
    }
    if (start < 0) {
        std::cerr << "!!!atsc_viterbi_decoder: no mod-12 boundary found\a\n";
        start = 0;
    } else if (start != last_start) {
        std::cerr << "atsc_viterbi_decoder: new starting offset = " + std::to_string(start) + "\n"
                  << std::flush;
        last_start = start;
    }
    d_viterbi_decoder.decode(out, &in[start]);
    return NCODERS;
}
