#pragma once
// Constellations: the points of a digital modulation and the decision of
// which point a received sample stands for.

#include <sx_types.h>

#include <memory>
#include <vector>

// Metric kinds of calc_metric, shared with the trellis decoders; any int
// converts to it, so that calc_metric can refuse unknown kinds.
enum trellis_metric_type_t : int {
    TRELLIS_METRIC_EUCLIDEAN = 200,
    TRELLIS_METRIC_HARD_SYMBOL = 201,
    TRELLIS_METRIC_UNIMPLEMENTED = 202,
};

class digital_constellation;
class digital_constellation_calcdist;
class digital_constellation_sector;
class digital_constellation_rect;
class digital_constellation_psk;
class digital_constellation_bpsk;
class digital_constellation_qpsk;
class digital_constellation_dqpsk;
class digital_constellation_8psk;

typedef std::shared_ptr<digital_constellation> digital_constellation_sptr;
typedef std::shared_ptr<digital_constellation_calcdist> digital_constellation_calcdist_sptr;
typedef std::shared_ptr<digital_constellation_rect> digital_constellation_rect_sptr;
typedef std::shared_ptr<digital_constellation_psk> digital_constellation_psk_sptr;
typedef std::shared_ptr<digital_constellation_bpsk> digital_constellation_bpsk_sptr;
typedef std::shared_ptr<digital_constellation_qpsk> digital_constellation_qpsk_sptr;
typedef std::shared_ptr<digital_constellation_dqpsk> digital_constellation_dqpsk_sptr;
typedef std::shared_ptr<digital_constellation_8psk> digital_constellation_8psk_sptr;

// A set of arity points of D complex components each (component j of point
// p is points()[p * D + j]); a sample is D consecutive complex values and a
// point's index is its symbol value. Made by the factories below and never
// changed afterwards, so any number of blocks may share one and call it from
// their own threads at once. Always destroyed through the shared pointer its
// factory made, which deletes it as its concrete class.
class digital_constellation : public std::enable_shared_from_this<digital_constellation> {
  public:
    // Index of the point the D values at sample stand for.
    virtual unsigned int decision_maker(const sx_complex* sample) = 0;
    // Writes arity metrics of the given kind; std::runtime_error for a kind
    // other than TRELLIS_METRIC_EUCLIDEAN or TRELLIS_METRIC_HARD_SYMBOL.
    virtual void calc_metric(const sx_complex* sample, float* metric, trellis_metric_type_t type);
    // metric[i]: squared Euclidean distance to point i.
    virtual void calc_euclidean_metric(const sx_complex* sample, float* metric);
    // metric[i]: 0 for the closest point (the first minimum), 1 for the rest.
    virtual void calc_hard_symbol_metric(const sx_complex* sample, float* metric);

    // Squared Euclidean distance between the D sample values and point index;
    // an index at or above the arity: std::invalid_argument.
    float get_distance(unsigned int index, const sx_complex* sample);
    // The closest point; ties keep the lower index. 0 for no points.
    unsigned int get_closest_point(const sx_complex* sample);
    // The decision and -sum of the angles from each sample value to the
    // decided point's component.
    unsigned int decision_maker_pe(const sx_complex* sample, float* phase_error);
    // The sample must hold at least D values (else std::invalid_argument).
    unsigned int decision_maker_v(std::vector<sx_complex> sample);
    // The D components of point value; a value at or above the arity:
    // std::invalid_argument, nothing written.
    void map_to_points(unsigned int value, sx_complex* out);
    std::vector<sx_complex> map_to_points_v(unsigned int value);
    // The points of a constellation of dimensionality 1; std::runtime_error
    // for any other.
    std::vector<sx_complex> s_points();
    // One vector of D components per point.
    std::vector<std::vector<sx_complex>> v_points();
    void calc_arity();

    std::vector<sx_complex> points() const { return d_constellation; }
    std::vector<unsigned int> pre_diff_code() const { return d_pre_diff_code; }
    bool apply_pre_diff_code() const { return d_apply_pre_diff_code; }
    unsigned int rotational_symmetry() const { return d_rotational_symmetry; }
    unsigned int dimensionality() const { return d_dimensionality; }
    unsigned int arity() const { return d_arity; }

