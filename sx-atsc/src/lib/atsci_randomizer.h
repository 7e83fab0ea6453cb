#pragma once
// The ATSC data randomizer's shift register and packet operations.

#include <atsc_types.h>

#include <cstdint>

// A 16-stage register with generator x^16 + x^13 + x^12 + x^11 + x^7 + x^6
// + x^3 + x + 1 and preset 0xF180, held with its bit order reversed (the
// preset reads 0x018F; register bit b is bit 15 - b of the generator's
// natural order). One byte of the sequence per clock, taken before the
// clock from eight register bits: output bit 0 (the least significant) is
// register bit 15, and output bits 1 to 7 are register bits 13, 12, 9, 5, 4,
// 3 and 2 (the most significant from bit 2); the other register bits do not
// appear. So the preset gives 0xC0 (of the eight, only its bits 3 and 2
// are set), then 0x6D and 0x3F. The byte map is shared by every instance
// and filled once, before any instance can use it.
class atsci_randomizer {
  public:
    atsci_randomizer();

    // Restarts the sequence.
    void reset();

    // out.data = in.data[1..187] XOR the sequence; the sync byte is dropped
    // and out.info is not written.
    void randomize(atsc_mpeg_packet_no_sync& out, const atsc_mpeg_packet& in);
    // out.data = 0x47, then in.data XOR the sequence.
    void derandomize(atsc_mpeg_packet& out, const atsc_mpeg_packet_no_sync& in);

    // The sequence byte of register value st, bit by bit.
    static unsigned char slow_output_map(int st);
    // Fills the shared map from slow_output_map; only the first call, from
    // whichever thread, does the work, and every call returns with the map
    // complete.
    static void initialize_output_map();

    // Entry i is slow_output_map(4 i); indexed by (state >> 2) & 0x2C8F.
    static unsigned char s_output_map[1 << 14];
    static bool s_output_map_initialized_p;

  private:
    unsigned char next_byte()
    {
        unsigned char result = s_output_map[(state >> 2) & 0x2C8F];
        clk();
        return result;
    }
    void clk()
    {
        if (state & 0x1)
            state = ((state >> 1) ^ 0x531C) | 0x8000;
        else
            state = state >> 1;
    }

    uint32_t state;
};
