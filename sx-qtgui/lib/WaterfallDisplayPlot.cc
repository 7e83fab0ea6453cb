/*
 * Draws incoming spectrum lines as a scrolling image, with frequency along x, age along y and
 * intensity as colour. PlotNewData appends a line to the WaterfallData history, gives its time and
 * spacing to the time axis and the zoomer's tracker, and replots; a line that comes too soon after
 * the last replot is skipped. Reset() brings history, x axis and zoom base to the current range
 * and point count together. The intensity range and colour map also appear in a colour bar on the
 * right axis, which _UpdateIntensityRangeDisplay refreshes. Timestamps count nanoseconds on the
 * monotonic_ns clock and become UTC through high_res_timer_epoch.
 */
#include "WaterfallDisplayPlot.h"

#include "PlotWaterfall.h"
#include "QwtDblClickPlotPicker.h"
#include "WaterfallData.h"
#include "display_plot_setup.h"
#include "frequency_axis.h"

#include <QPen>
#include <qwt_plot_layout.h>
#include <qwt_plot_panner.h>
#include <qwt_scale_widget.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <sys/time.h>

namespace sxutil {

// Returns the monotonic clock minus UTC, in nanoseconds, so that subtracting the result from a
// monotonic time gives UTC. With the timer at 5 s and UTC at 1000 s the result is -995 s, and 5 -
// (-995) gives 1000 again.
long long high_res_timer_epoch()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Read right after the wall clock, because any time that passes between the two readings goes
    // into the offset.
    const long long mono = sigmill::qtgui::monotonic_ns();
    std::tm tm;
    const time_t secs = tv.tv_sec;
    if (!gmtime_r(&secs, &tm))
        throw std::runtime_error("could not convert calendar time to UTC time");
    namespace pt = boost::posix_time;
    const pt::ptime utc(boost::gregorian::date(static_cast<unsigned short>(tm.tm_year + 1900),
                                               static_cast<unsigned short>(tm.tm_mon + 1),
                                               static_cast<unsigned short>(tm.tm_mday)),
                        pt::hours(tm.tm_hour) + pt::minutes(tm.tm_min) + pt::seconds(tm.tm_sec) +
                            pt::microseconds(tv.tv_usec));
    const pt::ptime unix_epoch(boost::gregorian::date(1970, 1, 1));
    const double utc_us = static_cast<double>((utc - unix_epoch).total_microseconds());
    // 1000 timer ticks (ns) per UTC tick (us).
    return static_cast<long long>(static_cast<double>(mono) - utc_us * 1000.0);
}

} // namespace sxutil

// Gives the time of day in UTC without the date: 5.25 becomes " 00:00:05.250". Seconds and
// milliseconds are both cut off and not rounded, so the milliseconds cannot reach 1000.
std::string make_time_label(double secs)
{
    const auto whole = static_cast<time_t>(secs);
    std::string text =
        boost::posix_time::to_simple_string_type<char>(boost::posix_time::from_time_t(whole));
    // Boost writes the date, a space and the time; cutting at the space leaves that space at the
    // front of the label.
    const auto space = text.find(' ');
    if (space != std::string::npos)
        text = text.substr(space);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s.%03ld", text.c_str(),
                  static_cast<long>(std::fmod(secs * 1000, 1000)));
    return buf;
}

// Stops are fractions of the intensity range. Over -200 to 0 dB, cyan sits at -150, yellow at -100
// and red at -50.
ColorMap_MultiColor::ColorMap_MultiColor() : QwtLinearColorMap(Qt::darkCyan, Qt::white)
{
    addColorStop(0.25, Qt::cyan);
    addColorStop(0.5, Qt::yellow);
    addColorStop(0.75, Qt::red);
}

ColorMap_WhiteHot::ColorMap_WhiteHot() : QwtLinearColorMap(Qt::black, Qt::white) {}

ColorMap_BlackHot::ColorMap_BlackHot() : QwtLinearColorMap(Qt::white, Qt::black) {}

ColorMap_Incandescent::ColorMap_Incandescent() : QwtLinearColorMap(Qt::black, Qt::white)
{
    addColorStop(0.5, Qt::darkRed);
}

