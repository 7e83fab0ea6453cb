/*
 * Draws several sample traces against one shared time axis. The curves hold raw pointers into
 * arrays this plot owns, so new data is copied into those arrays and shown by a replot, and an
 * array that is reallocated must be handed to its curve again before anything paints. The sample
 * rate, counted in samples per displayed time unit, fixes the spacing of the x values. Whenever
 * the rate or the number of points changes, the x values, the axis and the zoomer's base are
 * rebuilt together.
 */
#include "TimeDomainDisplayPlot.h"

#include "QwtDblClickPlotPicker.h"
#include "display_plot_setup.h"

#include <QColor>
#include <QPen>
#include <qwt_legend.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_magnifier.h>
#include <qwt_plot_panner.h>
#include <qwt_scale_engine.h>

#include <algorithm>

namespace {

// Curve colours by index; curves past the last entry start over.
const Qt::GlobalColor curve_palette[] = {Qt::blue,    Qt::red,       Qt::green,    Qt::black,
                                         Qt::cyan,    Qt::magenta,   Qt::yellow,   Qt::gray,
                                         Qt::darkRed, Qt::darkGreen, Qt::darkBlue, Qt::darkGray};

} // namespace

TimeDomainDisplayZoomer::TimeDomainDisplayZoomer(QWidget* canvas, unsigned int timePrecision)
    : UnitTrackerZoomer(canvas), TimePrecisionClass(timePrecision)
{
}

TimeDomainDisplayZoomer::~TimeDomainDisplayZoomer() = default;

QwtText TimeDomainDisplayZoomer::trackerTextF(const QPointF& p) const
{
    // With precision 4 and unit "ms", the point (1.5, 0.25) reads "1.5000 ms, 0.2500 V".
    return QwtText(QString("%1 %2, %3 V")
                       .arg(p.x(), 0, 'f', GetTimePrecision())
                       .arg(QString::fromStdString(_unitType))
                       .arg(p.y(), 0, 'f', 4));
}

TimeDomainDisplayPlot::TimeDomainDisplayPlot(int nplots, QWidget* parent)
    : QwtPlot(parent), _nplots(nplots), _sampleRate(1.0), _numPoints(1024)
{
    if (parent)
        resize(parent->width(), parent->height());
    _xAxisPoints = new double[_numPoints]();

    _zoomer = new TimeDomainDisplayZoomer(canvas(), 0);

    sigmill::qtgui::setup_canvas(this);

    setAxisScaleEngine(QwtPlot::xBottom, new QwtLinearScaleEngine);
    setAxisScale(QwtPlot::xBottom, 0, static_cast<double>(_numPoints));
    // Takes the current axis scales as the fully zoomed-out view, so it has to follow
    // setAxisScale; the same order is kept wherever an axis changes.
    _zoomer->setZoomBase(true);
    setAxisTitle(QwtPlot::xBottom, "Time (sec)");
    setAxisScaleEngine(QwtPlot::yLeft, new QwtLinearScaleEngine);
    setAxisScale(QwtPlot::yLeft, -2.0, 2.0);
    _zoomer->setZoomBase(true);
    setAxisTitle(QwtPlot::yLeft, "Amplitude");

    const int npalette = static_cast<int>(sizeof(curve_palette) / sizeof(curve_palette[0]));
    // The curves do not copy their samples, and they all share the one x array. The palette has 12
    // colours, so curve 12 is blue again like curve 0.
    for (int i = 0; i < _nplots; i++) {
        _dataPoints.push_back(new double[_numPoints]());
        auto* curve = new QwtPlotCurve(QString("Data %1").arg(i));
        curve->attach(this);
        curve->setPen(QPen(QColor(curve_palette[i % npalette])));
        curve->setRawSamples(_xAxisPoints, _dataPoints[i], static_cast<int>(_numPoints));
        _plot_curve.push_back(curve);
    }

    // Replaces the zeros in the x array; at the initial rate of 1.0 the values run from 0 to 1023.
    // It uses the zoomer, which must exist by now.
    _resetXAxisPoints();

    _panner = sigmill::qtgui::setup_zoom_and_pan(this, _zoomer);

    _picker = new QwtDblClickPlotPicker(canvas());
    connect(_picker, SIGNAL(selected(const QPointF&)), this,
            SLOT(OnPickerPointSelected(const QPointF&)));

    _magnifier = new QwtPlotMagnifier(canvas());
    // With the x axis switched off, the magnifier stretches only the amplitude and leaves the time
    // span alone.
    _magnifier->setAxisEnabled(QwtPlot::xBottom, false);

    auto* legend = new QwtLegend;
    legend->setDefaultItemMode(QwtLegendData::Checkable);
    insertLegend(legend, QwtPlot::RightLegend);
    connect(legend, SIGNAL(checked(const QVariant&, bool, int)), this,
            SLOT(onLegendChecked(const QVariant&, bool, int)));
}

TimeDomainDisplayPlot::~TimeDomainDisplayPlot()
{
    // The curves still point at the arrays until the plot deletes them.
    for (QwtPlotCurve* c : _plot_curve)
        c->setSamples(QVector<QPointF>());
    for (double* p : _dataPoints)
        delete[] p;
    delete[] _xAxisPoints;
}

