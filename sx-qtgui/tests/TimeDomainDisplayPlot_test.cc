/*
 * Checks a two-curve time plot by its curve samples, axis scales, titles and the pixels drawn on
 * the canvas. The fixture builds and shows a fresh plot for each of its tests and collects the
 * curves and the zoomer, since the tests read those objects directly. A test feeds data or calls a
 * setter, then compares the curves, the axes, the tracker text or a grabbed image with expected
 * values. The palette test stands apart because it needs fourteen curves.
 */
#include "TimeDomainDisplayPlot.h"
#include "python_format.h"
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <QTest>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

#include <memory>
#include <vector>

namespace {

class TimePlot : public ::testing::Test {
  protected:
    void SetUp() override
    {
        parent.resize(640, 420);
        // The parent owns the plot, so no test deletes it. The plot is created before
        // parent.show(), because a child added to a window already shown stays hidden until it is
        // shown itself.
        plot = new TimeDomainDisplayPlot(2, &parent);
        parent.show();
        // The list index is used as the curve number throughout; the titles Data 0 and Data 1 in
        // the first test confirm that order.
        for (QwtPlotItem* i : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
            curves.push_back(static_cast<QwtPlotCurve*>(i));
        for (QwtPlotZoomer* z : plot->canvas()->findChildren<QwtPlotZoomer*>())
            if (auto* t = dynamic_cast<TimeDomainDisplayZoomer*>(z))
                zoomer = t;
    }

    // Curve 0 at +1, curve 1 at -1, n points.
    void plot_levels(int n)
    {
        // Both vectors end with this call, while tests read samples and pixels afterwards, so they
        // pass only if the plot holds its own copy of the data.
        std::vector<double> a(n, 1.0), b(n, -1.0);
        plot->PlotNewData({a.data(), b.data()}, n, 0);
    }

    QPoint canvas_point(double x, double y) const
    {
        // The casts drop the fraction, so the point can be almost a pixel off; callers therefore
        // look for a colour near it, not exactly at it.
        return QPoint(static_cast<int>(plot->transform(QwtPlot::xBottom, x)),
                      static_cast<int>(plot->transform(QwtPlot::yLeft, y)));
    }

    QWidget parent;
    TimeDomainDisplayPlot* plot = nullptr;
    std::vector<QwtPlotCurve*> curves;
    TimeDomainDisplayZoomer* zoomer = nullptr;
};

const QRgb blue = qRgb(0, 0, 255), red = qRgb(255, 0, 0);

TEST_F(TimePlot, ConstructedWithPaletteTitlesAndAxes)
{
    ASSERT_EQ(curves.size(), 2u);
    ASSERT_NE(zoomer, nullptr);
    EXPECT_EQ(curves[0]->title().text(), QString("Data 0"));
    EXPECT_EQ(curves[1]->title().text(), QString("Data 1"));
    EXPECT_EQ(curves[0]->pen().color(), QColor(Qt::blue));
    EXPECT_EQ(curves[1]->pen().color(), QColor(Qt::red));
    EXPECT_EQ(curves[0]->dataSize(), 1024u);
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QString("Time (sec)"));
    EXPECT_EQ(plot->axisTitle(QwtPlot::yLeft).text(), QString("Amplitude"));
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 1024.0);
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::yLeft).lowerBound(), -2.0);
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 2.0);
}

TEST_F(TimePlot, CurvePixelsSitWhereTheAxisMapsPutThem)
{
    plot_levels(500);
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 500.0);
    ASSERT_EQ(curves[0]->dataSize(), 500u);
    EXPECT_EQ(curves[0]->sample(499), QPointF(499, 1.0));
    EXPECT_EQ(curves[1]->sample(10), QPointF(10, -1.0));
    const QImage img = sxtest::grab_image(plot->canvas());
    for (double x : {50.0, 250.0, 450.0}) {
        const QPoint up = canvas_point(x, 1.0), down = canvas_point(x, -1.0);
        EXPECT_TRUE(sxtest::has_colour_near(img, up.x(), up.y(), blue)) << x;
        EXPECT_TRUE(sxtest::has_colour_near(img, down.x(), down.y(), red)) << x;
        const QPoint zero = canvas_point(x, 0.0);
        // Zero lies midway between the two levels, so either colour within 5 of it would mean that
        // something is drawn away from its level.
        EXPECT_FALSE(sxtest::has_colour_near(img, zero.x(), zero.y(), blue, 5));
        EXPECT_FALSE(sxtest::has_colour_near(img, zero.x(), zero.y(), red, 5));
    }
}

