#pragma once
// Complex samples as dots, in-phase along x and quadrature along y, with
// zoom, pan and double-click picking. Updates that arrive within the update
// interval after the last redraw are dropped. Lives on the Qt GUI thread.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <QPointF>
#include <qwt_plot.h>
#include <qwt_plot_zoomer.h>

#include <cstdint>

class QwtDblClickPlotPicker;
class QwtPlotCurve;
class QwtPlotItem;
class QwtPlotPanner;

// Zoomer whose tracker reads "(<in-phase>, <quadrature>)".
class ConstellationDisplayZoomer : public QwtPlotZoomer {
  public:
    explicit ConstellationDisplayZoomer(QWidget* canvas);
    ~ConstellationDisplayZoomer() override;

    void updateTrackerText();

    using QwtPlotZoomer::trackerText;
    QwtText trackerText(const QPointF& p) const { return trackerTextF(p); }

  protected:
    QwtText trackerTextF(const QPointF& p) const override;
};

class ConstellationDisplayPlot : public QwtPlot {
    Q_OBJECT

  public:
    // parent gives the plot its first size.
    explicit ConstellationDisplayPlot(QWidget* parent);
    ~ConstellationDisplayPlot() override;

    // Draws count points unless the last redraw is at most timeInterval
    // seconds ago.
    void PlotNewData(const double* realDataPoints, const double* imagDataPoints,
                     const int64_t numDataPoints, const double timeInterval);

    void replot() override;

    // Dot size in pixels, 1 to 29; other sizes are ignored.
    void set_pen_size(int size);
    void set_axis(double xmin, double xmax, double ymin, double ymax);
    void set_xaxis(double min, double max);
    void set_yaxis(double min, double max);

  public slots:
    void resizeSlot(QSize* s);
    void OnPickerPointSelected(const QPointF& p);
    void OnPickerPointSelected6(const QPointF& p);
    void LegendEntryChecked(QwtPlotItem* plotItem, bool on);

  signals:
    void plotPointSelected(const QPointF p);

  private:
    void _setPen();

    QwtPlotCurve* _plot_curve;
    QwtPlotPanner* _panner;
    ConstellationDisplayZoomer* _zoomer;
    QwtDblClickPlotPicker* _picker;
    double* _realDataPoints;
    double* _imagDataPoints;
    int64_t _lastReplot;
    int64_t _numPoints;
    int64_t _penSize;
};
