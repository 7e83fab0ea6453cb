/*
 * Gives names to six parallel forms of trellis_concatenated_encoder, with a shared pointer type
 * and a factory for each. The encoding itself is in that template; the parallel argument picks the
 * kind of concatenation at compile time. A caller picks a factory by item types and passes two
 * machines, a state for each, an interleaver and K.
 */
#pragma once
// Encoders of parallel concatenated trellis codes; one class per pair of
// input and output item types.

#include <trellis_concatenated_encoder.h>

// The suffix gives the input item and then the output item: b is uint8_t, s is int16_t and i is
// int32_t.
typedef trellis_concatenated_encoder<trellis_concatenation::parallel, uint8_t, uint8_t>
    trellis_pccc_encoder_bb;
// A wider output leaves room for symbols that a byte, which ends at 255, can't hold.
typedef trellis_concatenated_encoder<trellis_concatenation::parallel, uint8_t, int16_t>
    trellis_pccc_encoder_bs;
typedef trellis_concatenated_encoder<trellis_concatenation::parallel, uint8_t, int32_t>
    trellis_pccc_encoder_bi;
typedef trellis_concatenated_encoder<trellis_concatenation::parallel, int16_t, int16_t>
    trellis_pccc_encoder_ss;
// No pair has an output narrower than its input, so there is no sb, ib or is form.
typedef trellis_concatenated_encoder<trellis_concatenation::parallel, int16_t, int32_t>
    trellis_pccc_encoder_si;
typedef trellis_concatenated_encoder<trellis_concatenation::parallel, int32_t, int32_t>
    trellis_pccc_encoder_ii;

typedef std::shared_ptr<trellis_pccc_encoder_bb> trellis_pccc_encoder_bb_sptr;
typedef std::shared_ptr<trellis_pccc_encoder_bs> trellis_pccc_encoder_bs_sptr;
typedef std::shared_ptr<trellis_pccc_encoder_bi> trellis_pccc_encoder_bi_sptr;
typedef std::shared_ptr<trellis_pccc_encoder_ss> trellis_pccc_encoder_ss_sptr;
typedef std::shared_ptr<trellis_pccc_encoder_si> trellis_pccc_encoder_si_sptr;
typedef std::shared_ptr<trellis_pccc_encoder_ii> trellis_pccc_encoder_ii_sptr;

// ST10 belongs to FSM1 and ST20 to FSM2. Both are plain ints, so a call that swaps them still
// compiles.
trellis_pccc_encoder_bb_sptr trellis_make_pccc_encoder_bb(const fsm& FSM1, int ST10,
                                                          const fsm& FSM2, int ST20,
                                                          const interleaver& INTERLEAVER, int K);
trellis_pccc_encoder_bs_sptr trellis_make_pccc_encoder_bs(const fsm& FSM1, int ST10,
                                                          const fsm& FSM2, int ST20,
                                                          const interleaver& INTERLEAVER, int K);
trellis_pccc_encoder_bi_sptr trellis_make_pccc_encoder_bi(const fsm& FSM1, int ST10,
                                                          const fsm& FSM2, int ST20,
                                                          const interleaver& INTERLEAVER, int K);
trellis_pccc_encoder_ss_sptr trellis_make_pccc_encoder_ss(const fsm& FSM1, int ST10,
                                                          const fsm& FSM2, int ST20,
                                                          const interleaver& INTERLEAVER, int K);
trellis_pccc_encoder_si_sptr trellis_make_pccc_encoder_si(const fsm& FSM1, int ST10,
                                                          const fsm& FSM2, int ST20,
                                                          const interleaver& INTERLEAVER, int K);
// The int32_t pair has the widest items of the six, at four times the buffer memory of the bb form
// per item.
trellis_pccc_encoder_ii_sptr trellis_make_pccc_encoder_ii(const fsm& FSM1, int ST10,
                                                          const fsm& FSM2, int ST20,
                                                          const interleaver& INTERLEAVER, int K);