ColorMap_UserDefined::ColorMap_UserDefined(QColor low, QColor high) : QwtLinearColorMap(low, high)
{
}

// t has to come from the monotonic clock. The offset is measured again on each call, so the labels
// follow changes to the system clock.
void TimeScaleData::SetZeroTime(long long t)
{
    _zeroTime = t - sxutil::high_res_timer_epoch();
}

WaterfallFreqDisplayScaleDraw::WaterfallFreqDisplayScaleDraw(unsigned int precision)
    : FreqOffsetAndPrecisionClass(precision)
{
}

QwtText WaterfallFreqDisplayScaleDraw::label(double value) const
{
    return QString("%1").arg(value, 0, 'f', GetFrequencyPrecision());
}

// Line position 0 carries the zero time, and each further line is one line time older: at 0.1 s
// per line, position 50 reads 5 s earlier.
QwtText QwtTimeScaleDraw::label(double value) const
{
    const double secs = static_cast<double>(GetZeroTime()) / 1e9 - value * GetSecondsPerLine();
    return QwtText(QString::fromStdString(make_time_label(secs)));
}

WaterfallZoomer::WaterfallZoomer(QWidget* canvas, unsigned int freqPrecision)
    : UnitTrackerZoomer(canvas), FreqOffsetAndPrecisionClass(freqPrecision)
{
}

WaterfallZoomer::~WaterfallZoomer() = default;

QwtText WaterfallZoomer::trackerTextF(const QPointF& p) const
{
    // The same formula as in the time axis labels; change both together, or the tracker and the
    // axis will disagree.
    const double secs = static_cast<double>(GetZeroTime()) / 1e9 - p.y() * GetSecondsPerLine();
    return QwtText(QString("%1 %2, %3")
                       .arg(p.x(), 0, 'f', GetFrequencyPrecision())
                       .arg(QString::fromStdString(_unitType))
                       .arg(QString::fromStdString(make_time_label(secs))));
}

// _zoomer starts as null because replot() tests it, so a replot before the zoomer is made just
// skips the tracker.
WaterfallDisplayPlot::WaterfallDisplayPlot(QWidget* parent)
    : QwtPlot(parent), _startFrequency(0), _stopFrequency(4000), _xAxisMultiplier(1),
      _zoomer(nullptr), _lastReplot(0), _useCenterFrequencyFlag(false), _numPoints(1024),
      _intensityColorMapType(INTENSITY_COLOR_MAP_TYPE_MULTI_COLOR)
{
    _userDefinedLowIntensityColor = QColor();
    _userDefinedHighIntensityColor = QColor();
    if (parent)
        resize(parent->width(), parent->height());

    sigmill::qtgui::setup_canvas(this);

    setAxisTitle(QwtPlot::xBottom, "Frequency (Hz)");
    setAxisScaleDraw(QwtPlot::xBottom, new WaterfallFreqDisplayScaleDraw(0));
    setAxisTitle(QwtPlot::yLeft, "Time");
    setAxisScaleDraw(QwtPlot::yLeft, new QwtTimeScaleDraw);

    // Holds 200 lines. The plot keeps the data and the item that draws it as raw pointers and
    // frees both in its destructor.
    d_data = new WaterfallData(_startFrequency, _stopFrequency, _numPoints, 200);
    d_spectrogram = new PlotWaterfall(d_data, "Waterfall Display");
    d_spectrogram->setColorMap(makeColorMap(_intensityColorMapType));
    d_spectrogram->attach(this);

    _zoomer = new WaterfallZoomer(canvas(), 0);
    _panner = sigmill::qtgui::setup_zoom_and_pan(this, _zoomer);
    const QColor black(Qt::black);
    _zoomer->setRubberBandPen(black);
    _zoomer->setTrackerPen(black);

    _picker = new QwtDblClickPlotPicker(canvas());
    connect(_picker, SIGNAL(selected(const QPointF&)), this,
            SLOT(OnPickerPointSelected(const QPointF&)));

    _UpdateIntensityRangeDisplay();
    _xAxisMultiplier = 1;
}

