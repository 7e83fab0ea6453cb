#pragma once
// Set-up steps that every display plot shares: a white, unbuffered canvas,
// the zoomer's and panner's mouse patterns, the width of the left axis and
// the monotonic time stamps of the throttle.

#include <QtGlobal>

class QwtPlot;
class QwtPlotZoomer;
class QwtPlotPanner;

namespace sigmill::qtgui {

// Monotonic clock in nanoseconds (tv_sec * 1e9 + tv_nsec).
qint64 monotonic_ns();

// Canvas drawn straight to the widget (no backing store) on solid white.
void setup_canvas(QwtPlot* plot);

// Zoom with the right button (Control for one step back), pan with the middle
// button (never the right y axis), dark-red rubber band and tracker, and a
// left axis wide enough for "100.00".
QwtPlotPanner* setup_zoom_and_pan(QwtPlot* plot, QwtPlotZoomer* zoomer);

// A frequency range in display units: start and stop divided by units (the
// centre frequency added when use_centre is set), whether it differs from
// the previous range, the label decimals ceil(log10(units) / 2) and the
// picker's multiplier (units truncated).
struct display_frequency_range {
    double start;
    double stop;
    bool changed;
    unsigned int precision;
    int multiplier;
};
display_frequency_range scale_frequency_range(double start, double stop, double centre,
                                              bool use_centre, double units, double old_start,
                                              double old_stop);

// The unit for a span in Hz: units = 10^(3k) with k = floor(floor(log10(span)) / 3),
// at least 0, and index k into the four-entry unit tables ("Hz" to "GHz",
// "sec" to "ns"). From 10^12 Hz on the tables have no further entry: the
// last one is kept, with the units it names. span must be positive.
struct display_units {
    double units;
    int index;
};
display_units choose_units(double span);

} // namespace sigmill::qtgui
