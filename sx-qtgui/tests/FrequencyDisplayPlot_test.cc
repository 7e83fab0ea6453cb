/*
 * Checks a FrequencyDisplayPlot: its axis units, spectrum curve, minimum and maximum holds, level
 * markers, tracker text and picked points. The fixture makes a plot in a shown parent and collects
 * its curves and markers by position, so the tests depend on the order in which the plot lists
 * them. Spectra go in through PlotNewData, which folds them into the holds and moves the markers,
 * and results are read back from the Qwt items or from a grabbed canvas image. Frequencies are
 * given in Hz and come back divided by the chosen unit.
 */
#include "FrequencyDisplayPlot.h"
#include "python_format.h"
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>

#include <vector>

namespace {

class FreqPlot : public ::testing::Test {
  protected:
    void SetUp() override
    {
        parent.resize(640, 420);
        // Owned by the parent, which deletes it with the fixture.
        plot = new FrequencyDisplayPlot(&parent);
        parent.show();
        for (QwtPlotItem* i : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
            curves.push_back(static_cast<QwtPlotCurve*>(i));
        for (QwtPlotItem* i : plot->itemList(QwtPlotItem::Rtti_PlotMarker))
            markers.push_back(static_cast<QwtPlotMarker*>(i));
        // The canvas may carry several zoomers; the cast picks the one that formats frequencies.
        // The pointer stays null if there is none.
        for (QwtPlotZoomer* z : plot->canvas()->findChildren<QwtPlotZoomer*>())
            if (auto* f = dynamic_cast<FreqDisplayZoomer*>(z))
                zoomer = f;
    }

    QPoint canvas_point(double x, double y) const
    {
        return QPoint(static_cast<int>(plot->transform(QwtPlot::xBottom, x)),
                      static_cast<int>(plot->transform(QwtPlot::yLeft, y)));
    }

    unsigned label_precision() const
    {
        auto* d = dynamic_cast<const FreqDisplayScaleDraw*>(plot->axisScaleDraw(QwtPlot::xBottom));
        // 999 matches none of the expected precisions, so an axis without the frequency scale draw
        // fails the comparison instead of crashing.
        return d ? d->GetFrequencyPrecision() : 999;
    }

    QWidget parent;
    FrequencyDisplayPlot* plot = nullptr;
    std::vector<QwtPlotCurve*> curves;   // spectrum, minimum hold, maximum hold
    std::vector<QwtPlotMarker*> markers; // lower, upper, noise floor, centre frequency
    FreqDisplayZoomer* zoomer = nullptr;
};

TEST_F(FreqPlot, ConstructedWithCurvesMarkersAndAxes)
{
    ASSERT_EQ(curves.size(), 3u);
    ASSERT_EQ(markers.size(), 4u);
    ASSERT_NE(zoomer, nullptr);
    EXPECT_EQ(curves[0]->title().text(), QString("Power Spectrum"));
    EXPECT_EQ(curves[1]->title().text(), QString("Minimum Power"));
    EXPECT_EQ(curves[2]->title().text(), QString("Maximum Power"));
    EXPECT_EQ(curves[0]->pen().color(), QColor(Qt::blue));
    EXPECT_EQ(curves[1]->pen().color(), QColor(Qt::magenta));
    EXPECT_EQ(curves[2]->pen().color(), QColor(Qt::darkYellow));
    EXPECT_TRUE(curves[0]->isVisible());
    EXPECT_FALSE(curves[1]->isVisible());
    EXPECT_FALSE(curves[2]->isVisible());
    // The holds start beyond the far end of the scale, the minimum high and the maximum low, so
    // that a first spectrum between -280 and 200 replaces both.
    EXPECT_EQ(curves[1]->sample(0).y(), 200.0);
    EXPECT_EQ(curves[2]->sample(0).y(), -280.0);
    EXPECT_EQ(markers[2]->linePen().style(), Qt::DotLine);
    EXPECT_FALSE(markers[3]->isVisible());
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QString("Frequency (Hz)"));
    EXPECT_EQ(plot->axisTitle(QwtPlot::yLeft).text(), QString("Power (dB)"));
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 4000.0);
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::yLeft).lowerBound(), -120.0);
    // Accumulated steps: the last point is one step short of the stop.
    EXPECT_DOUBLE_EQ(curves[0]->sample(1023).x(), 4000.0 - 4000.0 / 1024);
}

