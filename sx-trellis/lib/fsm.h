#pragma once
// The finite-state machine of a trellis code.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <string>
#include <vector>

// A machine with I input symbols, S states and O output symbols. Entry
// s*I + i of NS is the state reached from s on input i and of OS the output
// emitted on that transition. PS[s] and PI[s] list the transitions into s
// (predecessor state ascending, then input); entry s*S + e of TMl and TMi is
// the length and the first input of the path to e the search found (S and
// -1 where there is none). A plain value: copies share nothing.
//
// Every constructor but the default and the copy refuses tables that would
// be indexed outside their bounds: sizes below 1, tables of the wrong size,
// entries out of range, negative generators or all-zero generator rows
// (std::invalid_argument; std::runtime_error with the read-error text for a
// file).
class fsm {
  public:
    fsm();
    fsm(int I, int S, int O, const std::vector<int>& NS, const std::vector<int>& OS);
    explicit fsm(const char* name);
    // Feed-forward convolutional code over bits: G[m*n + j] generates output
    // bit j from input bit m.
    fsm(int k, int n, const std::vector<int>& G);
    // Intersymbol-interference channel of ch_length symbols of mod_size.
    fsm(int mod_size, int ch_length);
    // Phase-accumulating modulation with P phases, M symbols, L-symbol window.
    fsm(int P, int M, int L);
    // Both machines side by side; FSM1 gives the more significant digits.
    fsm(const fsm& FSM1, const fsm& FSM2);
    // n steps of FSM taken as one.
    fsm(const fsm& FSM, int n);

    int I() const { return d_I; }
    int S() const { return d_S; }
    int O() const { return d_O; }
    const std::vector<int>& NS() const { return d_NS; }
    const std::vector<int>& OS() const { return d_OS; }
    const std::vector<std::vector<int>>& PS() const { return d_PS; }
    const std::vector<std::vector<int>>& PI() const { return d_PI; }
    const std::vector<int>& TMl() const { return d_TMl; }
    const std::vector<int>& TMi() const { return d_TMi; }

    // The text form: I S O, then the S rows of NS and of OS. When the file
    // cannot be created, prints "file not found " on stdout and throws
    // std::runtime_error.
    void write_fsm_txt(std::string filename) const;
    // An SVG picture of number_stages stages of the trellis; fails as
    // write_fsm_txt.
    void write_trellis_svg(std::string filename, int number_stages) const;

  private:
    void finish();
    void generate_PS_PI();
    void generate_TM();
    bool find_es(int es);

    int d_I;
    int d_S;
    int d_O;
    std::vector<int> d_NS;
    std::vector<int> d_OS;
    std::vector<std::vector<int>> d_PS;
    std::vector<std::vector<int>> d_PI;
    std::vector<int> d_TMl;
    std::vector<int> d_TMi;
};