  protected:
    // The code is empty or one entry per complex value of points (else
    // std::runtime_error); the dimensionality is at least 1 and there is at
    // least one point (else std::invalid_argument); the number of values must
    // be a multiple of the dimensionality (std::runtime_error).
    digital_constellation(std::vector<sx_complex> constellation,
                          std::vector<unsigned int> pre_diff_code, unsigned int rotational_symmetry,
                          unsigned int dimensionality);
    digital_constellation();
    ~digital_constellation() = default;

    std::vector<sx_complex> d_constellation;
    std::vector<unsigned int> d_pre_diff_code;
    bool d_apply_pre_diff_code;
    unsigned int d_rotational_symmetry;
    unsigned int d_dimensionality;
    unsigned int d_arity;

  private:
    // Throws std::invalid_argument(error) unless index names a point.
    void check_point_index(unsigned int index, const char* error) const;
    // get_distance for an index known to name a point.
    float point_distance(unsigned int index, const sx_complex* sample) const;
};

// Decides by searching every point for the closest one.
class digital_constellation_calcdist final : public digital_constellation {
  public:
    unsigned int decision_maker(const sx_complex* sample) override;

  private:
    friend digital_constellation_calcdist_sptr digital_make_constellation_calcdist(
        std::vector<sx_complex> constellation, std::vector<unsigned int> pre_diff_code,
        unsigned int rotational_symmetry, unsigned int dimensionality);
    digital_constellation_calcdist(std::vector<sx_complex> constellation,
                                   std::vector<unsigned int> pre_diff_code,
                                   unsigned int rotational_symmetry, unsigned int dimensionality);
};

digital_constellation_calcdist_sptr
digital_make_constellation_calcdist(std::vector<sx_complex> constellation,
                                    std::vector<unsigned int> pre_diff_code,
                                    unsigned int rotational_symmetry, unsigned int dimensionality);

// Decides by looking the sample's sector up in a table, filled once at
// construction with the point closest to each sector's centre.
class digital_constellation_sector : public digital_constellation {
  public:
    unsigned int decision_maker(const sx_complex* sample) override;
    void find_sector_values();

  protected:
    digital_constellation_sector(std::vector<sx_complex> constellation,
                                 std::vector<unsigned int> pre_diff_code,
                                 unsigned int rotational_symmetry, unsigned int dimensionality,
                                 unsigned int n_sectors);
    ~digital_constellation_sector() = default;

  public:
    // The sector of a sample, below the sector count.
    virtual unsigned int get_sector(const sx_complex* sample) = 0;
    // The point closest to the centre of the sector.
    virtual unsigned int calc_sector_value(unsigned int sector) = 0;

  protected:
    unsigned int n_sectors;
    std::vector<unsigned int> d_sector_values;
};

// Sectors are the cells of a real_sectors x imag_sectors grid of cells of
// width_real_sectors x width_imag_sectors centred on the origin; a sample
// outside the grid counts in the nearest edge cell. Both counts must be at
// least 1 and their product must fit in 32 bits (std::invalid_argument).
class digital_constellation_rect final : public digital_constellation_sector {
  public:
    unsigned int get_sector(const sx_complex* sample) override;
    unsigned int calc_sector_value(unsigned int sector) override;

  private:
    friend digital_constellation_rect_sptr digital_make_constellation_rect(
        std::vector<sx_complex> constellation, std::vector<unsigned int> pre_diff_code,
        unsigned int rotational_symmetry, unsigned int real_sectors, unsigned int imag_sectors,
        float width_real_sectors, float width_imag_sectors);
    digital_constellation_rect(std::vector<sx_complex> constellation,
                               std::vector<unsigned int> pre_diff_code,
                               unsigned int rotational_symmetry, unsigned int real_sectors,
                               unsigned int imag_sectors, float width_real_sectors,
                               float width_imag_sectors);

    unsigned int n_real_sectors;
    unsigned int n_imag_sectors;
    float d_width_real_sectors;
    float d_width_imag_sectors;
};

digital_constellation_rect_sptr digital_make_constellation_rect(
    std::vector<sx_complex> constellation, std::vector<unsigned int> pre_diff_code,
    unsigned int rotational_symmetry, unsigned int real_sectors, unsigned int imag_sectors,
    float width_real_sectors, float width_imag_sectors);