TEST_F(FreqPlot, LabelPrecisionFollowsTheUnits)
{
    // The number of decimals does not grow evenly with the unit: 1e6 gives 3 but 1e9 gives 5. Axis
    // labels and tracker must agree on it.
    struct Case {
        double units;
        unsigned precision;
    } cases[] = {{1, 0}, {10, 1}, {1000, 2}, {1e6, 3}, {1e9, 5}};
    for (const Case& c : cases) {
        plot->SetFrequencyRange(-2e9, 3e9, 0, false, c.units, "u");
        EXPECT_EQ(label_precision(), c.precision) << c.units;
        EXPECT_EQ(zoomer->GetFrequencyPrecision(), c.precision) << c.units;
    }
}

TEST_F(FreqPlot, KilohertzTitlePickAndTracker)
{
    // The bounds are in Hz and the axis in kHz: -4000 / 1000 = -4.
    plot->SetFrequencyRange(-4000, 4000, 0, false, 1000, "kHz");
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QString("Frequency (kHz)"));
    EXPECT_EQ(plot->GetStartFrequency(), -4.0);
    EXPECT_EQ(plot->GetStopFrequency(), 4.0);
    EXPECT_EQ(plot->axisScaleDraw(QwtPlot::xBottom)->label(1.5).text(), QString("1.50"));

    QSignalSpy spy(plot, SIGNAL(plotPointSelected(const QPointF)));
    // The slot is called directly with axis coordinates. The signal carries Hz again, 1.5 * 1000 =
    // 1500, and leaves the level alone.
    plot->OnPickerPointSelected(QPointF(1.5, -20));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toPointF(), QPointF(1500, -20));

    const QPoint at = canvas_point(1.5, -20);
    QTest::mouseDClick(plot->canvas(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(spy.count(), 2);
    // The expected value is worked back from the pixel, because canvas_point cuts to whole pixels
    // and the click need not fall on 1.5 exactly.
    EXPECT_NEAR(spy.at(1).at(0).toPointF().x(), plot->invTransform(QwtPlot::xBottom, at.x()) * 1000,
                1e-6);

    EXPECT_EQ(zoomer->trackerText(QPointF(12.5, -73.2)).text(), QString("12.50 kHz, -73.20 dB"));
    EXPECT_EQ(zoomer->trackerText(QPointF(-0.126, 3)).text().toStdString(),
              sxtest::python_print("'%.2f %s, %.2f dB' % (-0.126, 'kHz', 3)"));
}

TEST_F(FreqPlot, RangeNotIncreasingChangesNothing)
{
    // Equal bounds and reversed bounds are both refused as a whole: not even the unit in the axis
    // title changes.
    plot->SetFrequencyRange(5000, 5000, 0, false, 1000, "kHz");
    plot->SetFrequencyRange(6000, 1000, 0, false, 1000, "kHz");
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QString("Frequency (Hz)"));
    EXPECT_EQ(plot->GetStopFrequency(), 4000.0);
    // With the flag set the centre is added to both bounds: (100e6 - 1e6) / 1e6 = 99 and (100e6 +
    // 1e6) / 1e6 = 101.
    plot->SetFrequencyRange(-1e6, 1e6, 100e6, true, 1e6, "MHz");
    EXPECT_EQ(plot->GetStartFrequency(), 99.0);
    EXPECT_EQ(plot->GetStopFrequency(), 101.0);
}

