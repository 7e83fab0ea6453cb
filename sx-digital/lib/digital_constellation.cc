/*
 * Maps received samples to the index of a constellation point and computes distances, metrics and
 * phase errors against the points. The base class holds the points as one flat vector and offers
 * an exhaustive nearest-point search; the concrete classes differ in decision_maker, which
 * searches, looks up a sector table or tests signs. The sector classes run that search once per
 * sector during construction, so a later decision costs one index computation and one table read.
 * The constructors must leave d_arity matching the points, since the loops and index checks rely
 * on it.
 */
#include "digital_constellation.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

constexpr double TWO_PI = 6.283185307179586;

// |z|: the standard library hands a float complex magnitude to the C
// library's cabsf.
inline float c_abs(const sx_complex& z)
{
    return std::abs(z);
}

// The grid cell index of one axis: v (already offset by half the count) cut
// toward zero and kept within [0, n - 1]; NaN gives 0.
inline unsigned int grid_index(double v, unsigned int n)
{
    // The negated test catches NaN as well as negative values; converting either to unsigned could
    // be undefined.
    if (!(v >= 0.0))
        return 0;
    // This also catches infinity, so the cast below only sees values that fit.
    if (v >= static_cast<double>(n))
        return n - 1;
    return static_cast<unsigned int>(v);
}

} // namespace

// The order of the checks matters: the dimensionality must be known to be nonzero before
// calc_arity divides by it. An empty pre_diff_code is accepted and leaves d_apply_pre_diff_code
// false.
digital_constellation::digital_constellation(std::vector<sx_complex> constellation,
                                             std::vector<unsigned int> pre_diff_code,
                                             unsigned int rotational_symmetry,
                                             unsigned int dimensionality)
    : d_constellation(std::move(constellation)), d_pre_diff_code(std::move(pre_diff_code)),
      d_apply_pre_diff_code(false), d_rotational_symmetry(rotational_symmetry),
      d_dimensionality(dimensionality), d_arity(0)
{
    if (!d_pre_diff_code.empty()) {
        if (d_pre_diff_code.size() != d_constellation.size())
            throw std::runtime_error(
                "The constellation and pre-diff code must be of the same length.");
        d_apply_pre_diff_code = true;
    }
    if (d_dimensionality == 0)
        throw std::invalid_argument("digital_constellation: dimensionality must be at least 1");
    // Every decision names a point, so there must be one.
    if (d_constellation.empty())
        throw std::invalid_argument(
            "digital_constellation: a constellation needs at least one point");
    calc_arity();
}

// Leaves an empty set of arity 0 for the fixed constellations, whose constructors fill in the
// points and then call calc_arity again.
digital_constellation::digital_constellation()
    : d_apply_pre_diff_code(false), d_rotational_symmetry(0), d_dimensionality(1), d_arity(0)
{
    calc_arity();
}

// Must run again whenever d_constellation or d_dimensionality is set: 8 values with dimensionality
// 2 give an arity of 4, and 7 values throw. A stale arity would make the index checks and loops
// disagree with the stored points.
void digital_constellation::calc_arity()
{
    if (d_constellation.size() % d_dimensionality != 0)
        throw std::runtime_error(
            "Constellation vector size must be a multiple of the dimensionality.");
    d_arity = static_cast<unsigned int>(d_constellation.size() / d_dimensionality);
}

void digital_constellation::check_point_index(unsigned int index, const char* error) const
{
    if (index >= d_arity)
        throw std::invalid_argument(error);
}

// Sums the squared magnitude of the difference over the components. For dimensionality 1, a sample
// of 1 + 1j against a point at 1 - 1j has a difference of 2j and a distance of 4. The index is not
// checked here, so callers must keep it below d_arity.
float digital_constellation::point_distance(unsigned int index, const sx_complex* sample) const
{
    float dist = 0.0f;
    // Widening to size_t before the product keeps the offset from wrapping at 32 bits.
    const sx_complex* point = &d_constellation[size_t(index) * d_dimensionality];
    for (unsigned int j = 0; j < d_dimensionality; j++) {
        const float m = c_abs(sample[j] - point[j]);
        dist += m * m;
    }
    return dist;
}

float digital_constellation::get_distance(unsigned int index, const sx_complex* sample)
{
    check_point_index(index, "digital_constellation::get_distance: index must be below the arity");
    return point_distance(index, sample);
}

