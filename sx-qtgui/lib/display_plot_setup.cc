/*
 * Prepares a Qwt plot for display and turns frequencies in Hz into the numbers its axis shows. The
 * canvas and zoom functions change the plot they are given, while the range and unit functions
 * only compute from their arguments and keep no state. A caller hands the range function the start
 * and stop it stored last time, which is how a changed axis is detected.
 */
#include "display_plot_setup.h"

#include <QColor>
#include <QFontMetrics>
#include <QPalette>
#include <QPen>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_panner.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>
#include <time.h>

namespace sigmill::qtgui {

qint64 monotonic_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void setup_canvas(QwtPlot* plot)
{
    if (auto* canvas = qobject_cast<QwtPlotCanvas*>(plot->canvas()))
        canvas->setPaintAttribute(QwtPlotCanvas::BackingStore, false);
    QPalette palette = plot->canvas()->palette();
    palette.setBrush(QPalette::All, plot->canvas()->backgroundRole(),
                     QBrush(QColor("white"), Qt::SolidPattern));
    plot->canvas()->setPalette(palette);
}

QwtPlotPanner* setup_zoom_and_pan(QwtPlot* plot, QwtPlotZoomer* zoomer)
{
    // In Qwt's zoomer MouseSelect2 returns to the zoom base and MouseSelect3 goes back one step of
    // the zoom stack.
    zoomer->setMousePattern(QwtEventPattern::MouseSelect2, Qt::RightButton, Qt::ControlModifier);
    zoomer->setMousePattern(QwtEventPattern::MouseSelect3, Qt::RightButton);

    // The canvas becomes the panner's parent and deletes it, so callers must not free the returned
    // pointer.
    auto* panner = new QwtPlotPanner(plot->canvas());
    panner->setAxisEnabled(QwtPlot::yRight, false);
    panner->setMouseButton(Qt::MiddleButton, Qt::NoModifier);

    const QFontMetrics fm(plot->axisWidget(QwtPlot::yLeft)->font());
    plot->axisScaleDraw(QwtPlot::yLeft)->setMinimumExtent(fm.horizontalAdvance("100.00"));

    const QColor c(Qt::darkRed);
    zoomer->setRubberBandPen(c);
    zoomer->setTrackerPen(c);
    return panner;
}

display_frequency_range scale_frequency_range(double start, double stop, double centre,
                                              bool use_centre, double units, double old_start,
                                              double old_stop)
{
    display_frequency_range r;
    r.multiplier = static_cast<int>(units);
    r.start = start / units;
    r.stop = stop / units;
    // Here start and stop are offsets from the centre: -500000 and 500000 around 100000000 with
    // units 1000000 give 99.5 and 100.5.
    if (use_centre) {
        r.start += centre / units;
        r.stop += centre / units;
    }
    r.changed = r.start != old_start || r.stop != old_stop;
    // Units of 1000 give ceil(1.5) = 2 decimals, units of 1000000 give 3.
    r.precision = static_cast<unsigned int>(std::ceil(std::log10(units) / 2.0));
    return r;
}

display_units choose_units(double span)
{
    constexpr int last = 3;
    const double e = std::floor(std::log10(span));
    const int index = std::max(static_cast<int>(std::floor(e / 3.0)), 0);
    if (index > last)
        return {std::pow(10.0, 3.0 * last), last};
    // A span of 45000 has e = 4, so the units are 10^(4 - 1) = 1000 and the index is 1.
    return {std::pow(10.0, e - std::fmod(e, 3.0)), index};
}

} // namespace sigmill::qtgui
