#include "fsm.h"

#include "base.h"
#include "file_not_found.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {
const char* const read_error = "fsm::fsm(const char *name): file read error\n";

int nearest(double x)
{
    return static_cast<int>(x + 0.5);
}

// x^y as a machine size, refused unless it is at least 1 and small enough
// that the S*S termination tables can still be indexed with an int.
int checked_power(int x, int y, const char* what)
{
    const double v = std::pow(static_cast<double>(x), static_cast<double>(y));
    if (!(v >= 1.0) || v > 46340.0)
        throw std::invalid_argument(std::string("fsm: ") + what + " out of range");
    return nearest(v);
}

void check_sizes(int I, int S, int O)
{
    if (I < 1 || S < 1 || O < 1)
        throw std::invalid_argument("fsm: I, S and O must be at least 1");
    if (static_cast<long long>(I) * S > INT_MAX || static_cast<long long>(S) * S > INT_MAX)
        throw std::invalid_argument("fsm: machine too large");
}

// Why the tables cannot be used, or nullptr when they can.
const char* table_fault(int I, int S, int O, const std::vector<int>& NS, const std::vector<int>& OS)
{
    const size_t n = static_cast<size_t>(I) * static_cast<size_t>(S);
    if (NS.size() != n || OS.size() != n)
        return "fsm: NS and OS must hold I*S entries";
    for (size_t t = 0; t < n; t++) {
        if (NS[t] < 0 || NS[t] >= S)
            return "fsm: NS entry out of range";
        if (OS[t] < 0 || OS[t] >= O)
            return "fsm: OS entry out of range";
    }
    return nullptr;
}

int degree(int x)
{
    return x == 0 ? -1 : static_cast<int>(std::log(x) / std::log(2.0));
}
} // namespace

fsm::fsm() : d_I(0), d_S(0), d_O(0) {}

fsm::fsm(int I, int S, int O, const std::vector<int>& NS, const std::vector<int>& OS)
    : d_I(I), d_S(S), d_O(O), d_NS(NS), d_OS(OS)
{
    check_sizes(I, S, O);
    if (const char* fault = table_fault(I, S, O, NS, OS))
        throw std::invalid_argument(fault);
    finish();
}

fsm::fsm(const char* name) : d_I(0), d_S(0), d_O(0)
{
    FILE* f = std::fopen(name, "r");
    if (!f)
        throw std::runtime_error("fsm::fsm(const char *name): file open error\n");
    // Missing, unmatched or absurd values would leave tables that index
    // outside themselves: all of them are read errors.
    bool ok = std::fscanf(f, "%d %d %d\n", &d_I, &d_S, &d_O) == 3 && d_I >= 1 && d_S >= 1 &&
              d_O >= 1 && static_cast<long long>(d_I) * d_S <= INT_MAX &&
              static_cast<long long>(d_S) * d_S <= INT_MAX;
    if (ok) {
        // Grown as values arrive, so an absurd header cannot allocate much.
        for (std::vector<int>* table : {&d_NS, &d_OS})
            for (long long t = 0; ok && t < static_cast<long long>(d_I) * d_S; t++) {
                int v;
                ok = std::fscanf(f, "%d", &v) == 1;
                table->push_back(v);
            }
        ok = ok && table_fault(d_I, d_S, d_O, d_NS, d_OS) == nullptr;
    }
    std::fclose(f);
    if (!ok)
        throw std::runtime_error(read_error);
    finish();
}

fsm::fsm(int k, int n, const std::vector<int>& G)
{
    if (k < 1 || n < 1 || k > 30 || n > 30)
        throw std::invalid_argument("fsm: k and n must lie in 1 .. 30");
    if (G.size() != static_cast<size_t>(k) * static_cast<size_t>(n))
        throw std::invalid_argument("fsm: G must hold k*n generators");
    std::vector<int> L(k, -1);
    int Lmax = -1;
    int memory = 0;
    for (int m = 0; m < k; m++) {
        for (int j = 0; j < n; j++) {
            if (G[m * n + j] < 0)
                throw std::invalid_argument("fsm: negative generator");
            L[m] = std::max(L[m], degree(G[m * n + j]));
        }
        if (L[m] < 0)
            throw std::invalid_argument("fsm: generator row of zeros");
        Lmax = std::max(Lmax, L[m]);
        memory += L[m];
    }
    d_I = checked_power(2, k, "k");
    d_O = checked_power(2, n, "n");
    d_S = checked_power(2, memory, "memory");
    check_sizes(d_I, d_S, d_O);
    d_NS.resize(d_I * d_S);
    d_OS.resize(d_I * d_S);

    std::vector<int> radix(k), r(k), next(k), t(k);
    for (int m = 0; m < k; m++)
        radix[m] = 1 << L[m];
    for (int s = 0; s < d_S; s++) {
        dec2bases(s, radix, r);
        for (int i = 0; i < d_I; i++) {
            for (int m = 0; m < k; m++) {
                const int u = (i >> (k - 1 - m)) & 1;
                t[m] = r[m] + (u << L[m]);
                next[m] = t[m] / 2;
            }
            d_NS[s * d_I + i] = bases2dec(next, radix);
            int out = 0;
            for (int j = 0; j < n; j++) {
                int c = 0;
                for (int m = 0; m < k; m++)
                    for (int b = 0; b <= Lmax; b++)
                        c ^= ((t[m] >> b) & 1) & ((G[m * n + j] >> b) & 1);
                out = out * 2 + c;
            }
            d_OS[s * d_I + i] = out;
        }
    }
    finish();
}