unsigned int digital_constellation::get_closest_point(const sx_complex* sample)
{
    // Without points there is no point 0 for the search to start from.
    if (d_arity == 0)
        return 0;
    unsigned int min_index = 0;
    float min_dist = point_distance(0, sample);
    for (unsigned int i = 1; i < d_arity; i++) {
        const float d = point_distance(i, sample);
        // The strict comparison keeps the first of equal distances. It is also false for NaN, so a
        // NaN sample yields index 0.
        if (min_dist > d) {
            min_index = i;
            min_dist = d;
        }
    }
    return min_index;
}

// Dispatches to the virtual metric methods, so an override of either takes effect here too. The
// caller provides room for d_arity floats in metric; a refused type throws before anything is
// written.
void digital_constellation::calc_metric(const sx_complex* sample, float* metric,
                                        trellis_metric_type_t type)
{
    switch (type) {
    case TRELLIS_METRIC_HARD_SYMBOL:
        calc_hard_symbol_metric(sample, metric);
        break;
    case TRELLIS_METRIC_UNIMPLEMENTED:
        throw std::runtime_error("Invalid metric type (not yet implemented).");
    case TRELLIS_METRIC_EUCLIDEAN:
        calc_euclidean_metric(sample, metric);
        break;
    default:
        throw std::runtime_error("Invalid metric type.");
    }
}

void digital_constellation::calc_euclidean_metric(const sx_complex* sample, float* metric)
{
    for (unsigned int i = 0; i < d_arity; i++)
        metric[i] = point_distance(i, sample);
}

// Finds the closest point first and then writes the flags in a second pass, because the winner is
// known only after all distances are seen. Distances 0.9, 0.1, 0.1 and 2.0 give the metrics 1, 0,
// 1 and 1.
void digital_constellation::calc_hard_symbol_metric(const sx_complex* sample, float* metric)
{
    // No finite distance exceeds this start value. If every distance is NaN or infinite, index 0
    // stays the winner, as in get_closest_point.
    float min_dist = FLT_MAX;
    unsigned int min_index = 0;
    for (unsigned int i = 0; i < d_arity; i++) {
        const float d = point_distance(i, sample);
        if (min_dist > d) {
            min_index = i;
            min_dist = d;
        }
    }
    for (unsigned int i = 0; i < d_arity; i++)
        metric[i] = (i == min_index) ? 0.0f : 1.0f;
}

// Uses the class's own decision_maker, so the error is measured against the point actually
// decided, which need not be the nearest one for a sector table.
unsigned int digital_constellation::decision_maker_pe(const sx_complex* sample, float* phase_error)
{
    const unsigned int index = decision_maker(sample);
    *phase_error = 0.0f;
    for (unsigned int d = 0; d < d_dimensionality; d++) {
        // Multiplying by the conjugate subtracts the point's phase, so the angle of z is the
        // sample's lead over the point. A sample 0.1 rad ahead contributes -0.1, and each
        // component's term lies within -pi to pi without any unwrapping.
        const sx_complex z = sample[d] * std::conj(d_constellation[index * d_dimensionality + d]);
        *phase_error -= atan2f(z.imag(), z.real());
    }
    return index;
}

// The length check is needed because decision_maker gets a bare pointer and cannot tell how many
// values follow it. Values beyond the first d_dimensionality are ignored.
unsigned int digital_constellation::decision_maker_v(std::vector<sx_complex> sample)
{
    if (sample.size() < d_dimensionality)
        throw std::invalid_argument(
            "digital_constellation::decision_maker_v: the sample needs dimensionality() values");
    return decision_maker(sample.data());
}

void digital_constellation::map_to_points(unsigned int value, sx_complex* out)
{
    check_point_index(value, "digital_constellation::map_to_points: value must be below the arity");
    const sx_complex* point = &d_constellation[size_t(value) * d_dimensionality];
    for (unsigned int i = 0; i < d_dimensionality; i++)
        out[i] = point[i];
}

std::vector<sx_complex> digital_constellation::map_to_points_v(unsigned int value)
{
    // Checked here as well as in map_to_points so that the error text names the method that was
    // called, and before the result is allocated.
    check_point_index(value,
                      "digital_constellation::map_to_points_v: value must be below the arity");
    std::vector<sx_complex> out(d_dimensionality);
    map_to_points(value, out.data());
    return out;
}

std::vector<sx_complex> digital_constellation::s_points()
{
    // With more dimensions a flat list would mix components of different points; v_points serves
    // that case.
    if (d_dimensionality != 1)
        throw std::runtime_error("s_points only works for dimensionality 1 constellations.");
    return d_constellation;
}