// Sectors are n_sectors equal angular slices, sector k centred on the angle
// 2 pi k / n_sectors. At least 2 sectors (std::invalid_argument).
class digital_constellation_psk final : public digital_constellation_sector {
  public:
    unsigned int get_sector(const sx_complex* sample) override;
    unsigned int calc_sector_value(unsigned int sector) override;

  private:
    friend digital_constellation_psk_sptr
    digital_make_constellation_psk(std::vector<sx_complex> constellation,
                                   std::vector<unsigned int> pre_diff_code, unsigned int n_sectors);
    digital_constellation_psk(std::vector<sx_complex> constellation,
                              std::vector<unsigned int> pre_diff_code, unsigned int n_sectors);
};

digital_constellation_psk_sptr
digital_make_constellation_psk(std::vector<sx_complex> constellation,
                               std::vector<unsigned int> pre_diff_code, unsigned int n_sectors);

// The fixed constellations decide by sign tests on the sample alone. Their
// points, by index, with a = 0.70710701 (the float nearest 0.707107):
// - BPSK: 0: -1, 1: +1.
// - QPSK: 0: -a - aj (225 deg), 1: a - aj (315 deg), 2: -a + aj (135 deg),
//   3: a + aj (45 deg). The points are in bit order, not in phase order:
//   bit 0 is set where the real part is positive, bit 1 where the
//   imaginary part is, so that counter-clockwise from 45 deg the indices
//   run 3, 2, 0, 1 (Gray-coded). Differential phase coding with
//   sx_diff_encoder_bb(4), which adds symbols modulo 4, needs a
//   constellation in phase order, whose index i lies i quarter turns on
//   from index 0, such as DQPSK's. pre_diff_code() is 0, 2, 3, 1, not
//   applied.
// - DQPSK: 0: a + aj (45 deg), 1: -a + aj (135 deg), 2: -a - aj (225 deg),
//   3: a - aj (315 deg): in phase order, counter-clockwise. pre_diff_code()
//   is 0, 1, 3, 2, applied.
// - 8-PSK: 0: 0.9238795 + 0.38268346j (22.5 deg), 1: -0.9238796 +
//   0.38268328j (157.5 deg), 2: 0.92387956 - 0.38268343j (-22.5 deg),
//   3: -0.9238795 - 0.38268343j (-157.5 deg), 4: 0.38268343 + 0.9238795j
//   (67.5 deg), 5: -0.38268352 + 0.9238795j (112.5 deg), 6: 0.3826836 -
//   0.92387944j (-67.5 deg), 7: -0.38268313 - 0.9238797j (-112.5 deg).
//   Gray-coded, not in phase order: bit 0 is set where the real part is
//   negative, bit 1 where the imaginary part is, bit 2 where the point
//   lies nearer the imaginary axis; counter-clockwise from 22.5 deg the
//   indices run 0, 4, 5, 1, 3, 7, 6, 2.

class digital_constellation_bpsk final : public digital_constellation {
  public:
    unsigned int decision_maker(const sx_complex* sample) override;

  private:
    friend digital_constellation_bpsk_sptr digital_make_constellation_bpsk();
    digital_constellation_bpsk();
};

class digital_constellation_qpsk final : public digital_constellation {
  public:
    unsigned int decision_maker(const sx_complex* sample) override;

  private:
    friend digital_constellation_qpsk_sptr digital_make_constellation_qpsk();
    digital_constellation_qpsk();
};

class digital_constellation_dqpsk final : public digital_constellation {
  public:
    unsigned int decision_maker(const sx_complex* sample) override;

  private:
    friend digital_constellation_dqpsk_sptr digital_make_constellation_dqpsk();
    digital_constellation_dqpsk();
};

class digital_constellation_8psk final : public digital_constellation {
  public:
    unsigned int decision_maker(const sx_complex* sample) override;

  private:
    friend digital_constellation_8psk_sptr digital_make_constellation_8psk();
    digital_constellation_8psk();
};

digital_constellation_bpsk_sptr digital_make_constellation_bpsk();
digital_constellation_qpsk_sptr digital_make_constellation_qpsk();
digital_constellation_dqpsk_sptr digital_make_constellation_dqpsk();
digital_constellation_8psk_sptr digital_make_constellation_8psk();