TEST_F(FreqPlot, FlatSpectrumAndMaxHoldPixels)
{
    plot->SetFrequencyRange(0, 1000, 0, false, 1, "Hz");
    // The bump covers bins 100 to 155 at -20 dB over a floor of -90, so bin 120 lies inside it and
    // bin 10 outside.
    std::vector<double> flat(256, -50.0), bump(256, -90.0);
    for (int i = 100; i < 156; i++)
        bump[i] = -20.0;
    plot->SetMaxFFTVisible(true);
    plot->PlotNewData(bump.data(), 256, -90, 500, -20, 0);
    plot->PlotNewData(flat.data(), 256, -50, 500, -50, 0);
    // The maximum hold is max(-20, -50) = -20 in the bump and max(-90, -50) = -50 outside; the
    // minimum hold takes the other value of each pair.
    EXPECT_EQ(curves[2]->sample(120).y(), -20.0);
    EXPECT_EQ(curves[2]->sample(10).y(), -50.0);
    EXPECT_EQ(curves[1]->sample(120).y(), -50.0);
    EXPECT_EQ(curves[1]->sample(10).y(), -90.0);
    plot->replot();
    const QRgb blue = qRgb(0, 0, 255), dark_yellow = QColor(Qt::darkYellow).rgb();
    // The maximum hold, drawn over the spectrum, keeps the bump.
    QImage img = sxtest::grab_image(plot->canvas());
    // Bin 120 of 256 over a range of 0 to 1000 Hz lies at 468.75 Hz.
    const QPoint top = canvas_point(120 * 1000.0 / 256, -20);
    EXPECT_TRUE(sxtest::has_colour_near(img, top.x(), top.y(), dark_yellow)) << top.x();
    // The current spectrum is flat at -50, so its blue line must not show up at the height of the
    // bump.
    EXPECT_FALSE(sxtest::has_colour_near(img, top.x(), top.y(), blue, 3));

    plot->SetMaxFFTVisible(false);
    plot->replot();
    img = sxtest::grab_image(plot->canvas());
    for (double f : {100.0, 300.0, 800.0}) {
        const QPoint p = canvas_point(f, -50);
        EXPECT_TRUE(sxtest::has_colour_near(img, p.x(), p.y(), blue)) << f;
    }
    // With the hold hidden, no pixel of its colour may be left on the canvas.
    EXPECT_EQ(sxtest::count_colour(img, dark_yellow, 10), 0);
    const QPoint quiet = canvas_point(900, -100);
    EXPECT_FALSE(sxtest::has_colour_near(img, quiet.x(), quiet.y(), blue, 4));
}

TEST_F(FreqPlot, SpectrumWithinTheIntervalIsDroppedWhole)
{
    std::vector<double> a(64, -10.0), b(64, -60.0);
    plot->PlotNewData(a.data(), 64, -70, 100, -10, 0);
    EXPECT_EQ(markers[1]->yValue(), -10.0);
    // The interval has not passed, so curve, holds and markers all keep the first spectrum. Had
    // the minimum hold alone taken this one, it would read -60 below.
    plot->PlotNewData(b.data(), 64, -80, 200, -60, 1000.0);
    EXPECT_EQ(curves[0]->sample(3).y(), -10.0);
    EXPECT_EQ(curves[1]->sample(3).y(), -10.0);
    EXPECT_EQ(markers[1]->yValue(), -10.0);
    EXPECT_EQ(markers[2]->yValue(), -70.0);
    // No bins means no update, even with an interval of 0: the curve keeps its 64 points.
    plot->PlotNewData(b.data(), 0, -80, 200, -60, 0);
    EXPECT_EQ(curves[0]->dataSize(), 64u);
}

TEST_F(FreqPlot, NewLengthResetsHoldsToTheAxisBounds)
{
    // The bounds are also the reset values of the holds: the maximum restarts at -100 and the
    // minimum at 0.
    plot->set_yaxis(-100, 0);
    std::vector<double> a(32, -40.0);
    plot->PlotNewData(a.data(), 32, -90, 0, -40, 0);
    // Holds were reset to the bounds -100 and 0, then folded with -40.
    EXPECT_EQ(curves[2]->sample(0).y(), -40.0);
    EXPECT_EQ(curves[1]->sample(0).y(), -40.0);
    // Going from 32 to 16 bins discards the held -40. The level 5 lies above the axis, so the
    // maximum becomes max(-100, 5) = 5 while the minimum stays at its reset value, min(0, 5) = 0.
    std::vector<double> b(16, 5.0);
    plot->PlotNewData(b.data(), 16, -90, 0, 5, 0);
    EXPECT_EQ(curves[2]->sample(0).y(), 5.0);
    EXPECT_EQ(curves[1]->sample(0).y(), 0.0);
    plot->ClearMaxData();
    plot->ClearMinData();
    EXPECT_EQ(curves[2]->sample(3).y(), -100.0);
    EXPECT_EQ(curves[1]->sample(3).y(), 0.0);
}

TEST_F(FreqPlot, IntensityMarkersAndOtherSetters)
{
    plot->SetLowerIntensityLevel(-77);
    plot->SetUpperIntensityLevel(-11);
    EXPECT_EQ(markers[0]->yValue(), -77.0);
    EXPECT_EQ(markers[1]->yValue(), -11.0);
    plot->ShowCFMarker(true);
    EXPECT_TRUE(markers[3]->isVisible());
    plot->SetTraceColour(QColor("orange"));
    EXPECT_EQ(curves[0]->pen().color(), QColor("orange"));
    plot->SetMinFFTVisible(true);
    EXPECT_TRUE(curves[1]->isVisible());
    QSize s(300, 200);
    plot->resizeSlot(&s);
    EXPECT_EQ(plot->size(), s);
}

} // namespace