std::vector<std::vector<sx_complex>> digital_constellation::v_points()
{
    std::vector<std::vector<sx_complex>> vv(d_arity);
    // Point p owns the half-open range from p * D to (p + 1) * D: with dimensionality 2, point 1
    // gets values 2 and 3.
    for (unsigned int p = 0; p < d_arity; p++)
        vv[p].assign(d_constellation.begin() + p * d_dimensionality,
                     d_constellation.begin() + (p + 1) * d_dimensionality);
    return vv;
}

// ---------------------------------------------------------------- calcdist

digital_constellation_calcdist_sptr
digital_make_constellation_calcdist(std::vector<sx_complex> constellation,
                                    std::vector<unsigned int> pre_diff_code,
                                    unsigned int rotational_symmetry, unsigned int dimensionality)
{
    // Uses plain new because the constructor is private and open to this friend function, whereas
    // std::make_shared could not call it.
    return digital_constellation_calcdist_sptr(new digital_constellation_calcdist(
        std::move(constellation), std::move(pre_diff_code), rotational_symmetry, dimensionality));
}

digital_constellation_calcdist::digital_constellation_calcdist(
    std::vector<sx_complex> constellation, std::vector<unsigned int> pre_diff_code,
    unsigned int rotational_symmetry, unsigned int dimensionality)
    : digital_constellation(std::move(constellation), std::move(pre_diff_code), rotational_symmetry,
                            dimensionality)
{
}

unsigned int digital_constellation_calcdist::decision_maker(const sx_complex* sample)
{
    return get_closest_point(sample);
}

// ---------------------------------------------------------------- sectors

digital_constellation_sector::digital_constellation_sector(std::vector<sx_complex> constellation,
                                                           std::vector<unsigned int> pre_diff_code,
                                                           unsigned int rotational_symmetry,
                                                           unsigned int dimensionality,
                                                           unsigned int nsectors)
    : digital_constellation(std::move(constellation), std::move(pre_diff_code), rotational_symmetry,
                            dimensionality),
      n_sectors(nsectors)
{
}

// The answer is the point nearest the sector's centre, not the sample itself, so near a decision
// boundary it can differ from get_closest_point; finer sectors reduce the difference. The table
// must be filled before the first call, and get_sector must stay below its size.
unsigned int digital_constellation_sector::decision_maker(const sx_complex* sample)
{
    return d_sector_values[get_sector(sample)];
}

// Called from the constructors of the concrete classes rather than from the sector base, because
// calc_sector_value is pure virtual there and needs members that are not yet set. Clearing first
// lets a repeated call rebuild the table instead of lengthening it.
void digital_constellation_sector::find_sector_values()
{
    d_sector_values.clear();
    for (unsigned int i = 0; i < n_sectors; i++)
        d_sector_values.push_back(calc_sector_value(i));
}

digital_constellation_rect_sptr digital_make_constellation_rect(
    std::vector<sx_complex> constellation, std::vector<unsigned int> pre_diff_code,
    unsigned int rotational_symmetry, unsigned int real_sectors, unsigned int imag_sectors,
    float width_real_sectors, float width_imag_sectors)
{
    return digital_constellation_rect_sptr(new digital_constellation_rect(
        std::move(constellation), std::move(pre_diff_code), rotational_symmetry, real_sectors,
        imag_sectors, width_real_sectors, width_imag_sectors));
}

digital_constellation_rect::digital_constellation_rect(
    std::vector<sx_complex> constellation, std::vector<unsigned int> pre_diff_code,
    unsigned int rotational_symmetry, unsigned int real_sectors, unsigned int imag_sectors,
    float width_real_sectors, float width_imag_sectors)
    : digital_constellation_sector(std::move(constellation), std::move(pre_diff_code),
                                   rotational_symmetry, 1, real_sectors * imag_sectors),
      n_real_sectors(real_sectors), n_imag_sectors(imag_sectors),
      d_width_real_sectors(width_real_sectors), d_width_imag_sectors(width_imag_sectors)
{
    // The sector table must hold every cell that get_sector can name, and
    // the cell count must not wrap in the 32 bits that count it.
    if (real_sectors == 0 || imag_sectors == 0)
        throw std::invalid_argument(
            "digital_constellation_rect: real and imaginary sector counts must be at least 1");
    // Dividing tests the product without computing it. The base was already given the possibly
    // wrapped product, but this throws before any table is built from it.
    if (real_sectors > UINT_MAX / imag_sectors)
        throw std::invalid_argument(
            "digital_constellation_rect: real_sectors x imag_sectors must fit in 32 bits");
    find_sector_values();
}

