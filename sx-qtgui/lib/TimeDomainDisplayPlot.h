#pragma once
// Time traces: one curve per stream against a shared axis of sample times,
// with a checkable legend that hides curves, zoom, pan, magnification and
// double-click picking. Lives on the Qt GUI thread.

#include "UnitTrackerZoomer.h"
#include <QPointF>

#include <qwt_plot.h>

#include <string>
#include <vector>

class QwtDblClickPlotPicker;
class QwtPlotCurve;
class QwtPlotItem;
class QwtPlotMagnifier;
class QwtPlotPanner;

// Digits after the decimal point of a tracker's time readout.
class TimePrecisionClass {
  public:
    explicit TimePrecisionClass(unsigned int timePrecision) : _timePrecision(timePrecision) {}
    virtual ~TimePrecisionClass() = default;
    virtual unsigned int GetTimePrecision() const { return _timePrecision; }
    virtual void SetTimePrecision(unsigned int newPrecision) { _timePrecision = newPrecision; }

  protected:
    unsigned int _timePrecision;
};

// Zoomer whose tracker reads "<time> <unit>, <amplitude> V".
class TimeDomainDisplayZoomer : public UnitTrackerZoomer, public TimePrecisionClass {
  public:
    TimeDomainDisplayZoomer(QWidget* canvas, unsigned int timePrecision);
    ~TimeDomainDisplayZoomer() override;

  protected:
    QwtText trackerTextF(const QPointF& p) const override;
};

class TimeDomainDisplayPlot : public QwtPlot {
    Q_OBJECT

  public:
    // parent gives the plot its first size.
    TimeDomainDisplayPlot(int nplots, QWidget* parent);
    ~TimeDomainDisplayPlot() override;

    // One pointer per curve, each to at least numDataPoints doubles.
    void PlotNewData(const std::vector<double*> dataPoints, const int64_t numDataPoints,
                     const double timeInterval);

    void replot() override;

  public slots:
    void setYaxis(double min, double max);
    void setXaxis(double min, double max);
    void setTitle(int which, QString title);
    void setColor(int which, QString color);
    void resizeSlot(QSize* s);
    void SetSampleRate(double sr, double units, const std::string& strunits);
    void OnPickerPointSelected(const QPointF& p);
    void OnPickerPointSelected6(const QPointF& p);
    void LegendEntryChecked(QwtPlotItem* plotItem, bool on);

  signals:
    void plotPointSelected(const QPointF p);

  private slots:
    void onLegendChecked(const QVariant& itemInfo, bool on, int index);

  private:
    void _resetXAxisPoints();

    int _nplots;
    std::vector<QwtPlotCurve*> _plot_curve;
    QwtPlotPanner* _panner;
    TimeDomainDisplayZoomer* _zoomer;
    QwtDblClickPlotPicker* _picker;
    QwtPlotMagnifier* _magnifier;
    std::vector<double*> _dataPoints;
    double* _xAxisPoints;
    double _sampleRate;
    int64_t _numPoints;
};
