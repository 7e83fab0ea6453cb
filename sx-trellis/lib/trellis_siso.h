#pragma once
// Soft-in/soft-out blocks of a trellis code, from output-symbol priors
// (trellis_siso_f) or from observations (trellis_siso_combined_f).

#include <fsm.h>
#include <sx_block.h>
#include <trellis_algorithms.h>

#include <memory>
#include <vector>

// Output n is computed from inputs 2n (K*I input priors per block) and
// 2n + 1 (K*O output priors, or K*D observations for the combined block):
// per block of K steps the posteriors of the inputs (POSTI), the outputs
// (POSTO) or both (I values, then O, per step). Errors in order: both flags
// false (std::runtime_error "Not both POSTI and POSTO can be false."), the
// base's output multiple and relative rate; then a SISO_TYPE other than 200
// or 201, an empty machine, states at or above S, D below 1 and a TABLE
// whose size is not O*D (std::invalid_argument).
template <bool COMBINED> class trellis_siso : public sx_block {
  public:
    const fsm& FSM() const { return d_FSM; }
    int K() const { return d_K; }
    int S0() const { return d_S0; }
    int SK() const { return d_SK; }
    bool POSTI() const { return d_POSTI; }
    bool POSTO() const { return d_POSTO; }
    trellis_siso_type_t SISO_TYPE() const { return d_SISO_TYPE; }
    int D() const { return d_D; }
    const std::vector<float>& TABLE() const { return d_TABLE; }
    trellis_metric_type_t TYPE() const { return d_TYPE; }

    bool check_topology(int ninputs, int noutputs) override;
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

    trellis_siso(const char* name, const fsm& FSM, int K, int S0, int SK, bool POSTI, bool POSTO,
                 trellis_siso_type_t SISO_TYPE, int D, const std::vector<float>& TABLE,
                 trellis_metric_type_t TYPE);

  private:
    int width() const;                                        // posteriors per step
    int second() const { return COMBINED ? d_D : d_FSM.O(); } // second input per step

    fsm d_FSM;
    int d_K;
    int d_S0;
    int d_SK;
    bool d_POSTI;
    bool d_POSTO;
    trellis_siso_type_t d_SISO_TYPE;
    int d_D;
    std::vector<float> d_TABLE;
    trellis_metric_type_t d_TYPE;
    trellis_combine_t d_fn;
};

typedef trellis_siso<false> trellis_siso_f;
typedef trellis_siso<true> trellis_siso_combined_f;
typedef std::shared_ptr<trellis_siso_f> trellis_siso_f_sptr;
typedef std::shared_ptr<trellis_siso_combined_f> trellis_siso_combined_f_sptr;

trellis_siso_f_sptr trellis_make_siso_f(const fsm& FSM, int K, int S0, int SK, bool POSTI,
                                        bool POSTO, trellis_siso_type_t SISO_TYPE);
trellis_siso_combined_f_sptr trellis_make_siso_combined_f(const fsm& FSM, int K, int S0, int SK,
                                                          bool POSTI, bool POSTO,
                                                          trellis_siso_type_t SISO_TYPE, int D,
                                                          const std::vector<float>& TABLE,
                                                          trellis_metric_type_t TYPE);