// Measures each axis in cell widths and shifts it by half the cell count so that the grid's lower
// edge falls on 0. With 4 x 4 cells of width 1, the sample 0.2 - 1.5j gives 2.2 and 0.5, hence
// real cell 2, imaginary cell 0 and sector 2 * 4 + 0 = 8.
unsigned int digital_constellation_rect::get_sector(const sx_complex* sample)
{
    const float re = sample->real() / d_width_real_sectors;
    const float im = sample->imag() / d_width_imag_sectors;
    const unsigned int real_sector =
        grid_index(static_cast<double>(re) + n_real_sectors * 0.5, n_real_sectors);
    const unsigned int imag_sector =
        grid_index(static_cast<double>(im) + n_imag_sectors * 0.5, n_imag_sectors);
    // The imaginary index runs fastest; calc_sector_value splits the number on the same basis, so
    // the two must change together.
    return real_sector * n_imag_sectors + imag_sector;
}

// Splits the sector number into its two cell indices and searches from the cell's centre. In a 4 x
// 4 grid of width 1, sector 8 gives real cell 2 and imaginary cell 0, with the centre at 0.5 -
// 1.5j.
unsigned int digital_constellation_rect::calc_sector_value(unsigned int sector)
{
    const unsigned int real_sector =
        static_cast<unsigned int>(static_cast<float>(sector) / static_cast<float>(n_imag_sectors));
    const unsigned int imag_sector = sector - n_imag_sectors * real_sector;
    // The added 0.5 moves from the cell's lower edge to its middle.
    const sx_complex centre(
        static_cast<float>((real_sector + 0.5 - n_real_sectors * 0.5) * d_width_real_sectors),
        static_cast<float>((imag_sector + 0.5 - n_imag_sectors * 0.5) * d_width_imag_sectors));
    return get_closest_point(&centre);
}

digital_constellation_psk_sptr
digital_make_constellation_psk(std::vector<sx_complex> constellation,
                               std::vector<unsigned int> pre_diff_code, unsigned int n_sectors)
{
    return digital_constellation_psk_sptr(new digital_constellation_psk(
        std::move(constellation), std::move(pre_diff_code), n_sectors));
}

// The constellation is copied to the base, not moved, because its size is read in the same
// argument list and the order of evaluation is unspecified. That size, the number of points,
// becomes the rotational symmetry.
digital_constellation_psk::digital_constellation_psk(std::vector<sx_complex> constellation,
                                                     std::vector<unsigned int> pre_diff_code,
                                                     unsigned int nsectors)
    : digital_constellation_sector(constellation, std::move(pre_diff_code),
                                   static_cast<unsigned int>(constellation.size()), 1, nsectors)
{
    // One sector would leave the negative real axis (sector 1) outside the table.
    if (nsectors < 2)
        throw std::invalid_argument("digital_constellation_psk: at least 2 sectors are needed");
    find_sector_values();
}

// Looks at the angle alone, so scaling a sample by a positive factor does not change its sector
// apart from rounding. With 8 sectors, -45 degrees gives s = -1 and k = -1, which becomes sector
// 7.
unsigned int digital_constellation_psk::get_sector(const sx_complex* sample)
{
    const float phase = atan2f(sample->imag(), sample->real());
    const float width = static_cast<float>(TWO_PI / n_sectors);
    const float s = phase / width;
    // Adding 0.5 before the floor rounds to the nearest sector centre, so each sector reaches half
    // a width to either side of its angle.
    const double k = std::floor(static_cast<double>(s) + 0.5);
    // A NaN sample gets sector 0, since converting NaN to int would be undefined.
    if (std::isnan(k))
        return 0;
    int sector = static_cast<int>(k);
    // atan2f returns angles from -pi to pi, so the lower half plane needs one full turn added to
    // reach the table's index range.
    if (sector < 0)
        sector += static_cast<int>(n_sectors);
    return static_cast<unsigned int>(sector);
}

// Takes the unit-circle point at the sector's centre angle: with 4 sectors, sector 1 lies at 90
// degrees, close to 0 + 1j. For points of equal magnitude the nearest one is then the nearest in
// angle.
unsigned int digital_constellation_psk::calc_sector_value(unsigned int sector)
{
    const float phase = static_cast<float>(sector * TWO_PI / n_sectors);
    float s, c;
    sincosf(phase, &s, &c);
    const sx_complex centre(c, s);
    return get_closest_point(&centre);
}