fsm::fsm(int mod_size, int ch_length)
{
    if (mod_size < 1 || ch_length < 1)
        throw std::invalid_argument("fsm: mod_size and ch_length must be at least 1");
    d_I = mod_size;
    d_S = checked_power(d_I, ch_length - 1, "mod_size^(ch_length-1)");
    if (static_cast<long long>(d_I) * d_S > INT_MAX)
        throw std::invalid_argument("fsm: machine too large");
    d_O = d_I * d_S;
    check_sizes(d_I, d_S, d_O);
    d_NS.resize(d_I * d_S);
    d_OS.resize(d_I * d_S);
    for (int s = 0; s < d_S; s++)
        for (int i = 0; i < d_I; i++) {
            d_NS[s * d_I + i] = (s + i * d_S) / d_I;
            d_OS[s * d_I + i] = s + i * d_S;
        }
    finish();
}

fsm::fsm(int P, int M, int L)
{
    if (P < 1 || M < 1 || L < 1)
        throw std::invalid_argument("fsm: P, M and L must be at least 1");
    const int ML1 = checked_power(M, L - 1, "M^(L-1)");
    const int ML = checked_power(M, L, "M^L");
    if (static_cast<long long>(P) * ML > 46340)
        throw std::invalid_argument("fsm: machine too large");
    d_I = M;
    d_S = P * ML1;
    d_O = P * ML;
    check_sizes(d_I, d_S, d_O);
    d_NS.resize(d_I * d_S);
    d_OS.resize(d_I * d_S);
    for (int s = 0; s < d_S; s++) {
        const int q = s / P;
        const int r = s % P;
        for (int i = 0; i < d_I; i++) {
            if (L == 1)
                d_NS[s * d_I + i] = (i + r) % P + P * ((q + i * ML1) / M);
            else
                d_NS[s * d_I + i] = ((q % M) + r) % P + P * ((q + i * ML1) / M);
            d_OS[s * d_I + i] = s + i * d_S;
        }
    }
    finish();
}

fsm::fsm(const fsm& FSM1, const fsm& FSM2)
{
    check_sizes(FSM1.I(), FSM1.S(), FSM1.O());
    check_sizes(FSM2.I(), FSM2.S(), FSM2.O());
    const long long I = static_cast<long long>(FSM1.I()) * FSM2.I();
    const long long S = static_cast<long long>(FSM1.S()) * FSM2.S();
    const long long O = static_cast<long long>(FSM1.O()) * FSM2.O();
    if (I > INT_MAX || S > 46340 || O > INT_MAX || I * S > INT_MAX)
        throw std::invalid_argument("fsm: machine too large");
    d_I = static_cast<int>(I);
    d_S = static_cast<int>(S);
    d_O = static_cast<int>(O);
    d_NS.resize(d_I * d_S);
    d_OS.resize(d_I * d_S);
    const int I1 = FSM1.I(), I2 = FSM2.I(), S2 = FSM2.S(), O2 = FSM2.O();
    for (int s = 0; s < d_S; s++)
        for (int i = 0; i < d_I; i++) {
            const int t1 = (s / S2) * I1 + i / I2;
            const int t2 = (s % S2) * I2 + i % I2;
            d_NS[s * d_I + i] = FSM1.NS()[t1] * S2 + FSM2.NS()[t2];
            d_OS[s * d_I + i] = FSM1.OS()[t1] * O2 + FSM2.OS()[t2];
        }
    finish();
}

fsm::fsm(const fsm& FSM, int n)
{
    check_sizes(FSM.I(), FSM.S(), FSM.O());
    if (n < 1)
        throw std::invalid_argument("fsm: n must be at least 1");
    d_I = checked_power(FSM.I(), n, "I^n");
    d_O = checked_power(FSM.O(), n, "O^n");
    d_S = FSM.S();
    check_sizes(d_I, d_S, d_O);
    d_NS.resize(d_I * d_S);
    d_OS.resize(d_I * d_S);
    std::vector<int> in(n), out(n);
    for (int s = 0; s < d_S; s++)
        for (int i = 0; i < d_I; i++) {
            dec2base(i, FSM.I(), in);
            int st = s;
            for (int m = 0; m < n; m++) {
                out[m] = FSM.OS()[st * FSM.I() + in[m]];
                st = FSM.NS()[st * FSM.I() + in[m]];
            }
            d_NS[s * d_I + i] = st;
            d_OS[s * d_I + i] = base2dec(out, FSM.O());
        }
    finish();
}

