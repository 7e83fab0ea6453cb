/*
 * Designs linear-phase FIR taps by the Remez exchange. After checking its arguments, sx_remez lays
 * a weighted frequency grid over the bands and divides out the factor fixed by symmetry and tap
 * parity, so that a cosine polynomial is fitted in every case. Each round interpolates through r +
 * 1 trial points, measures the error over the whole grid and picks new extremal points, until
 * their error magnitudes agree. The factor is then multiplied back at equally spaced frequencies,
 * and freq_sample turns those values into taps.
 */
#include <sx_remez.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

const int MAXITERATIONS = 40;

enum symmetry { NEGATIVE, POSITIVE };

// Being noreturn, it lets sx_remez end the unknown-type branch here without giving `type` a value.
[[noreturn]] void punt(const std::string& msg)
{
    std::fprintf(stderr, "%s\n", msg.c_str());
    throw std::runtime_error(msg);
}

// The dense frequency grid with its desired response and weight per point.
struct dense_grid {
    std::vector<double> F, D, W;
};

// Builds the grid over the bands (edges already halved, so 0.5 is the
// Nyquist frequency). Its size is what the bands produce, and every band
// gets at least one point. The desired response at each point is the linear
// interpolation between the band's edge magnitudes at the point's own
// frequency, so that it stays on the specified line where the first point
// is moved off 0 Hz; a band of zero width takes its lower edge's magnitude.
dense_grid create_dense_grid(int r, int numtaps, const std::vector<double>& edges,
                             const std::vector<double>& des, const std::vector<double>& weight,
                             int grid_density, symmetry symm)
{
    dense_grid g;
    const int numband = static_cast<int>(edges.size() / 2);
    // Grid step: density 16 and r 10 give 0.5 / 160 = 0.003125, so a band from 0 to 0.1 gets 32
    // points.
    const double delf = 0.5 / (grid_density * r);

    // A negative symmetry's response is zero at 0 Hz; keep the grid off it.
    const double grid0 = (symm == NEGATIVE && delf > edges[0]) ? delf : edges[0];

    for (int band = 0; band < numband; ++band) {
        const double lowf = (band == 0) ? grid0 : edges[2 * band];
        const double highf = edges[2 * band + 1];
        int k = static_cast<int>((highf - lowf) / delf + 0.5);
        if (k < 1)
            k = 1;
        for (int i = 0; i < k; ++i) {
            g.F.push_back(lowf + i * delf);
            g.W.push_back(weight[band]);
        }
        // The steps end about one delf below highf; moving the last point up puts the band edge
        // itself on the grid.
        g.F.back() = highf;

        const double lo = edges[2 * band];
        const double width = highf - lo;
        const double d0 = des[2 * band];
        const double slope = width > 0 ? (des[2 * band + 1] - d0) / width : 0.0;
        // D still has its size from before this band, which is the index of the band's first point
        // in F.
        for (size_t j = g.D.size(); j < g.F.size(); ++j)
            g.D.push_back(d0 + (g.F[j] - lo) * slope);
    }

    // Odd negative-symmetry filters are zero at the Nyquist frequency too.
    if (symm == NEGATIVE && (numtaps % 2) && g.F.back() > (0.5 - delf))
        g.F.back() = 0.5 - delf;
    return g;
}

// Abscissae, barycentric weights, ordinates and the current deviation of
// the interpolation through the extremal frequencies Ext.
struct interpolation {
    std::vector<double> x, ad, y;
};