void TimeDomainDisplayPlot::replot()
{
    QwtPlot::replot();
}

void TimeDomainDisplayPlot::setYaxis(double min, double max)
{
    setAxisScale(QwtPlot::yLeft, min, max);
    _zoomer->setZoomBase(true);
}

void TimeDomainDisplayPlot::setXaxis(double min, double max)
{
    setAxisScale(QwtPlot::xBottom, min, max);
    _zoomer->setZoomBase(true);
}

void TimeDomainDisplayPlot::setTitle(int which, QString title)
{
    if (which >= 0 && which < _nplots)
        _plot_curve[which]->setTitle(title);
}

void TimeDomainDisplayPlot::setColor(int which, QString color)
{
    if (which < 0 || which >= _nplots)
        return;
    QColor c;
    c.setNamedColor(color);
    // Sets a whole new pen, so width and line style go back to the defaults along with the colour
    // change.
    _plot_curve[which]->setPen(QPen(c));
}

void TimeDomainDisplayPlot::resizeSlot(QSize* s)
{
    resize(s->width() - 10, s->height() - 10);
}

void TimeDomainDisplayPlot::SetSampleRate(double sr, double units, const std::string& strunits)
{
    // Converts to samples per displayed unit: 32000 per second with units of 1000 (ms) gives 32, a
    // spacing of 0.03125 ms. An unchanged result returns early, which keeps the user's zoom.
    const double newsr = sr / units;
    if (newsr == _sampleRate)
        return;
    _sampleRate = newsr;
    _resetXAxisPoints();
    setAxisTitle(QwtPlot::xBottom, QString("Time (%1)").arg(QString::fromStdString(strunits)));
    _zoomer->SetTimePrecision(4);
    _zoomer->SetUnitType(strunits);
}

void TimeDomainDisplayPlot::OnPickerPointSelected(const QPointF& p)
{
    emit plotPointSelected(p);
}

void TimeDomainDisplayPlot::OnPickerPointSelected6(const QPointF& p)
{
    emit plotPointSelected(p);
}

void TimeDomainDisplayPlot::LegendEntryChecked(QwtPlotItem* plotItem, bool on)
{
    // A checked legend entry means hidden, so the flag is inverted; unchecking it brings the curve
    // back.
    plotItem->setVisible(!on);
    replot();
}

void TimeDomainDisplayPlot::onLegendChecked(const QVariant& itemInfo, bool on, int)
{
    if (QwtPlotItem* item = infoToItem(itemInfo))
        LegendEntryChecked(item, on);
}

void TimeDomainDisplayPlot::PlotNewData(const std::vector<double*> dataPoints,
                                        const int64_t numDataPoints, const double)
{
    if (numDataPoints < 1)
        return;
    // A new length reallocates the arrays. Until the loop ends, some curves still point at freed
    // memory, so the calls that can replot come only after it. A length that stays the same skips
    // this and keeps the current zoom.
    if (numDataPoints != _numPoints) {
        _numPoints = numDataPoints;
        delete[] _xAxisPoints;
        _xAxisPoints = new double[_numPoints]();
        for (int i = 0; i < _nplots; i++) {
            delete[] _dataPoints[i];
            _dataPoints[i] = new double[_numPoints]();
            _plot_curve[i]->setRawSamples(_xAxisPoints, _dataPoints[i],
                                          static_cast<int>(_numPoints));
        }
        setAxisScale(QwtPlot::xBottom, 0, static_cast<double>(_numPoints));
        _zoomer->setZoomBase(true);
        // Has to come last: it fills the new x array and replaces the axis range in points, set
        // just above, with one in time units.
        _resetXAxisPoints();
    }
    // Curves without data keep their previous values.
    const int n = std::min<int>(_nplots, static_cast<int>(dataPoints.size()));
    // Each source array must hold at least _numPoints values; arrays beyond the number of curves
    // are ignored.
    for (int i = 0; i < n; i++)
        std::copy(dataPoints[i], dataPoints[i] + _numPoints, _dataPoints[i]);
    replot();
}

void TimeDomainDisplayPlot::_resetXAxisPoints()
{
    // At 32 samples per ms, 1024 points give a step of 0.03125 and a width of 32, with the last
    // sample at 31.96875.
    const double step = 1.0 / _sampleRate;
    for (int64_t i = 0; i < _numPoints; i++)
        _xAxisPoints[i] = static_cast<double>(i) * step;
    const double width = static_cast<double>(_numPoints) * step;
    setAxisScale(QwtPlot::xBottom, 0, width);
    // Changes only the horizontal extent and keeps the amplitude range of the old base. Zooming to
    // the rectangle first matters because setZoomBase unites its argument with the visible scales,
    // so a wider old view would otherwise stay part of the base. The final zoom(0) returns to that
    // base and drops any zoom the user had made.
    QRectF zbase = _zoomer->zoomBase();
    zbase.setLeft(0);
    zbase.setWidth(width);
    _zoomer->zoom(zbase);
    _zoomer->setZoomBase(zbase);
    _zoomer->zoom(0);
}
