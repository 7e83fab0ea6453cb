/*
 * Draws complex samples as dots on a Qwt plot, with zooming, panning and point picking. The curve
 * reads straight from two arrays owned by the plot, so PlotNewData copies new samples into them
 * and redraws, and moves the curve to new arrays when the count changes. Updates that come too
 * soon after the last redraw are dropped. Picked points leave through the plotPointSelected signal
 * in axis coordinates.
 */
#include "ConstellationDisplayPlot.h"

#include "QwtDblClickPlotPicker.h"
#include "display_plot_setup.h"

#include <QPen>
#include <qwt_plot_curve.h>
#include <qwt_scale_engine.h>

#include <algorithm>

// Passing true makes Qwt replot before it takes the current scales as the zoom base, so the axes
// and the curve must be set up before the zoomer is created.
ConstellationDisplayZoomer::ConstellationDisplayZoomer(QWidget* canvas)
    : QwtPlotZoomer(canvas, true)
{
    setTrackerMode(QwtPicker::AlwaysOn);
}

ConstellationDisplayZoomer::~ConstellationDisplayZoomer() = default;

// Refreshes the tracker text without waiting for the mouse to move.
void ConstellationDisplayZoomer::updateTrackerText()
{
    updateDisplay();
}

QwtText ConstellationDisplayZoomer::trackerTextF(const QPointF& p) const
{
    // Four decimals each: the point 0.5, -1 reads "(0.5000, -1.0000)".
    return QwtText(QString("(%1, %2)").arg(p.x(), 0, 'f', 4).arg(p.y(), 0, 'f', 4));
}

ConstellationDisplayPlot::ConstellationDisplayPlot(QWidget* parent)
    : QwtPlot(parent), _lastReplot(0), _numPoints(1024), _penSize(5)
{
    if (parent)
        resize(parent->width(), parent->height());
    // Zero-filled because the curve can be drawn before the first data arrive.
    _realDataPoints = new double[_numPoints]();
    _imagDataPoints = new double[_numPoints]();

    sigmill::qtgui::setup_canvas(this);

    setAxisScaleEngine(QwtPlot::xBottom, new QwtLinearScaleEngine);
    setAxisScale(QwtPlot::xBottom, -2.0, 2.0);
    setAxisTitle(QwtPlot::xBottom, "In-phase");
    setAxisScaleEngine(QwtPlot::yLeft, new QwtLinearScaleEngine);
    setAxisScale(QwtPlot::yLeft, -2.0, 2.0);
    setAxisTitle(QwtPlot::yLeft, "Quadrature");

    _plot_curve = new QwtPlotCurve("Constellation Points");
    _plot_curve->attach(this);
    _setPen();
    _plot_curve->setStyle(QwtPlotCurve::Dots);
    // Raw samples are not copied: the curve keeps the two pointers, so the arrays must outlive it
    // or be replaced through another setRawSamples call.
    _plot_curve->setRawSamples(_realDataPoints, _imagDataPoints, static_cast<int>(_numPoints));

    _zoomer = new ConstellationDisplayZoomer(canvas());
    _panner = sigmill::qtgui::setup_zoom_and_pan(this, _zoomer);

    _picker = new QwtDblClickPlotPicker(canvas());
    connect(_picker, SIGNAL(selected(const QPointF&)), this,
            SLOT(OnPickerPointSelected(const QPointF&)));
}

ConstellationDisplayPlot::~ConstellationDisplayPlot()
{
    // The base class deletes the attached curve only after this body has run, so the curve lets go
    // of the arrays before they are freed.
    _plot_curve->setSamples(QVector<QPointF>());
    delete[] _realDataPoints;
    delete[] _imagDataPoints;
}

void ConstellationDisplayPlot::_setPen()
{
    // The round cap makes the dots round; with the Dots style the pen width is the dot size.
    _plot_curve->setPen(QPen(QBrush(Qt::blue, Qt::SolidPattern), static_cast<qreal>(_penSize),
                             Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void ConstellationDisplayPlot::replot()
{
    QwtPlot::replot();
}

void ConstellationDisplayPlot::set_pen_size(int size)
{
    // The new pen shows at the next redraw; nothing is replotted here.
    if (size > 0 && size < 30) {
        _penSize = size;
        _setPen();
    }
}

void ConstellationDisplayPlot::set_axis(double xmin, double xmax, double ymin, double ymax)
{
    set_xaxis(xmin, xmax);
    set_yaxis(ymin, ymax);
}

void ConstellationDisplayPlot::set_xaxis(double min, double max)
{
    setAxisScale(QwtPlot::xBottom, min, max);
}

void ConstellationDisplayPlot::set_yaxis(double min, double max)
{
    setAxisScale(QwtPlot::yLeft, min, max);
}

void ConstellationDisplayPlot::resizeSlot(QSize* s)
{
    // Reads the size through the pointer, which must not be null and stays the caller's.
    resize(s->width(), s->height());
}

void ConstellationDisplayPlot::OnPickerPointSelected(const QPointF& p)
{
    emit plotPointSelected(p);
}

void ConstellationDisplayPlot::OnPickerPointSelected6(const QPointF& p)
{
    emit plotPointSelected(p);
}

void ConstellationDisplayPlot::LegendEntryChecked(QwtPlotItem* plotItem, bool on)
{
    // A checked legend entry hides its item, an unchecked one shows it.
    plotItem->setVisible(!on);
    replot();
}

void ConstellationDisplayPlot::PlotNewData(const double* realDataPoints,
                                           const double* imagDataPoints,
                                           const int64_t numDataPoints, const double timeInterval)
{
    if (numDataPoints < 1)
        return;
    const int64_t now = sigmill::qtgui::monotonic_ns();
    // Strictly more than the interval must have passed: with 0.1 the gap has to exceed 100,000,000
    // ns. Written as a negated comparison, so a NaN interval drops the update too.
    if (!(static_cast<double>(now - _lastReplot) > timeInterval * 1e9))
        return;
    if (numDataPoints != _numPoints) {
        _numPoints = numDataPoints;
        delete[] _realDataPoints;
        delete[] _imagDataPoints;
        _realDataPoints = new double[_numPoints];
        _imagDataPoints = new double[_numPoints];
        // The curve still points at the freed arrays until this call, so it must come before
        // anything that redraws.
        _plot_curve->setRawSamples(_realDataPoints, _imagDataPoints, static_cast<int>(_numPoints));
    }
    std::copy(realDataPoints, realDataPoints + _numPoints, _realDataPoints);
    std::copy(imagDataPoints, imagDataPoints + _numPoints, _imagDataPoints);
    replot();
    // Read again after drawing, so the interval counts from the end of the redraw: a 30 ms redraw
    // with a 100 ms interval leaves over 130 ms between the starts of two redraws.
    _lastReplot = sigmill::qtgui::monotonic_ns();
}
