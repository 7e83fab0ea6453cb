#pragma once
// Encoders of concatenated trellis codes: two machines joined by an
// interleaver, in parallel or in series, working in blocks of K symbols.

#include <fsm.h>
#include <interleaver.h>
#include <sx_sync_block.h>

#include <cstdint>
#include <memory>
#include <vector>

enum class trellis_concatenation { parallel, serial };

template <trellis_concatenation C, typename IN_T, typename OUT_T>
class trellis_concatenated_encoder;

template <trellis_concatenation C, typename IN_T, typename OUT_T>
std::shared_ptr<trellis_concatenated_encoder<C, IN_T, OUT_T>>
trellis_make_concatenated_encoder(const fsm& FSM1, int ST10, const fsm& FSM2, int ST20,
                                  const interleaver& INTERLEAVER, int K);

// Every block of K input symbols is encoded alone, both machines starting
// from ST10 and ST20. Parallel: FSM1 encodes the block, FSM2 the block in
// interleaved order (its j-th input is x[INTER[j]]), and each output is
// OS1*O2 + OS2. Serial: FSM1 encodes the block, FSM2 its outputs in
// interleaved order. K below 1 fails in set_output_multiple; initial states
// out of range, an interleaver of another length than K and, in series,
// O1 > I2 raise std::invalid_argument; an input symbol the machines do not
// take makes work throw std::out_of_range.
template <trellis_concatenation C, typename IN_T, typename OUT_T>
class trellis_concatenated_encoder : public sx_sync_block {
  public:
    const fsm& FSM1() const { return d_FSM1; }
    int ST10() const { return d_ST10; }
    const fsm& FSM2() const { return d_FSM2; }
    int ST20() const { return d_ST20; }
    const interleaver& INTERLEAVER() const { return d_INTERLEAVER; }
    int K() const { return d_K; }

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<trellis_concatenated_encoder<C, IN_T, OUT_T>>
    trellis_make_concatenated_encoder<C, IN_T, OUT_T>(const fsm& FSM1, int ST10, const fsm& FSM2,
                                                      int ST20, const interleaver& INTERLEAVER,
                                                      int K);
    trellis_concatenated_encoder(const fsm& FSM1, int ST10, const fsm& FSM2, int ST20,
                                 const interleaver& INTERLEAVER, int K);

    void encode_block(const IN_T* x, OUT_T* y);

    fsm d_FSM1;
    int d_ST10;
    fsm d_FSM2;
    int d_ST20;
    interleaver d_INTERLEAVER;
    int d_K;
    std::vector<int> d_buffer; // serial: the outer outputs of one block
};
