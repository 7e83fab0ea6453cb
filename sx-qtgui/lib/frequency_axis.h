#pragma once
// The frequency axis of the spectrum and waterfall plots.

#include "display_plot_setup.h"

#include <QString>
#include <qwt_plot.h>

#include <string>

namespace sigmill::qtgui {

// A plot's record of its frequency axis: the range in display units, the
// picker's multiplier and the use-centre-frequency flag.
struct frequency_axis_state {
    double& start;
    double& stop;
    int& multiplier;
    bool& use_centre;
};

// SetFrequencyRange of a frequency plot. The flag and the multiplier are
// always taken; a range in display units (scale_frequency_range) that does
// not rise from start to stop is ignored. Once the plot has its axis labels
// and its zoomer, the bottom axis gets labels of type ScaleDraw with the
// range's decimals and the title "Frequency (<strunits>)", reset() runs when
// the range changed, and the zoomer takes the decimals and the unit text.
template <class ScaleDraw, class Zoomer, class Reset>
void set_frequency_range(QwtPlot* plot, Zoomer* zoomer, frequency_axis_state axis, double start,
                         double stop, double centre, bool use_centre, double units,
                         const std::string& strunits, Reset reset)
{
    axis.use_centre = use_centre;
    const display_frequency_range r =
        scale_frequency_range(start, stop, centre, use_centre, units, axis.start, axis.stop);
    axis.multiplier = r.multiplier;
    if (!(r.stop > r.start))
        return;
    axis.start = r.start;
    axis.stop = r.stop;
    if (plot->axisScaleDraw(QwtPlot::xBottom) && zoomer) {
        plot->setAxisScaleDraw(QwtPlot::xBottom, new ScaleDraw(r.precision));
        plot->setAxisTitle(QwtPlot::xBottom,
                           QString("Frequency (%1)").arg(QString::fromStdString(strunits)));
        if (r.changed)
            reset();
        zoomer->SetFrequencyPrecision(r.precision);
        zoomer->SetUnitType(strunits);
    }
}

} // namespace sigmill::qtgui
