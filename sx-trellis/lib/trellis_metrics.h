#pragma once
// Blocks that turn samples into the per-step metrics of a trellis decoder,
// through a table of symbol shapes; one class per sample type.

#include <calc_metric.h>
#include <pending_update.h>
#include <sx_block.h>

#include <cstdint>
#include <memory>
#include <vector>

template <typename T> class trellis_metrics;

template <typename T>
std::shared_ptr<trellis_metrics<T>> trellis_make_metrics(int O, int D, const std::vector<T>& TABLE,
                                                         trellis_metric_type_t TYPE);

// Each step reads D samples of input k and writes O metrics on output k
// (calc_metric). The output multiple is O, the relative rate O / D. O below
// 1 or a negative D fail in the base's setters; D = 0 and a TABLE whose size
// is not O*D raise std::invalid_argument. The metric kind is checked when
// the first metric is computed. set_TABLE may be called from any thread
// while the graph runs: each call of general_work uses one whole table.
template <typename T> class trellis_metrics : public sx_block {
  public:
    int O() const { return d_O; }
    int D() const { return d_D; }
    trellis_metric_type_t TYPE() const { return d_TYPE; }
    std::vector<T> TABLE() const { return d_pending.get(); }
    // std::invalid_argument, keeping the old table, when table's size is
    // not O*D.
    void set_TABLE(const std::vector<T>& table);

    bool check_topology(int ninputs, int noutputs) override;
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<trellis_metrics<T>>
    trellis_make_metrics<T>(int O, int D, const std::vector<T>& TABLE, trellis_metric_type_t TYPE);
    trellis_metrics(int O, int D, const std::vector<T>& TABLE, trellis_metric_type_t TYPE);

    int d_O;
    int d_D;
    trellis_metric_type_t d_TYPE;
    std::vector<T> d_TABLE; // the table work uses; replaced from d_pending
    pending_update<std::vector<T>> d_pending;
};

typedef trellis_metrics<sx_complex> trellis_metrics_c;
typedef trellis_metrics<float> trellis_metrics_f;
typedef trellis_metrics<int16_t> trellis_metrics_s;

typedef std::shared_ptr<trellis_metrics_c> trellis_metrics_c_sptr;
typedef std::shared_ptr<trellis_metrics_f> trellis_metrics_f_sptr;
typedef std::shared_ptr<trellis_metrics_s> trellis_metrics_s_sptr;

trellis_metrics_c_sptr trellis_make_metrics_c(int O, int D, const std::vector<sx_complex>& TABLE,
                                              trellis_metric_type_t TYPE);
trellis_metrics_f_sptr trellis_make_metrics_f(int O, int D, const std::vector<float>& TABLE,
                                              trellis_metric_type_t TYPE);
trellis_metrics_s_sptr trellis_make_metrics_s(int O, int D, const std::vector<int16_t>& TABLE,
                                              trellis_metric_type_t TYPE);
