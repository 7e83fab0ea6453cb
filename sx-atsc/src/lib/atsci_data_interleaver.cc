#include "atsci_data_interleaver.h"

void atsci_data_interleaver::interleave(atsc_mpeg_packet_rs_encoded& out,
                                        const atsc_mpeg_packet_rs_encoded& in)
{
    plinfo::sanity_check(in.info);
    out.info = in.info;
    if (in.info.flags & PLINFO_FIRST_SEGMENT)
        restart_commutator();
    for (int i = 0; i < ATSC_RS_BLOCK_BYTES; i++)
        out.data[i] = shift(in.data[i]);
}

void atsci_data_deinterleaver::deinterleave(atsc_mpeg_packet_rs_encoded& out,
                                            const atsc_mpeg_packet_rs_encoded& in)
{
    plinfo::sanity_check(in.info);
    if (in.info.flags & PLINFO_FIRST_SEGMENT)
        restart_commutator();
    plinfo::delay(out.info, in.info, 52);
    for (int i = 0; i < ATSC_RS_BLOCK_BYTES; i++)
        out.data[i] = alignment_fifo.exchange(shift(in.data[i]));
}