// ---------------------------------------------------------------- fixed kinds

namespace {
// The single-precision value nearest to 0.707107.
constexpr float A = 0.707107f;
} // namespace

digital_constellation_bpsk_sptr digital_make_constellation_bpsk()
{
    return digital_constellation_bpsk_sptr(new digital_constellation_bpsk());
}

digital_constellation_bpsk::digital_constellation_bpsk()
{
    d_constellation = {sx_complex(-1, 0), sx_complex(1, 0)};
    d_rotational_symmetry = 2;
    d_dimensionality = 1;
    calc_arity();
}

unsigned int digital_constellation_bpsk::decision_maker(const sx_complex* sample)
{
    // The bool converts straight to the index; a real part of exactly 0 or NaN decides for point
    // 0.
    return sample->real() > 0;
}

digital_constellation_qpsk_sptr digital_make_constellation_qpsk()
{
    return digital_constellation_qpsk_sptr(new digital_constellation_qpsk());
}

digital_constellation_qpsk::digital_constellation_qpsk()
{
    d_constellation = {sx_complex(-A, -A), sx_complex(A, -A), sx_complex(-A, A), sx_complex(A, A)};
    d_pre_diff_code = {0x0, 0x2, 0x3, 0x1};
    d_rotational_symmetry = 4;
    d_dimensionality = 1;
    calc_arity();
}

// Builds the index from two sign bits, which works only while the points keep the order set in the
// constructor: 0.3 - 0.8j gives 2 * 0 + 1 = 1, the point A - Aj. A part equal to 0 counts as
// negative.
unsigned int digital_constellation_qpsk::decision_maker(const sx_complex* sample)
{
    return 2 * (sample->imag() > 0) + (sample->real() > 0);
}

digital_constellation_dqpsk_sptr digital_make_constellation_dqpsk()
{
    return digital_constellation_dqpsk_sptr(new digital_constellation_dqpsk());
}

digital_constellation_dqpsk::digital_constellation_dqpsk()
{
    d_constellation = {sx_complex(A, A), sx_complex(-A, A), sx_complex(-A, -A), sx_complex(A, -A)};
    d_pre_diff_code = {0x0, 0x1, 0x3, 0x2};
    // Set by hand because the default constructor leaves the flag false, even when a code is
    // assigned afterwards.
    d_apply_pre_diff_code = true;
    d_rotational_symmetry = 4;
    d_dimensionality = 1;
    calc_arity();
}

// The points run counter-clockwise, so the quadrant cannot be read off as two sign bits and is
// chosen by branches: -0.5 + 0.2j gives 1. A part equal to 0 goes to the negative side.
unsigned int digital_constellation_dqpsk::decision_maker(const sx_complex* sample)
{
    if (sample->real() > 0)
        return sample->imag() > 0 ? 0 : 3;
    return sample->imag() > 0 ? 1 : 2;
}

digital_constellation_8psk_sptr digital_make_constellation_8psk()
{
    return digital_constellation_8psk_sptr(new digital_constellation_8psk());
}

digital_constellation_8psk::digital_constellation_8psk()
{
    d_constellation = {
        sx_complex(0.9238795f, 0.38268346f),   sx_complex(-0.9238796f, 0.38268328f),
        sx_complex(0.92387956f, -0.38268343f), sx_complex(-0.9238795f, -0.38268343f),
        sx_complex(0.38268343f, 0.9238795f),   sx_complex(-0.38268352f, 0.9238795f),
        sx_complex(0.3826836f, -0.92387944f),  sx_complex(-0.38268313f, -0.9238797f),
    };
    d_rotational_symmetry = 8;
    d_dimensionality = 1;
    calc_arity();
}

// Bit 2 tells on which side of the diagonals the sample lies, and the two sign bits then pick one
// of four mirrored points. For 0.2 - 0.9j the terms are 4, 2 and 0, giving point 6. Ties and zeros
// set their bits, so the origin decides for 7; reordering the points would break this formula.
unsigned int digital_constellation_8psk::decision_maker(const sx_complex* sample)
{
    const float re = sample->real();
    const float im = sample->imag();
    return 4 * (std::fabs(re) <= std::fabs(im)) + 2 * (im <= 0) + (re <= 0);
}