void fsm::finish()
{
    generate_PS_PI();
    generate_TM();
}

void fsm::generate_PS_PI()
{
    d_PS.assign(d_S, {});
    d_PI.assign(d_S, {});
    for (int p = 0; p < d_S; p++)
        for (int i = 0; i < d_I; i++) {
            const int s = d_NS[p * d_I + i];
            d_PS[s].push_back(p);
            d_PI[s].push_back(i);
        }
}

void fsm::generate_TM()
{
    d_TMi.assign(static_cast<size_t>(d_S) * d_S, -1);
    d_TMl.assign(static_cast<size_t>(d_S) * d_S, d_S);
    for (int s = 0; s < d_S; s++)
        d_TMl[s * d_S + s] = 0;
    for (int e = 0; e < d_S; e++) {
        bool done = false;
        for (int pass = 0; pass < d_S - 1 && !done; pass++)
            done = find_es(e);
        if (!done && d_S > 1) {
            std::printf("fsm::generate_TM(): FSM appears to be disconnected\n");
            std::printf("state %d cannot be reached from all other states\n", e);
        }
    }
}

// One in-place pass towards target es; a state keeps the first path found.
bool fsm::find_es(int es)
{
    bool done = true;
    for (int s = 0; s < d_S; s++) {
        if (d_TMl[s * d_S + es] < d_S)
            continue;
        int best = d_S;
        int input = -1;
        for (int i = 0; i < d_I; i++) {
            const int len = d_TMl[d_NS[s * d_I + i] * d_S + es] + 1;
            if (len < best) {
                best = len;
                input = i;
            }
        }
        if (input < 0) {
            done = false;
        } else {
            d_TMl[s * d_S + es] = best;
            d_TMi[s * d_S + es] = input;
        }
    }
    return done;
}

void fsm::write_fsm_txt(std::string filename) const
{
    FILE* f = std::fopen(filename.c_str(), "w");
    if (!f)
        throw_file_not_found();
    std::fprintf(f, "%d %d %d\n", d_I, d_S, d_O);
    std::fflush(f);
    for (const std::vector<int>* table : {&d_NS, &d_OS}) {
        std::fprintf(f, "\n");
        std::fflush(f);
        for (int s = 0; s < d_S; s++) {
            for (int i = 0; i < d_I; i++)
                std::fprintf(f, "%d ", (*table)[s * d_I + i]);
            std::fprintf(f, "\n");
            std::fflush(f);
        }
    }
    std::fprintf(f, "\n");
    std::fclose(f);
}

void fsm::write_trellis_svg(std::string filename, int number_stages) const
{
    FILE* f = std::fopen(filename.c_str(), "w");
    if (!f)
        throw_file_not_found();
    auto line = [f](const std::string& text) {
        std::fputs(text.c_str(), f);
        std::fputc('\n', f);
        std::fflush(f);
    };
    auto q = [](int v) { return "\"" + std::to_string(v) + "\""; };
    line("<svg viewBox = \"0 0 200 200\" version = \"1.1\">");
    for (int t = 0; t < number_stages; t++)
        for (int s = 0; s < d_S; s++) {
            const int X = 20 + 10 * t, Y = 30 + 10 * s;
            line("<circle cx = " + q(X) + " cy = " + q(Y) + " r = \"1\"/>");
            if (t == number_stages - 1)
                continue;
            for (int i = 0; i < d_I; i++)
                line("<line x1 =" + q(X) + " y1 =" + q(Y) + " x2 =" + q(X + 10) +
                     " y2 =" + q(30 + 10 * d_NS[s * d_I + i]) + "  stroke-dasharray = \"3," +
                     std::to_string(i) + "\"  stroke = \"black\" stroke-width = \"0.3\"/>");
        }
    const std::string group = "<g font-size = \"4\" font= \"times\" fill = \"black\">";
    line(group);
    for (int t = 0; t < number_stages; t++) {
        line("<text x = " + q(20 + 10 * t) + " y = \"25\" >");
        line(std::to_string(t));
        line("</text>");
    }
    line("</g>");
    line(group);
    for (int s = 0; s < d_S; s++) {
        line("<text y = " + q(30 + 10 * s) + " x = \"5\" >");
        line(std::to_string(s));
        line("</text>");
    }
    line("</g>");
    line("</svg>");
    std::fclose(f);
}