WaterfallDisplayPlot::~WaterfallDisplayPlot()
{
    // The base class deletes items that are still attached, so the item has to leave the plot
    // first. The data goes last, since the item draws from it.
    d_spectrogram->detach();
    delete d_spectrogram;
    delete d_data;
}

// Allocates a new map on each call, and returns null for a type it does not know.
QwtColorMap* WaterfallDisplayPlot::makeColorMap(int type) const
{
    switch (type) {
    case INTENSITY_COLOR_MAP_TYPE_MULTI_COLOR:
        return new ColorMap_MultiColor;
    case INTENSITY_COLOR_MAP_TYPE_WHITE_HOT:
        return new ColorMap_WhiteHot;
    case INTENSITY_COLOR_MAP_TYPE_BLACK_HOT:
        return new ColorMap_BlackHot;
    case INTENSITY_COLOR_MAP_TYPE_INCANDESCENT:
        return new ColorMap_Incandescent;
    case INTENSITY_COLOR_MAP_TYPE_USER_DEFINED:
        return new ColorMap_UserDefined(_userDefinedLowIntensityColor,
                                        _userDefinedHighIntensityColor);
    default:
        return nullptr;
    }
}

// Discards the history along with the zoom; the y extent of the zoom base stays as it was.
void WaterfallDisplayPlot::Reset()
{
    d_data->ResizeData(_startFrequency, _stopFrequency, static_cast<uint64_t>(_numPoints));
    d_data->Reset();
    setAxisScale(QwtPlot::xBottom, _startFrequency, _stopFrequency);
    QRectF zbase = _zoomer->zoomBase();
    // setLeft keeps the right edge and so changes the width; setting the width afterwards puts the
    // right edge at the stop frequency.
    zbase.setLeft(_startFrequency);
    zbase.setWidth(_stopFrequency - _startFrequency);
    _zoomer->zoom(zbase);
    _zoomer->setZoomBase(zbase);
    _zoomer->zoom(0);
}

void WaterfallDisplayPlot::SetFrequencyRange(const double constStartFreq,
                                             const double constStopFreq,
                                             const double constCenterFreq,
                                             const bool useCenterFrequencyFlag, const double units,
                                             const std::string& strunits)
{
    // The helper is given this plot's own range, multiplier and flag, with Reset() as a callback;
    // whenever that runs, the lines drawn so far are lost.
    sigmill::qtgui::set_frequency_range<WaterfallFreqDisplayScaleDraw>(
        this, _zoomer, {_startFrequency, _stopFrequency, _xAxisMultiplier, _useCenterFrequencyFlag},
        constStartFreq, constStopFreq, constCenterFreq, useCenterFrequencyFlag, units, strunits,
        [this] { Reset(); });
}

void WaterfallDisplayPlot::PlotNewData(const double* dataPoints, const int64_t numDataPoints,
                                       const double timePerFFT, const long long timestamp,
                                       const int droppedFrames)
{
    if (numDataPoints < 1)
        return;
    // A new line length makes the old history unusable, so it is cleared at the new size. This
    // also keeps _numPoints equal to the length that addFFTData accepts.
    if (numDataPoints != _numPoints) {
        _numPoints = numDataPoints;
        Reset();
        d_spectrogram->invalidateCache();
        d_spectrogram->itemChanged();
        if (isVisible())
            replot();
        _lastReplot = sigmill::qtgui::monotonic_ns();
    }
    const int64_t now = sigmill::qtgui::monotonic_ns();
    // At 0.1 s per line, more than 100,000,000 ns must have passed since the last replot. A line
    // that comes sooner is not stored either, so it leaves no row in the history.
    if (!(static_cast<double>(now - _lastReplot) > timePerFFT * 1e9))
        return;
    d_data->addFFTData(dataPoints, static_cast<uint64_t>(numDataPoints), droppedFrames);
    d_data->IncrementNumLinesToUpdate();
    if (auto* timeScale = dynamic_cast<QwtTimeScaleDraw*>(axisScaleDraw(QwtPlot::yLeft))) {
        timeScale->SetSecondsPerLine(timePerFFT);
        timeScale->SetZeroTime(timestamp);
    }
    _zoomer->SetSecondsPerLine(timePerFFT);
    _zoomer->SetZeroTime(timestamp);
    // The data was changed in place, which Qwt cannot notice, so its cached image has to be
    // dropped explicitly.
    d_spectrogram->invalidateCache();
    d_spectrogram->itemChanged();
    replot();
    _lastReplot = sigmill::qtgui::monotonic_ns();
}

