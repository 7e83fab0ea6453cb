#pragma once
// Decoding routines of trellis codes, called by the decoder blocks once per
// block of K trellis steps. They keep nothing between calls and may run in
// several threads at once.
//
// Metrics are costs: lower is likelier. Common rules of every routine:
// - S0 < 0 starts from every state at cost 0, S0 >= 0 from that state only;
//   SK < 0 ends in the cheapest state, SK >= 0 in that state only.
// - Ties go to the first predecessor in PS order and to the lowest state
//   or symbol.
// - The soft outputs are shifted per step so that their smallest value is 0.
// - With both POSTI and POSTO a SISO routine writes per step the I input
//   values, then the O output values.
// - In the concatenated decoders `repetitions` counts turbo iterations (at
//   least 1) and `scaling` multiplies the metrics formed from samples.
// States at or above S, an interleaver of another length than K, O1 > I2 in
// the serial code, a TABLE smaller than O*D and fewer than one repetition
// raise std::invalid_argument.

#include <calc_metric.h>
#include <fsm.h>
#include <interleaver.h>

#include <vector>

enum trellis_siso_type_t : int {
    TRELLIS_MIN_SUM = 200,     // combine with min
    TRELLIS_SUM_PRODUCT = 201, // combine with min_star
};

// The combining function of a SISO routine.
typedef float (*trellis_combine_t)(float, float);

float min(float a, float b);
// min(a, b) - log1p(exp(-|a - b|)): -log(exp(-a) + exp(-b)).
float min_star(float a, float b);

// The combining function of a SISO type; std::invalid_argument for a type
// other than 200 or 201.
trellis_combine_t trellis_siso_function(trellis_siso_type_t type);

// Writes the K inputs of the cheapest path; metrics hold K*O floats.
template <typename T>
void viterbi_algorithm(int I, int S, int O, const std::vector<int>& NS, const std::vector<int>& OS,
                       const std::vector<std::vector<int>>& PS,
                       const std::vector<std::vector<int>>& PI, int K, int S0, int SK,
                       const float* in, T* out);

// The same from K*D samples, through calc_metric with TABLE and TYPE.
template <typename Ti, typename To>
void viterbi_algorithm_combined(int I, int S, int O, const std::vector<int>& NS,
                                const std::vector<int>& OS, const std::vector<std::vector<int>>& PS,
                                const std::vector<std::vector<int>>& PI, int K, int S0, int SK,
                                int D, const std::vector<Ti>& TABLE, trellis_metric_type_t TYPE,
                                const Ti* in, To* out);

// Soft-in/soft-out: from K*I input priors and K*O output priors writes the
// posteriors (K*(I+O), K*I or K*O floats).
void siso_algorithm(int I, int S, int O, const std::vector<int>& NS, const std::vector<int>& OS,
                    const std::vector<std::vector<int>>& PS,
                    const std::vector<std::vector<int>>& PI, int K, int S0, int SK, bool POSTI,
                    bool POSTO, trellis_combine_t fn, const float* priori, const float* prioro,
                    float* post);

// The same with the output priors formed from K*D samples.
template <typename T>
void siso_algorithm_combined(int I, int S, int O, const std::vector<int>& NS,
                             const std::vector<int>& OS, const std::vector<std::vector<int>>& PS,
                             const std::vector<std::vector<int>>& PI, int K, int S0, int SK,
                             bool POSTI, bool POSTO, trellis_combine_t fn, int D,
                             const std::vector<T>& TABLE, trellis_metric_type_t TYPE,
                             const float* priori, const T* observations, float* post);

// Turbo decoding of the parallel code of FSM1 and FSM2 (FSM2 reading the
// input through INTERLEAVER); metrics hold K*O1*O2 floats, symbol
// o1*O2 + o2 at each step.
template <typename T>
void pccc_decoder(const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,
                  const interleaver& INTERLEAVER, int K, int repetitions, trellis_combine_t fn,
                  const float* metrics, T* out);

// Turbo decoding of the serial code (outer FSM1, inner FSM2); metrics hold
// K*O2 floats.
template <typename T>
void sccc_decoder(const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,
                  const interleaver& INTERLEAVER, int K, int repetitions, trellis_combine_t fn,
                  const float* metrics, T* out);

template <typename Ti, typename To>
void pccc_decoder_combined(const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,
                           const interleaver& INTERLEAVER, int K, int repetitions,
                           trellis_combine_t fn, int D, const std::vector<Ti>& TABLE,
                           trellis_metric_type_t TYPE, float scaling, const Ti* in, To* out);

template <typename Ti, typename To>
void sccc_decoder_combined(const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,
                           const interleaver& INTERLEAVER, int K, int repetitions,
                           trellis_combine_t fn, int D, const std::vector<Ti>& TABLE,
                           trellis_metric_type_t TYPE, float scaling, const Ti* in, To* out);