TEST_F(TimePlot, CountBelowOneChangesNothing)
{
    plot_levels(300);
    std::vector<double> z(10, 0.0);
    // If this call or the next took effect, the size would differ from 300 or the samples would
    // turn to 0.
    plot->PlotNewData({z.data(), z.data()}, 0, 0);
    plot->PlotNewData({z.data(), z.data()}, -3, 0);
    EXPECT_EQ(curves[0]->dataSize(), 300u);
    EXPECT_EQ(curves[0]->sample(0).y(), 1.0);
}

TEST_F(TimePlot, CheckingALegendEntryHidesItsCurve)
{
    plot_levels(200);
    auto* legend = qobject_cast<QwtLegend*>(plot->legend());
    ASSERT_NE(legend, nullptr);
    auto widgets = legend->legendWidgets(plot->itemToInfo(curves[0]));
    ASSERT_EQ(widgets.size(), 1);
    auto* label = qobject_cast<QwtLegendLabel*>(widgets[0]);
    ASSERT_NE(label, nullptr);

    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(curves[0]->isVisible());
    // Only the canvas is grabbed, so the legend beside it cannot add blue to the count.
    QImage img = sxtest::grab_image(plot->canvas());
    EXPECT_EQ(sxtest::count_colour(img, blue), 0);
    EXPECT_GT(sxtest::count_colour(img, red), 100);

    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(curves[0]->isVisible());
    img = sxtest::grab_image(plot->canvas());
    EXPECT_GT(sxtest::count_colour(img, blue), 100);
}

TEST_F(TimePlot, SampleRateSetsAxisTitlePrecisionAndUnit)
{
    const QString before = sxtest::python_print("'%.0f %s, %.4f V' % (2.75, '', -0.25)").c_str();
    EXPECT_EQ(zoomer->trackerText(QPointF(2.75, -0.25)).text(), before);

    plot_levels(100);
    plot->SetSampleRate(1e6, 1000, "ms");
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QString("Time (ms)"));
    // The x step is the unit factor over the rate: 1000 / 1e6 = 0.001, so 100 points end at 0.1
    // and sample 7 sits at 0.007.
    EXPECT_DOUBLE_EQ(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 0.1);
    EXPECT_DOUBLE_EQ(curves[0]->sample(7).x(), 7 * (1.0 / 1000));
    const QString after = sxtest::python_print("'%.4f %s, %.4f V' % (0.0125, 'ms', 1.5)").c_str();
    EXPECT_EQ(zoomer->trackerText(QPointF(0.0125, 1.5)).text(), after);

    // The same rate again changes nothing, not even a title set meanwhile.
    plot->setAxisTitle(QwtPlot::xBottom, "kept");
    // 2e6 / 2000 equals 1e6 / 1000, so the plot sees no new rate and even the different unit does
    // not reach the title.
    plot->SetSampleRate(2e6, 2000, "us");
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QString("kept"));
}

TEST_F(TimePlot, SettersOfAxesTitlesColours)
{
    plot->setYaxis(-5, 7);
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 7.0);
    plot->setXaxis(3, 9);
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::xBottom).lowerBound(), 3.0);
    plot->setTitle(1, "Q");
    EXPECT_EQ(curves[1]->title().text(), QString("Q"));
    plot->setColor(1, "green");
    EXPECT_EQ(curves[1]->pen().color(), QColor("green"));
    plot->setColor(5, "green"); // no such curve: ignored
    QSize s(300, 200);
    plot->resizeSlot(&s);
    EXPECT_EQ(plot->size(), QSize(290, 190));
}

TEST(TimePlotPalette, CurvesPastTwelveStartTheColoursOver)
{
    QWidget parent;
    parent.resize(300, 200);
    auto* plot = new TimeDomainDisplayPlot(14, &parent);
    auto items = plot->itemList(QwtPlotItem::Rtti_PlotCurve);
    ASSERT_EQ(items.size(), 14);
    const Qt::GlobalColor expect[] = {
        Qt::blue, Qt::red,     Qt::green,     Qt::black,    Qt::cyan,     Qt::magenta, Qt::yellow,
        Qt::gray, Qt::darkRed, Qt::darkGreen, Qt::darkBlue, Qt::darkGray, Qt::blue,    Qt::red};
    // Twelve colours repeat, so curve 12 takes colour 12 % 12 = 0, blue, and curve 13 takes red.
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(static_cast<QwtPlotCurve*>(items[i])->pen().color(), QColor(expect[i])) << i;
}

} // namespace