void WaterfallDisplayPlot::SetIntensityRange(const double minIntensity, const double maxIntensity)
{
    d_data->setRange(QwtInterval(minIntensity, maxIntensity));
    emit UpdatedLowerIntensityLevel(minIntensity);
    emit UpdatedUpperIntensityLevel(maxIntensity);
    _UpdateIntensityRangeDisplay();
}

// Qwt caches tick labels by their value, but the time labels also depend on the zero time, which
// moves with each new line. The scales and the tracker are therefore refreshed before the base
// class draws, even if the mouse has not moved.
void WaterfallDisplayPlot::replot()
{
    if (auto* t = dynamic_cast<QwtTimeScaleDraw*>(axisScaleDraw(QwtPlot::yLeft)))
        t->initiateUpdate();
    if (auto* f = dynamic_cast<WaterfallFreqDisplayScaleDraw*>(axisScaleDraw(QwtPlot::xBottom)))
        f->initiateUpdate();
    for (int axis : {QwtPlot::yLeft, QwtPlot::xBottom})
        if (QwtScaleWidget* w = axisWidget(axis))
            w->update();
    if (_zoomer)
        _zoomer->updateTrackerText();
    QwtPlot::replot();
}

void WaterfallDisplayPlot::resizeSlot(QSize* s)
{
    resize(s->width(), s->height());
}

void WaterfallDisplayPlot::SetIntensityColorMapType(const int newType, const QColor lowColor,
                                                    const QColor highColor)
{
    const bool user = newType == INTENSITY_COLOR_MAP_TYPE_USER_DEFINED;
    // Asking for the current type again does nothing, except for the user-defined map with two
    // valid colours, as these may be new.
    if (newType == _intensityColorMapType &&
        (!user || !(lowColor.isValid() && highColor.isValid())))
        return;
    if (user) {
        _userDefinedLowIntensityColor = lowColor;
        _userDefinedHighIntensityColor = highColor;
    }
    // An unknown type yields no map, and the current type and map then stay in place.
    if (QwtColorMap* map = makeColorMap(newType)) {
        _intensityColorMapType = newType;
        d_spectrogram->setColorMap(map);
    }
    _UpdateIntensityRangeDisplay();
}

void WaterfallDisplayPlot::_UpdateIntensityRangeDisplay()
{
    QwtScaleWidget* rightAxis = axisWidget(QwtPlot::yRight);
    rightAxis->setTitle("Intensity (dB)");
    rightAxis->setColorBarEnabled(true);
    const QwtInterval range = d_data->range();
    // The scale widget takes ownership of its map, so it gets a separate one and not the
    // spectrogram's. The stored type is changed only after a map was made for it, so this is not
    // null.
    rightAxis->setColorMap(range, makeColorMap(_intensityColorMapType));
    setAxisScale(QwtPlot::yRight, range.minValue(), range.maxValue());
    enableAxis(QwtPlot::yRight);
    plotLayout()->setAlignCanvasToScales(true);
    d_spectrogram->invalidateCache();
    d_spectrogram->itemChanged();
    replot();
    // Restarts the interval that PlotNewData measures, so the next line is timed from this redraw.
    _lastReplot = sigmill::qtgui::monotonic_ns();
}

// Undoes the axis scaling before reporting: with a multiplier of 1000, a click at x = 2.5 is sent
// as 2500. y stays a line position.
void WaterfallDisplayPlot::OnPickerPointSelected(const QPointF& p)
{
    emit plotPointSelected(QPointF(p.x() * _xAxisMultiplier, p.y()));
}

// Reports the point in the same way as OnPickerPointSelected, so a change to the scaling belongs
// in both.
void WaterfallDisplayPlot::OnPickerPointSelected6(const QPointF& p)
{
    emit plotPointSelected(QPointF(p.x() * _xAxisMultiplier, p.y()));
}
