#pragma once
// Blocks that run a trellis code's state machine over a stream of input
// symbols; one class per pair of input and output item types.

#include <fsm.h>
#include <sx_sync_block.h>

#include <cstdint>
#include <memory>

template <typename IN_T, typename OUT_T> class trellis_encoder;

template <typename IN_T, typename OUT_T>
std::shared_ptr<trellis_encoder<IN_T, OUT_T>> trellis_make_encoder(const fsm& FSM, int ST);

// Writes the output symbol of every transition (its low bits where the
// output item is narrower). Every input stream of a call starts from the
// saved state ST; the end state of the last stream is saved for the next
// call. Input k feeds output k. An initial state outside 0 .. S-1 raises
// std::invalid_argument; an input symbol outside 0 .. I-1 makes work throw
// std::out_of_range.
template <typename IN_T, typename OUT_T> class trellis_encoder : public sx_sync_block {
  public:
    const fsm& FSM() const { return d_FSM; }
    int ST() const { return d_ST; }

    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<trellis_encoder<IN_T, OUT_T>>
    trellis_make_encoder<IN_T, OUT_T>(const fsm& FSM, int ST);
    trellis_encoder(const fsm& FSM, int ST);

    fsm d_FSM;
    int d_ST;
};

typedef trellis_encoder<uint8_t, uint8_t> trellis_encoder_bb;
typedef trellis_encoder<uint8_t, int16_t> trellis_encoder_bs;
typedef trellis_encoder<uint8_t, int32_t> trellis_encoder_bi;
typedef trellis_encoder<int16_t, int16_t> trellis_encoder_ss;
typedef trellis_encoder<int16_t, int32_t> trellis_encoder_si;
typedef trellis_encoder<int32_t, int32_t> trellis_encoder_ii;

typedef std::shared_ptr<trellis_encoder_bb> trellis_encoder_bb_sptr;
typedef std::shared_ptr<trellis_encoder_bs> trellis_encoder_bs_sptr;
typedef std::shared_ptr<trellis_encoder_bi> trellis_encoder_bi_sptr;
typedef std::shared_ptr<trellis_encoder_ss> trellis_encoder_ss_sptr;
typedef std::shared_ptr<trellis_encoder_si> trellis_encoder_si_sptr;
typedef std::shared_ptr<trellis_encoder_ii> trellis_encoder_ii_sptr;

trellis_encoder_bb_sptr trellis_make_encoder_bb(const fsm& FSM, int ST);
trellis_encoder_bs_sptr trellis_make_encoder_bs(const fsm& FSM, int ST);
trellis_encoder_bi_sptr trellis_make_encoder_bi(const fsm& FSM, int ST);
trellis_encoder_ss_sptr trellis_make_encoder_ss(const fsm& FSM, int ST);
trellis_encoder_si_sptr trellis_make_encoder_si(const fsm& FSM, int ST);
trellis_encoder_ii_sptr trellis_make_encoder_ii(const fsm& FSM, int ST);
