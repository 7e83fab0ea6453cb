/*
 * Copies a stream of symbols and puts a stored preamble in front of each flagged one. general_work
 * runs a state machine whose steps write an output symbol, consume an input symbol, do both, or
 * only change state, so input and output advance separately. State, preamble position and pending
 * flag are members, which lets a frame stop at the end of one call and resume in the next.
 */
#include "digital_ofdm_insert_preamble.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

digital_ofdm_insert_preamble_sptr
digital_make_ofdm_insert_preamble(int fft_length,
                                  const std::vector<std::vector<sx_complex>>& preamble)
{
    return std::dynamic_pointer_cast<digital_ofdm_insert_preamble>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_ofdm_insert_preamble(fft_length, preamble)));
}

digital_ofdm_insert_preamble::digital_ofdm_insert_preamble(
    int fft_length, const std::vector<std::vector<sx_complex>>& preamble)
    : sx_block("ofdm_insert_preamble",
               sx_make_io_signature2(2, 2, int(sizeof(sx_complex)) * fft_length, sizeof(char)),
               sx_make_io_signature2(1, 2, int(sizeof(sx_complex)) * fft_length, sizeof(char))),
      d_fft_length(fft_length), d_preamble(preamble), d_state(ST_IDLE), d_nsymbols_output(0),
      d_pending_flag(0)
{
    // general_work copies each preamble symbol whole into a slot of d_fft_length values, so a
    // longer one would run into the next slot. An empty preamble is accepted; the start flag then
    // goes out with the flagged symbol itself.
    for (const auto& symbol : d_preamble)
        if (symbol.size() != size_t(d_fft_length))
            throw std::invalid_argument(
                "digital_ofdm_insert_preamble: invalid length for preamble symbol");
    enter_idle();
}

// With a two-symbol preamble and two inputs flagged 1 and 0, it writes four symbols flagged 1, 0,
// 0, 0 and consumes two.
int digital_ofdm_insert_preamble::general_work(int noutput_items, std::vector<int>& ninput_items,
                                               std::vector<const void*>& input_items,
                                               std::vector<void*>& output_items)
{
    const sx_complex* in_sym = static_cast<const sx_complex*>(input_items[0]);
    const unsigned char* in_flag = static_cast<const unsigned char*>(input_items[1]);
    sx_complex* out_sym = static_cast<sx_complex*>(output_items[0]);
    unsigned char* out_flag =
        output_items.size() == 2 ? static_cast<unsigned char*>(output_items[1]) : nullptr;
    const size_t vlen = size_t(d_fft_length);

    // Symbols and flags are consumed in step, so the shorter input sets the limit.
    const int ninput = std::min(ninput_items[0], ninput_items[1]);
    int no = 0, ni = 0;
    while (ni < ninput && no < noutput_items) {
        switch (d_state) {
        case ST_IDLE:
            // The flagged symbol is not consumed here; it stays at ni until the preamble is out.
            if (in_flag[ni] & 0x1)
                enter_preamble();
            else
                ni++; // drop symbols before the first flagged one
            break;

        case ST_PREAMBLE:
            // Only output advances in this state. If the output fills up midway, d_nsymbols_output
            // tells the next call where to go on.
            if (d_nsymbols_output < int(d_preamble.size())) {
                std::copy(d_preamble[size_t(d_nsymbols_output)].begin(),
                          d_preamble[size_t(d_nsymbols_output)].end(), &out_sym[size_t(no) * vlen]);
                if (out_flag)
                    out_flag[no] = static_cast<unsigned char>(d_pending_flag);
                d_pending_flag = 0;
                no++;
                d_nsymbols_output++;
            } else {
                enter_first_payload();
            }
            break;

        // Copies the symbol without looking at its flag. That flag is still set, and testing it as
        // ST_PAYLOAD does would start the preamble again without end.
        case ST_FIRST_PAYLOAD:
            std::memcpy(&out_sym[size_t(no) * vlen], &in_sym[size_t(ni) * vlen],
                        vlen * sizeof(sx_complex));
            if (out_flag)
                out_flag[no] = static_cast<unsigned char>(d_pending_flag);
            d_pending_flag = 0;
            no++;
            ni++;
            enter_payload();
            break;

        case ST_PAYLOAD:
            if (in_flag[ni] & 0x1) {
                enter_preamble(); // the flagged symbol follows the new preamble
                break;
            }
            std::memcpy(&out_sym[size_t(no) * vlen], &in_sym[size_t(ni) * vlen],
                        vlen * sizeof(sx_complex));
            if (out_flag)
                out_flag[no] = static_cast<unsigned char>(d_pending_flag);
            d_pending_flag = 0;
            no++;
            ni++;
            break;

        default:
            fprintf(stderr,
                    "digital_ofdm_insert_preamble: (can't happen) invalid state, resetting\n");
            enter_idle();
        }
    }
    // Dropped symbols count in ni and preamble symbols only in no, so the two may differ and
    // either may be 0.
    consume_each(ni);
    return no;
}

// Reached from the constructor and the default case only; once a packet has started, later ones
// begin straight from ST_PAYLOAD.
void digital_ofdm_insert_preamble::enter_idle()
{
    d_state = ST_IDLE;
    d_nsymbols_output = 0;
    d_pending_flag = 0;
}

// The flag set here goes out with the next symbol written, whichever state writes it, and is
// cleared there.
void digital_ofdm_insert_preamble::enter_preamble()
{
    d_state = ST_PREAMBLE;
    d_nsymbols_output = 0;
    d_pending_flag = 1;
}

// Leaves d_pending_flag alone, because with an empty preamble it has not gone out yet.
void digital_ofdm_insert_preamble::enter_first_payload()
{
    d_state = ST_FIRST_PAYLOAD;
}

void digital_ofdm_insert_preamble::enter_payload()
{
    d_state = ST_PAYLOAD;
}