// Fits the interpolation to the current extremal points. Delta is the deviation that makes the
// weighted error equal in size and alternating in sign at all of them.
void calc_parms(int r, const std::vector<int>& Ext, const dense_grid& g, interpolation& p)
{
    for (int i = 0; i <= r; ++i)
        p.x[i] = std::cos(2 * M_PI * g.F[Ext[i]]);

    // Products taken in a strided order keep their rounding error small.
    const int ld = (r - 1) / 15 + 1;
    // With r 40, ld is 3: k runs over 0, 3, 6, ..., then 1, 4, ..., then 2, 5, ..., so each factor
    // is used once.
    for (int i = 0; i <= r; ++i) {
        double denom = 1.0;
        const double xi = p.x[i];
        for (int j = 0; j < ld; ++j)
            for (int k = j; k <= r; k += ld)
                if (k != i)
                    denom *= 2.0 * (xi - p.x[k]);
        // Caps the weight's magnitude at 100000, so that nearly coincident points cannot cause a
        // division by zero.
        if (std::fabs(denom) < 0.00001)
            denom = 0.00001;
        p.ad[i] = 1.0 / denom;
    }

    double numer = 0, denom = 0;
    double sign = 1;
    for (int i = 0; i <= r; ++i) {
        numer += p.ad[i] * g.D[Ext[i]];
        denom += sign * p.ad[i] / g.W[Ext[i]];
        sign = -sign;
    }
    const double delta = numer / denom;
    sign = 1;
    for (int i = 0; i <= r; ++i) {
        // With D 1, W 2 and delta 0.1 the ordinate is 0.95 for even i and 1.05 for odd i, a
        // weighted error of +0.1 or -0.1.
        p.y[i] = g.D[Ext[i]] - sign * delta / g.W[Ext[i]];
        sign = -sign;
    }
}

// Evaluates the fitted polynomial at any frequency by the barycentric formula, a quotient of two
// sums over the r + 1 points.
double compute_a(double freq, int r, const interpolation& p)
{
    double numer = 0, denom = 0;
    const double xc = std::cos(2 * M_PI * freq);
    for (int i = 0; i <= r; ++i) {
        double c = xc - p.x[i];
        // At an interpolation point the division by c would blow up, and the value there is the
        // ordinate itself.
        if (std::fabs(c) < 1.0e-7)
            return p.y[i];
        c = p.ad[i] / c;
        denom += c;
        numer += c * p.y[i];
    }
    return numer / denom;
}

// E must already have the grid's size. The error keeps its sign, because search relies on it to
// check alternation.
void calc_error(int r, const interpolation& p, const dense_grid& g, std::vector<double>& E)
{
    for (size_t i = 0; i < g.F.size(); ++i)
        E[i] = g.W[i] * (g.D[i] - compute_a(g.F[i], r, p));
}

// Finds the local extrema of the error and keeps r+1 alternating ones.
void search(int r, std::vector<int>& Ext, const std::vector<double>& E)
{
    const int gridsize = static_cast<int>(E.size());
    std::vector<int> found;
    found.reserve(2 * r);
    auto add = [&](int i) {
        if (static_cast<int>(found.size()) >= 2 * r)
            punt("sx_remez: too many extremals -- cannot continue");
        found.push_back(i);
    };

    if (gridsize >= 2) {
        // An end point has a single neighbour and counts if its error lies further from zero on
        // its own side: 0.3 before 0.1 does, -0.3 before -0.5 does not.
        if (((E[0] > 0.0) && (E[0] > E[1])) || ((E[0] < 0.0) && (E[0] < E[1])))
            add(0);
        for (int i = 1; i < gridsize - 1; ++i) {
            // The >= to the left and strict > to the right take one point from a flat top: of 0.1,
            // 0.4, 0.4, 0.2 just the second 0.4 is added.
            if (((E[i] >= E[i - 1]) && (E[i] > E[i + 1]) && (E[i] > 0.0)) ||
                ((E[i] <= E[i - 1]) && (E[i] < E[i + 1]) && (E[i] < 0.0)))
                add(i);
        }
        const int j = gridsize - 1;
        if (((E[j] > 0.0) && (E[j] > E[j - 1])) || ((E[j] < 0.0) && (E[j] < E[j - 1])))
            add(j);
    }

    int k = static_cast<int>(found.size());
    // The r cosine coefficients and the deviation are r + 1 unknowns, so fewer points cannot
    // determine the fit.
    if (k < r + 1)
        punt("sx_remez: insufficient extremals -- cannot continue");

    int extra = k - (r + 1);
    // Each pass drops one candidate. The scan tracks the smallest magnitude and stops where two
    // neighbours share a sign: for 0.5, -0.2, -0.4, 0.3 it stops at -0.4 and drops -0.2, which
    // leaves an alternating sequence.
    while (extra > 0) {
        bool up = E[found[0]] > 0.0;
        int l = 0;
        bool alt = true;
        for (int j = 1; j < k; ++j) {
            if (std::fabs(E[found[j]]) < std::fabs(E[found[l]]))
                l = j;
            if (up && (E[found[j]] < 0.0))
                up = false;
            else if (!up && (E[found[j]] > 0.0))
                up = true;
            else {
                alt = false;
                break;
            }
        }
        // Dropping an inner point of an alternating sequence would put two equal signs side by
        // side, so the weaker of the two ends goes instead.
        if (alt && (extra == 1)) {
            if (std::fabs(E[found[k - 1]]) < std::fabs(E[found[0]]))
                l = k - 1;
            else
                l = 0;
        }
        found.erase(found.begin() + l);
        --k;
        --extra;
    }

    for (int i = 0; i <= r; ++i)
        Ext[i] = found[i];
}

