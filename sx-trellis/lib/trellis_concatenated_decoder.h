#pragma once
// Iterative decoders of concatenated trellis codes, from metrics or
// straight from samples; one class per code and pair of item types.

#include <fsm.h>
#include <interleaver.h>
#include <sx_block.h>
#include <trellis_algorithms.h>
#include <trellis_concatenated_encoder.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

// Cuts the input into blocks of K trellis steps and decodes each by itself
// with pccc_decoder / sccc_decoder (or their combined forms), writing K
// input symbols of FSM1. Plain decoders read M floats per step (O1*O2 for
// the parallel code, O2 for the serial one), combined decoders D samples
// whose metrics are formed with TABLE and TYPE and multiplied by scaling.
// The base's setter errors come first (relative rate, then output
// multiple); then a SISO_TYPE other than 200 or 201, states at or above
// S, an interleaver of another length than K, repetitions below 1, O1 > I2
// (serial) or machines with different inputs (parallel), D = 0 and a TABLE
// whose size is not M*D raise std::invalid_argument. set_scaling may be
// called from any thread while the graph runs: each block of K steps is
// decoded with one value.
template <trellis_concatenation C, bool COMBINED, typename Ti, typename To>
class trellis_concatenated_decoder : public sx_block {
  public:
    const fsm& FSM1() const { return d_FSM1; }
    const fsm& FSM2() const { return d_FSM2; }
    const interleaver& INTERLEAVER() const { return d_INTERLEAVER; }
    int K() const { return d_K; }
    int repetitions() const { return d_repetitions; }
    trellis_siso_type_t SISO_TYPE() const { return d_SISO_TYPE; }
    int D() const { return d_D; }
    float scaling() const { return d_scaling.load(std::memory_order_relaxed); }
    // Combined decoders only.
    template <bool B = COMBINED, typename = std::enable_if_t<B>> void set_scaling(float scaling)
    {
        d_scaling.store(scaling, std::memory_order_relaxed);
    }

    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

    trellis_concatenated_decoder(const char* name, const fsm& FSM1, int ST10, int ST1K,
                                 const fsm& FSM2, int ST20, int ST2K,
                                 const interleaver& INTERLEAVER, int K, int repetitions,
                                 trellis_siso_type_t SISO_TYPE, int D, const std::vector<Ti>& TABLE,
                                 trellis_metric_type_t TYPE, float scaling);

  private:
    fsm d_FSM1;
    int d_ST10;
    int d_ST1K;
    fsm d_FSM2;
    int d_ST20;
    int d_ST2K;
    interleaver d_INTERLEAVER;
    int d_K;
    int d_repetitions;
    trellis_siso_type_t d_SISO_TYPE;
    int d_D; // items read per step: M for plain decoders
    std::vector<Ti> d_TABLE;
    trellis_metric_type_t d_TYPE;
    std::atomic<float> d_scaling;
    trellis_combine_t d_fn;
};

#define TRELLIS_DECODER_DECLARE(kind, C, suffix, To)                                               \
    typedef trellis_concatenated_decoder<trellis_concatenation::C, false, float, To>               \
        trellis_##kind##_decoder_##suffix;                                                         \
    typedef std::shared_ptr<trellis_##kind##_decoder_##suffix>                                     \
        trellis_##kind##_decoder_##suffix##_sptr;                                                  \
    trellis_##kind##_decoder_##suffix##_sptr trellis_make_##kind##_decoder_##suffix(               \
        const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,                  \
        const interleaver& INTERLEAVER, int K, int repetitions, trellis_siso_type_t SISO_TYPE);
#define TRELLIS_DECODER_COMBINED_DECLARE(kind, C, suffix, Ti, To)                                  \
    typedef trellis_concatenated_decoder<trellis_concatenation::C, true, Ti, To>                   \
        trellis_##kind##_decoder_combined_##suffix;                                                \
    typedef std::shared_ptr<trellis_##kind##_decoder_combined_##suffix>                            \
        trellis_##kind##_decoder_combined_##suffix##_sptr;                                         \
    trellis_##kind##_decoder_combined_##suffix##_sptr                                              \
        trellis_make_##kind##_decoder_combined_##suffix(                                           \
            const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,              \
            const interleaver& INTERLEAVER, int K, int repetitions, trellis_siso_type_t SISO_TYPE, \
            int D, const std::vector<Ti>& TABLE, trellis_metric_type_t TYPE, float scaling);

TRELLIS_DECODER_DECLARE(pccc, parallel, b, uint8_t)
TRELLIS_DECODER_DECLARE(pccc, parallel, s, int16_t)
TRELLIS_DECODER_DECLARE(pccc, parallel, i, int32_t)
TRELLIS_DECODER_DECLARE(sccc, serial, b, uint8_t)
TRELLIS_DECODER_DECLARE(sccc, serial, s, int16_t)
TRELLIS_DECODER_DECLARE(sccc, serial, i, int32_t)
TRELLIS_DECODER_COMBINED_DECLARE(pccc, parallel, cb, sx_complex, uint8_t)
TRELLIS_DECODER_COMBINED_DECLARE(pccc, parallel, cs, sx_complex, int16_t)
TRELLIS_DECODER_COMBINED_DECLARE(pccc, parallel, fb, float, uint8_t)
TRELLIS_DECODER_COMBINED_DECLARE(pccc, parallel, fs, float, int16_t)
TRELLIS_DECODER_COMBINED_DECLARE(sccc, serial, ci, sx_complex, int32_t)
TRELLIS_DECODER_COMBINED_DECLARE(sccc, serial, fi, float, int32_t)

#undef TRELLIS_DECODER_DECLARE
#undef TRELLIS_DECODER_COMBINED_DECLARE
