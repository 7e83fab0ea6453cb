#include "atsci_randomizer.h"

#include <mutex>

namespace {
constexpr uint32_t PRESET_VALUE = 0x018F;
std::once_flag map_filled;
} // namespace

unsigned char atsci_randomizer::s_output_map[1 << 14];
bool atsci_randomizer::s_output_map_initialized_p = false;

atsci_randomizer::atsci_randomizer() : state(PRESET_VALUE)
{
    initialize_output_map();
}

void atsci_randomizer::reset()
{
    state = PRESET_VALUE;
}

unsigned char atsci_randomizer::slow_output_map(int st)
{
    // Register bits of output bits 0 to 7.
    static const int taps[8] = {15, 13, 12, 9, 5, 4, 3, 2};
    unsigned char out = 0;
    for (int k = 0; k < 8; k++)
        if (st & (1 << taps[k]))
            out |= static_cast<unsigned char>(1 << k);
    return out;
}

void atsci_randomizer::initialize_output_map()
{
    std::call_once(map_filled, [] {
        for (int i = 0; i < (1 << 14); i++)
            s_output_map[i] = slow_output_map(i << 2);
        s_output_map_initialized_p = true;
    });
}

void atsci_randomizer::randomize(atsc_mpeg_packet_no_sync& out, const atsc_mpeg_packet& in)
{
    for (int i = 0; i < ATSC_TS_PAYLOAD_BYTES; i++)
        out.data[i] = in.data[i + 1] ^ next_byte();
}

void atsci_randomizer::derandomize(atsc_mpeg_packet& out, const atsc_mpeg_packet_no_sync& in)
{
    out.data[0] = ATSC_TS_SYNC_BYTE;
    for (int i = 0; i < ATSC_TS_PAYLOAD_BYTES; i++)
        out.data[i + 1] = in.data[i] ^ next_byte();
}