// Impulse response by frequency sampling of A at f = k / N.
std::vector<double> freq_sample(int N, const std::vector<double>& A, symmetry symm)
{
    std::vector<double> h(N);
    // M is the centre of the taps (2 for N 5, 1.5 for N 4). Cosines about it make the taps
    // symmetric, sines make them antisymmetric.
    const double M = (N - 1.0) / 2.0;
    if (symm == POSITIVE) {
        if (N % 2) {
            for (int n = 0; n < N; ++n) {
                double val = A[0];
                const double x = 2 * M_PI * (n - M) / N;
                for (int k = 1; k <= M; ++k)
                    val += 2.0 * A[k] * std::cos(x * k);
                h[n] = val / N;
            }
        } else {
            for (int n = 0; n < N; ++n) {
                double val = A[0];
                const double x = 2 * M_PI * (n - M) / N;
                // The term k = N / 2 is left out because an even-length symmetric filter has no
                // response at the Nyquist frequency.
                for (int k = 1; k <= (N / 2 - 1); ++k)
                    val += 2.0 * A[k] * std::cos(x * k);
                h[n] = val / N;
            }
        }
    } else {
        if (N % 2) {
            for (int n = 0; n < N; ++n) {
                // An antisymmetric filter has zero response at 0 Hz, so the sum starts without
                // A[0].
                double val = 0;
                const double x = 2 * M_PI * (n - M) / N;
                for (int k = 1; k <= M; ++k)
                    val += 2.0 * A[k] * std::sin(x * k);
                h[n] = val / N;
            }
        } else {
            for (int n = 0; n < N; ++n) {
                // The Nyquist sample can be non-zero here. It occurs once in the spectrum, not as
                // a mirrored pair, and so lacks the factor 2.
                double val = A[N / 2] * std::sin(M_PI * (n - M));
                const double x = 2 * M_PI * (n - M) / N;
                for (int k = 1; k <= (N / 2 - 1); ++k)
                    val += 2.0 * A[k] * std::sin(x * k);
                h[n] = val / N;
            }
        }
    }
    return h;
}

bool is_done(int r, const std::vector<int>& Ext, const std::vector<double>& E)
{
    double min = std::fabs(E[Ext[0]]);
    double max = min;
    for (int i = 1; i <= r; ++i) {
        const double current = std::fabs(E[Ext[i]]);
        if (current < min)
            min = current;
        if (current > max)
            max = current;
    }
    // Extremal magnitudes of 0.1 and 0.100005 differ by about 0.00005 of the larger and pass; 0.1
    // and 0.101 do not.
    return ((max - min) / max) < 0.0001;
}

} // namespace

