/*
 * Draws a power spectrum in dB over frequency, with optional minimum and maximum hold traces and
 * marker lines for levels and the centre frequency. The three curves read straight from arrays
 * owned by the plot and share one x array, so data and frequencies are changed in place and shown
 * by the next replot. PlotNewData drives the live path: it limits the redraw rate, resizes the
 * arrays if needed, updates the holds and then redraws. A change of range or point count goes
 * through _resetXAxisPoints, which also rebuilds the zoom base.
 */
#include "FrequencyDisplayPlot.h"

#include "QwtDblClickPlotPicker.h"
#include "display_plot_setup.h"
#include "frequency_axis.h"

#include <QPen>
#include <qwt_plot_curve.h>
#include <qwt_plot_magnifier.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_engine.h>
#include <qwt_symbol.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QPen dotted_pen(Qt::GlobalColor c)
{
    // Width 0 gives a cosmetic pen, one pixel wide whatever the scaling.
    return QPen(QBrush(c, Qt::SolidPattern), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

FreqDisplayScaleDraw::FreqDisplayScaleDraw(unsigned int precision) : FreqPrecisionClass(precision)
{
}

QwtText FreqDisplayScaleDraw::label(double value) const
{
    return QString("%1").arg(value, 0, 'f', GetFrequencyPrecision());
}

FreqDisplayZoomer::FreqDisplayZoomer(QWidget* canvas, unsigned int freqPrecision)
    : UnitTrackerZoomer(canvas), FreqPrecisionClass(freqPrecision)
{
}

FreqDisplayZoomer::~FreqDisplayZoomer() = default;

QwtText FreqDisplayZoomer::trackerTextF(const QPointF& p) const
{
    // With precision 3 and the unit kHz, the point 1.5, -60 reads "1.500 kHz, -60.00 dB".
    return QwtText(QString("%1 %2, %3 dB")
                       .arg(p.x(), 0, 'f', GetFrequencyPrecision())
                       .arg(QString::fromStdString(_unitType))
                       .arg(p.y(), 0, 'f', 2));
}

FrequencyDisplayPlot::FrequencyDisplayPlot(QWidget* parent)
    : QwtPlot(parent), _startFrequency(0), _stopFrequency(4000), _maxYAxis(10), _minYAxis(-120),
      _zoomer(nullptr), _dataPoints(nullptr), _xAxisPoints(nullptr), _xAxisMultiplier(1),
      _minFFTPoints(nullptr), _maxFFTPoints(nullptr), _numPoints(1024), _peakFrequency(0),
      _peakAmplitude(-std::numeric_limits<double>::infinity()),
      _noiseFloorAmplitude(-std::numeric_limits<double>::infinity()), _lastReplot(0),
      _useCenterFrequencyFlag(false)
{
    if (parent)
        resize(parent->width(), parent->height());
    // Must precede _attachRawData, which hands these arrays to the curves.
    _allocate(_numPoints);

    sigmill::qtgui::setup_canvas(this);

    setAxisTitle(QwtPlot::xBottom, "Frequency (Hz)");
    setAxisScaleDraw(QwtPlot::xBottom, new FreqDisplayScaleDraw(0));
    setAxisScaleEngine(QwtPlot::yLeft, new QwtLinearScaleEngine);
    setAxisScale(QwtPlot::yLeft, _minYAxis, _maxYAxis);
    setAxisTitle(QwtPlot::yLeft, "Power (dB)");

    _fft_plot_curve = new QwtPlotCurve("Power Spectrum");
    _fft_plot_curve->attach(this);
    _fft_plot_curve->setPen(QPen(Qt::blue));
    _min_fft_plot_curve = new QwtPlotCurve("Minimum Power");
    _min_fft_plot_curve->attach(this);
    _min_fft_plot_curve->setPen(QPen(Qt::magenta));
    _min_fft_plot_curve->setVisible(false);
    _max_fft_plot_curve = new QwtPlotCurve("Maximum Power");
    _max_fft_plot_curve->attach(this);
    _max_fft_plot_curve->setPen(QPen(Qt::darkYellow));
    _max_fft_plot_curve->setVisible(false);
    _attachRawData();

    _lower_intensity_marker = new QwtPlotMarker;
    _lower_intensity_marker->setLineStyle(QwtPlotMarker::HLine);
    _lower_intensity_marker->setLinePen(QPen(Qt::cyan));
    _lower_intensity_marker->attach(this);
    _upper_intensity_marker = new QwtPlotMarker;
    _upper_intensity_marker->setLineStyle(QwtPlotMarker::HLine);
    _upper_intensity_marker->setLinePen(dotted_pen(Qt::green));
    _upper_intensity_marker->attach(this);

    // Never attached (so never drawn), but kept in place by replot.
    _markerPeakAmplitude = new QwtPlotMarker;
    _markerPeakAmplitude->setLinePen(QPen(Qt::yellow));
    _markerPeakAmplitude->setSymbol(
        new QwtSymbol(QwtSymbol::Diamond, QBrush(Qt::yellow), QPen(Qt::yellow), QSize(8, 8)));
    _markerNoiseFloorAmplitude = new QwtPlotMarker;
    _markerNoiseFloorAmplitude->setLineStyle(QwtPlotMarker::HLine);
    _markerNoiseFloorAmplitude->setLinePen(dotted_pen(Qt::darkRed));
    _markerNoiseFloorAmplitude->attach(this);
    _markerCF = new QwtPlotMarker;
    _markerCF->setLineStyle(QwtPlotMarker::VLine);
    _markerCF->setLinePen(dotted_pen(Qt::lightGray));
    _markerCF->attach(this);
    _markerCF->hide();

    // replot uses the noise floor and peak markers without a check, so both have to exist by now.
    replot();

    _picker = new QwtDblClickPlotPicker(canvas());
    connect(_picker, SIGNAL(selected(const QPointF&)), this,
            SLOT(OnPickerPointSelected(const QPointF&)));

    _magnifier = new QwtPlotMagnifier(canvas());
    // The magnifier then scales the power axis only and leaves the frequency range alone.
    _magnifier->setAxisEnabled(QwtPlot::xBottom, false);

    _zoomer = new FreqDisplayZoomer(canvas(), 0);
    _panner = sigmill::qtgui::setup_zoom_and_pan(this, _zoomer);

    // Comes last because it also sets the zoom base, which needs the zoomer; until here the x
    // values are zeros.
    _resetXAxisPoints();
}

FrequencyDisplayPlot::~FrequencyDisplayPlot()
{
    // The base class deletes the attached curves after this body, so they drop their pointers
    // before the arrays go.
    for (QwtPlotCurve* c : {_fft_plot_curve, _min_fft_plot_curve, _max_fft_plot_curve})
        c->setSamples(QVector<QPointF>());
    delete[] _dataPoints;
    delete[] _xAxisPoints;
    delete[] _minFFTPoints;
    delete[] _maxFFTPoints;
    // The plot deletes only items attached to it, so this marker has to be deleted by hand.
    delete _markerPeakAmplitude;
}

// Replaces the four arrays with new ones of n points and loses their contents. The curves keep the
// old pointers until _attachRawData runs, so no redraw may happen between the two calls.
void FrequencyDisplayPlot::_allocate(int64_t n)
{
    delete[] _dataPoints;
    delete[] _xAxisPoints;
    delete[] _minFFTPoints;
    delete[] _maxFFTPoints;
    _dataPoints = new double[n]();
    _xAxisPoints = new double[n]();
    _minFFTPoints = new double[n];
    _maxFFTPoints = new double[n];
    // The holds start at opposite extremes, so a first reading between -280 and 200 dB replaces
    // both.
    std::fill(_minFFTPoints, _minFFTPoints + n, 200.0);
    std::fill(_maxFFTPoints, _maxFFTPoints + n, -280.0);
}

// Qwt keeps these pointers and does not copy the points, so this must follow every _allocate.
void FrequencyDisplayPlot::_attachRawData()
{
    const int n = static_cast<int>(_numPoints);
    _fft_plot_curve->setRawSamples(_xAxisPoints, _dataPoints, n);
    _min_fft_plot_curve->setRawSamples(_xAxisPoints, _minFFTPoints, n);
    _max_fft_plot_curve->setRawSamples(_xAxisPoints, _maxFFTPoints, n);
}

void FrequencyDisplayPlot::set_yaxis(double min, double max)
{
    _minYAxis = min;
    _maxYAxis = max;
    setAxisScale(QwtPlot::yLeft, _minYAxis, _maxYAxis);
    // Makes the new scale the base that zooming out returns to; true replots first, so that the
    // pending axis change is included.
    _zoomer->setZoomBase(true);
}

void FrequencyDisplayPlot::SetFrequencyRange(const double constStartFreq,
                                             const double constStopFreq,
                                             const double constCenterFreq,
                                             const bool useCenterFrequencyFlag, const double units,
                                             const std::string& strunits)
{
    // The callback computes from _startFrequency, _stopFrequency and _numPoints, so the new range
    // must be stored before it is called.
    sigmill::qtgui::set_frequency_range<FreqDisplayScaleDraw>(
        this, _zoomer, {_startFrequency, _stopFrequency, _xAxisMultiplier, _useCenterFrequencyFlag},
        constStartFreq, constStopFreq, constCenterFreq, useCenterFrequencyFlag, units, strunits,
        [this] { _resetXAxisPoints(); });
}

void FrequencyDisplayPlot::replot()
{
    // The markers are placed from the stored values on every redraw, so redraws caused by zooming
    // show the latest ones too.
    _markerNoiseFloorAmplitude->setYValue(_noiseFloorAmplitude);
    double peak = _peakFrequency;
    if (_useCenterFrequencyFlag)
        peak /= 1000.0;
    _markerPeakAmplitude->setXValue(peak + _startFrequency);
    _markerPeakAmplitude->setYValue(_peakAmplitude);
    QwtPlot::replot();
}

void FrequencyDisplayPlot::resizeSlot(QSize* s)
{
    resize(s->width(), s->height());
}

void FrequencyDisplayPlot::PlotNewData(const double* dataPoints, const int64_t numDataPoints,
                                       const double noiseFloorAmplitude, const double peakFrequency,
                                       const double peakAmplitude, const double timeInterval)
{
    if (numDataPoints < 1)
        return;
    const int64_t now = sigmill::qtgui::monotonic_ns();
    // The rate check comes before any other work, so a dropped update does not reach the minimum
    // and maximum holds either; a short peak in it leaves no trace.
    if (!(static_cast<double>(now - _lastReplot) > timeInterval * 1e9))
        return;
    // The order matters: the curves get the new arrays before _resetXAxisPoints, which can redraw
    // through the zoomer. The holds start afresh, since old points no longer match the new
    // frequencies.
    if (numDataPoints != _numPoints) {
        _numPoints = numDataPoints;
        _allocate(_numPoints);
        _attachRawData();
        _resetXAxisPoints();
        ClearMaxData();
        ClearMinData();
    }
    std::copy(dataPoints, dataPoints + _numPoints, _dataPoints);
    for (int64_t i = 0; i < _numPoints; i++) {
        // Two separate tests, because the first reading after a reset may have to enter both
        // holds. A NaN fails both and leaves them as they were.
        if (dataPoints[i] < _minFFTPoints[i])
            _minFFTPoints[i] = dataPoints[i];
        if (dataPoints[i] > _maxFFTPoints[i])
            _maxFFTPoints[i] = dataPoints[i];
    }
    _noiseFloorAmplitude = noiseFloorAmplitude;
    _peakFrequency = peakFrequency;
    _peakAmplitude = peakAmplitude;
    // The upper level line follows the peak, so a level set from outside lasts only until the next
    // accepted update.
    SetUpperIntensityLevel(_peakAmplitude);
    replot();
    // Taken after the redraw, so slow drawing does not use up the interval.
    _lastReplot = sigmill::qtgui::monotonic_ns();
}

void FrequencyDisplayPlot::ClearMaxData()
{
    // Restarts from the bottom of the power axis, not from -280: with the default axis the trace
    // begins at -120 and readings below that do not show in it.
    std::fill(_maxFFTPoints, _maxFFTPoints + _numPoints, _minYAxis);
}

void FrequencyDisplayPlot::ClearMinData()
{
    // The mirror case: the trace restarts from the top of the axis, 10 by default, and only lower
    // readings move it.
    std::fill(_minFFTPoints, _minFFTPoints + _numPoints, _maxYAxis);
}

void FrequencyDisplayPlot::SetMaxFFTVisible(const bool visibleFlag)
{
    // Only the display changes; PlotNewData goes on updating the hold while it is hidden.
    _max_fft_plot_curve->setVisible(visibleFlag);
}

void FrequencyDisplayPlot::SetMinFFTVisible(const bool visibleFlag)
{
    _min_fft_plot_curve->setVisible(visibleFlag);
}

void FrequencyDisplayPlot::_resetXAxisPoints()
{
    // Dividing by the number of points leaves the stop frequency itself without a point: 0 to 4000
    // with 1024 points gives steps of 3.90625 and a last point at 3996.09375.
    const double step = (_stopFrequency - _startFrequency) / static_cast<double>(_numPoints);
    double f = _startFrequency;
    for (int64_t i = 0; i < _numPoints; i++) {
        _xAxisPoints[i] = f;
        f += step;
    }
    setAxisScale(QwtPlot::xBottom, _startFrequency, _stopFrequency);
    if (!_zoomer)
        return;
    // Keeps the vertical extent of the old base and replaces only the frequency limits.
    QRectF zbase = _zoomer->zoomBase();
    zbase.setLeft(_startFrequency);
    zbase.setRight(_stopFrequency);
    // Zooming first brings the visible scales to the new range. setZoomBase unites its rectangle
    // with the scales on show, so otherwise part of the old range could stay in the base. The
    // final zoom(0) selects the base, dropping any zoom the user had.
    _zoomer->zoom(zbase);
    _zoomer->setZoomBase(zbase);
    _zoomer->zoom(0);
}

void FrequencyDisplayPlot::SetLowerIntensityLevel(const double lowerIntensityLevel)
{
    _lower_intensity_marker->setYValue(lowerIntensityLevel);
}

void FrequencyDisplayPlot::SetUpperIntensityLevel(const double upperIntensityLevel)
{
    _upper_intensity_marker->setYValue(upperIntensityLevel);
}

void FrequencyDisplayPlot::SetTraceColour(QColor c)
{
    // Affects the live trace only; the hold traces keep their own colours.
    _fft_plot_curve->setPen(QPen(c));
}

void FrequencyDisplayPlot::SetBGColour(QColor c)
{
    QPalette palette = canvas()->palette();
    // Sets the brush for all colour groups, so the background stays the same when the window is
    // inactive or disabled.
    palette.setBrush(QPalette::All, canvas()->backgroundRole(), QBrush(c));
    canvas()->setPalette(palette);
}

void FrequencyDisplayPlot::ShowCFMarker(const bool show)
{
    _markerCF->setVisible(show);
}

void FrequencyDisplayPlot::OnPickerPointSelected(const QPointF& p)
{
    // Turns the displayed x back into the unscaled frequency: with a multiplier of 1000, a pick at
    // 2.5 is sent as 2500. The power value passes unchanged.
    emit plotPointSelected(QPointF(p.x() * _xAxisMultiplier, p.y()));
}

void FrequencyDisplayPlot::OnPickerPointSelected6(const QPointF& p)
{
    emit plotPointSelected(QPointF(p.x() * _xAxisMultiplier, p.y()));
}
