#pragma once
// Viterbi decoders of trellis-coded streams, from metrics or straight from
// samples; one class per pair of item types.

#include <fsm.h>
#include <pending_update.h>
#include <sx_block.h>
#include <trellis_algorithms.h>

#include <cstdint>
#include <memory>
#include <vector>

// Cuts every input stream into blocks of K trellis steps, each decoded by
// itself from S0 to SK (negative: any state), and writes the K decoded
// input symbols on the output of the same index. Plain decoders (Ti =
// float metrics, O per step) read K*O metrics per block; combined decoders
// read K*D samples and form the metrics with TABLE and TYPE. The base's
// setter errors come first (relative rate, then output multiple); then an
// empty machine, states at or above S, D = 0 and a TABLE whose size is not
// O*D raise std::invalid_argument.
template <bool COMBINED, typename Ti, typename To> class trellis_viterbi_decoder : public sx_block {
  public:
    const fsm& FSM() const { return d_FSM; }
    int K() const { return d_K; }
    int S0() const { return d_S0; }
    int SK() const { return d_SK; }
    int D() const { return d_D; }
    std::vector<Ti> TABLE() const { return d_pending.get(); }
    trellis_metric_type_t TYPE() const { return d_TYPE; }
    // Combined decoders: takes effect from the next call of general_work;
    // std::invalid_argument, keeping the old table, for a size not O*D.
    void set_TABLE(const std::vector<Ti>& table);

    bool check_topology(int ninputs, int noutputs) override;
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

    trellis_viterbi_decoder(const char* name, const fsm& FSM, int K, int S0, int SK, int D,
                            const std::vector<Ti>& TABLE, trellis_metric_type_t TYPE);

  private:
    fsm d_FSM;
    int d_K;
    int d_S0;
    int d_SK;
    int d_D; // items read per step: O for plain decoders
    std::vector<Ti> d_TABLE;
    trellis_metric_type_t d_TYPE;
    pending_update<std::vector<Ti>> d_pending;
};

#define TRELLIS_VITERBI_DECLARE(suffix, To)                                                        \
    typedef trellis_viterbi_decoder<false, float, To> trellis_viterbi_##suffix;                    \
    typedef std::shared_ptr<trellis_viterbi_##suffix> trellis_viterbi_##suffix##_sptr;             \
    trellis_viterbi_##suffix##_sptr trellis_make_viterbi_##suffix(const fsm& FSM, int K, int S0,   \
                                                                  int SK);
#define TRELLIS_VITERBI_COMBINED_DECLARE(suffix, Ti, To)                                           \
    typedef trellis_viterbi_decoder<true, Ti, To> trellis_viterbi_combined_##suffix;               \
    typedef std::shared_ptr<trellis_viterbi_combined_##suffix>                                     \
        trellis_viterbi_combined_##suffix##_sptr;                                                  \
    trellis_viterbi_combined_##suffix##_sptr trellis_make_viterbi_combined_##suffix(               \
        const fsm& FSM, int K, int S0, int SK, int D, const std::vector<Ti>& TABLE,                \
        trellis_metric_type_t TYPE);

TRELLIS_VITERBI_DECLARE(b, uint8_t)
TRELLIS_VITERBI_DECLARE(s, int16_t)
TRELLIS_VITERBI_DECLARE(i, int32_t)
TRELLIS_VITERBI_COMBINED_DECLARE(cb, sx_complex, uint8_t)
TRELLIS_VITERBI_COMBINED_DECLARE(cs, sx_complex, int16_t)
TRELLIS_VITERBI_COMBINED_DECLARE(ci, sx_complex, int32_t)
TRELLIS_VITERBI_COMBINED_DECLARE(fb, float, uint8_t)
TRELLIS_VITERBI_COMBINED_DECLARE(fs, float, int16_t)
TRELLIS_VITERBI_COMBINED_DECLARE(fi, float, int32_t)
TRELLIS_VITERBI_COMBINED_DECLARE(ib, int32_t, uint8_t)
TRELLIS_VITERBI_COMBINED_DECLARE(is, int32_t, int16_t)
TRELLIS_VITERBI_COMBINED_DECLARE(ii, int32_t, int32_t)
TRELLIS_VITERBI_COMBINED_DECLARE(sb, int16_t, uint8_t)
TRELLIS_VITERBI_COMBINED_DECLARE(ss, int16_t, int16_t)
TRELLIS_VITERBI_COMBINED_DECLARE(si, int16_t, int32_t)

#undef TRELLIS_VITERBI_DECLARE
#undef TRELLIS_VITERBI_COMBINED_DECLARE