std::vector<double> sx_remez(int order, const std::vector<double>& arg_bands,
                             const std::vector<double>& arg_response,
                             const std::vector<double>& arg_weight, const std::string& filter_type,
                             int grid_density)
{
    const int numtaps = order + 1;
    if (numtaps < 3)
        punt("sx_remez: number of taps must be >= 3");

    const int numbands = static_cast<int>(arg_bands.size() / 2);
    if (numbands < 1 || arg_bands.size() % 2 == 1)
        punt("sx_remez: must have an even number of band edges");

    // Written so that a NaN edge fails them.
    for (size_t i = 1; i < arg_bands.size(); ++i)
        if (!(arg_bands[i] >= arg_bands[i - 1]))
            punt("sx_remez: band edges must be nondecreasing");

    if (!(arg_bands[0] >= 0 && arg_bands[arg_bands.size() - 1] <= 1))
        punt("sx_remez: band edges must be in the range [0,1]");

    if (arg_response.size() != arg_bands.size())
        punt("sx_remez: must have one response magnitude for each band edge");

    std::vector<double> weight(numbands, 1.0);
    if (!arg_weight.empty()) {
        if (static_cast<int>(arg_weight.size()) != numbands)
            punt("sx_remez: need one weight for each band [=length(band)/2]");
        weight = arg_weight;
    }

    enum { BANDPASS, DIFFERENTIATOR, HILBERT } type;
    if (filter_type == "bandpass")
        type = BANDPASS;
    else if (filter_type == "differentiator")
        type = DIFFERENTIATOR;
    else if (filter_type == "hilbert")
        type = HILBERT;
    else
        punt("sx_remez: unknown ftype '" + filter_type + "'");

    if (grid_density < 16)
        punt("sx_remez: grid_density is too low; must be >= 16");

    std::vector<double> bands(arg_bands.size());
    for (size_t i = 0; i < bands.size(); ++i)
        bands[i] = arg_bands[i] / 2;

    const symmetry symm = (type == BANDPASS) ? POSITIVE : NEGATIVE;

    // Number of cosine terms: 21 taps give 11 if symmetric and 10 if antisymmetric, while 20 taps
    // give 10 either way.
    int r = numtaps / 2;
    if ((numtaps % 2) && (symm == POSITIVE))
        r++;

    dense_grid g = create_dense_grid(r, numtaps, bands, arg_response, weight, grid_density, symm);
    const int gridsize = static_cast<int>(g.F.size());

    std::vector<int> Ext(r + 1);
    // The first guess spreads the points evenly by index: gridsize 101 and r 10 give 0, 10, ...,
    // 100.
    for (int i = 0; i <= r; ++i)
        Ext[i] = static_cast<int>(static_cast<long>(i) * (gridsize - 1) / r);

    // A differentiator's error is relative to its slope.
    if (type == DIFFERENTIATOR) {
        for (int i = 0; i < gridsize; ++i)
            if (g.D[i] > 0.0001)
                g.W[i] = g.W[i] / g.F[i];
    }

    // Fold the fixed factor of each symmetry and parity out of the response,
    // leaving a cosine polynomial to approximate.
    if (symm == POSITIVE) {
        if (numtaps % 2 == 0) {
            // Dividing D and multiplying W by the same c keeps the weighted error intact, since W
            // c (D / c - P) = W (D - c P). The other cases below rest on the same identity.
            for (int i = 0; i < gridsize; ++i) {
                const double c = std::cos(M_PI * g.F[i]);
                g.D[i] /= c;
                g.W[i] *= c;
            }
        }
    } else {
        if (numtaps % 2) {
            for (int i = 0; i < gridsize; ++i) {
                const double c = std::sin(2 * M_PI * g.F[i]);
                g.D[i] /= c;
                g.W[i] *= c;
            }
        } else {
            for (int i = 0; i < gridsize; ++i) {
                const double c = std::sin(M_PI * g.F[i]);
                g.D[i] /= c;
                g.W[i] *= c;
            }
        }
    }

    // Sized once here, because calc_parms and calc_error write by index in every round.
    interpolation p;
    p.x.resize(r + 1);
    p.ad.resize(r + 1);
    p.y.resize(r + 1);
    std::vector<double> E(gridsize);

    int iter;
    for (iter = 0; iter < MAXITERATIONS; ++iter) {
        calc_parms(r, Ext, g, p);
        calc_error(r, p, g, E);
        search(r, Ext, E);
        if (is_done(r, Ext, E))
            break;
    }
    if (iter == MAXITERATIONS)
        punt("sx_remez: failed to converge");

    // The last search has replaced Ext since p was computed, so the interpolation is rebuilt from
    // the final points.
    calc_parms(r, Ext, g, p);

    // Samples from 0 Hz to the Nyquist frequency suffice, as symmetry fixes the rest. The factor c
    // restores what was divided out before the exchange.
    std::vector<double> taps_response(numtaps / 2 + 1);
    for (int i = 0; i <= numtaps / 2; ++i) {
        double c;
        if (symm == POSITIVE) {
            if (numtaps % 2)
                c = 1;
            else
                c = std::cos(M_PI * static_cast<double>(i) / numtaps);
        } else {
            if (numtaps % 2)
                c = std::sin(2 * M_PI * static_cast<double>(i) / numtaps);
            else
                c = std::sin(M_PI * static_cast<double>(i) / numtaps);
        }
        taps_response[i] = compute_a(static_cast<double>(i) / numtaps, r, p) * c;
    }

    return freq_sample(numtaps, taps_response, symm);
}
