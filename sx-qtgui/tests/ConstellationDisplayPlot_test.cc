/*
 * Checks a ConstellationDisplayPlot through its Qwt curve, its rendered canvas and its zoomer. The
 * fixture builds a plot in a shown parent for each test and looks up the curve and the zoomer
 * among the plot's children. Tests feed points with PlotNewData, whose last argument is the
 * interval that must have passed since the last accepted update, then read the samples back or
 * search a grabbed image for blue dots.
 */
#include "ConstellationDisplayPlot.h"
#include "python_format.h"
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

#include <vector>

namespace {

class Constellation : public ::testing::Test {
  protected:
    void SetUp() override
    {
        parent.resize(500, 500);
        // The parent owns the plot and deletes it when the fixture goes, so no test frees it.
        plot = new ConstellationDisplayPlot(&parent);
        parent.show();
        curve = static_cast<QwtPlotCurve*>(plot->itemList(QwtPlotItem::Rtti_PlotCurve).at(0));
        for (QwtPlotZoomer* z : plot->canvas()->findChildren<QwtPlotZoomer*>())
            if (auto* c = dynamic_cast<ConstellationDisplayZoomer*>(z))
                zoomer = c;
    }

    QPoint canvas_point(double x, double y) const
    {
        // The casts cut to whole pixels, so image checks look near the point and not at one exact
        // pixel.
        return QPoint(static_cast<int>(plot->transform(QwtPlot::xBottom, x)),
                      static_cast<int>(plot->transform(QwtPlot::yLeft, y)));
    }

    QWidget parent;
    ConstellationDisplayPlot* plot = nullptr;
    QwtPlotCurve* curve = nullptr;
    ConstellationDisplayZoomer* zoomer = nullptr;
};

const QRgb blue = qRgb(0, 0, 255);

TEST_F(Constellation, DotsSitAtTheirIQPoints)
{
    EXPECT_EQ(curve->title().text(), QString("Constellation Points"));
    EXPECT_EQ(curve->style(), QwtPlotCurve::Dots);
    EXPECT_EQ(curve->pen().width(), 5);
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QString("In-phase"));
    EXPECT_EQ(plot->axisTitle(QwtPlot::yLeft).text(), QString("Quadrature"));

    const std::vector<double> i = {1.0, -1.0, 0.5, -1.5};
    const std::vector<double> q = {1.0, 0.5, -1.5, -1.0};
    plot->PlotNewData(i.data(), q.data(), 4, 0);
    ASSERT_EQ(curve->dataSize(), 4u);
    const QImage img = sxtest::grab_image(plot->canvas());
    for (size_t k = 0; k < i.size(); k++) {
        const QPoint p = canvas_point(i[k], q[k]);
        EXPECT_TRUE(sxtest::has_colour_near(img, p.x(), p.y(), blue, 1)) << k;
    }
    // Nothing but the four dots of pen width 5.
    EXPECT_LE(sxtest::count_colour(img, blue), 4 * 7 * 7);
    // The origin is not among the four points, so blue near it would be a misplaced dot.
    const QPoint centre = canvas_point(0, 0);
    EXPECT_FALSE(sxtest::has_colour_near(img, centre.x(), centre.y(), blue, 10));
}

TEST_F(Constellation, UpdateWithinTheIntervalIsDropped)
{
    const double a[2] = {1, 1}, b[2] = {-1, -1};
    plot->PlotNewData(a, a, 2, 0);
    // The interval of 1000 has not passed since the call above, so sample 0 stays at (1, 1).
    plot->PlotNewData(b, b, 2, 1000.0);
    EXPECT_EQ(curve->sample(0), QPointF(1, 1));
    // An interval of 0 lets an update through, yet one with no points still leaves the old curve
    // in place.
    plot->PlotNewData(b, b, 0, 0);
    EXPECT_EQ(curve->sample(0), QPointF(1, 1));
    plot->PlotNewData(b, b, 1, 0);
    EXPECT_EQ(curve->dataSize(), 1u);
    EXPECT_EQ(curve->sample(0), QPointF(-1, -1));
}

TEST_F(Constellation, PenSizeBounds)
{
    // Sizes 1 to 29 are taken; -2, 0 and 30 leave the pen as it was.
    struct Case {
        int size;
        int width;
    } cases[] = {{0, 5}, {30, 5}, {-2, 5}, {1, 1}, {29, 29}, {12, 12}};
    for (const Case& c : cases) {
        // Back to 5 first, so that a refused size shows as 5 and not as the width of the case
        // before.
        plot->set_pen_size(5);
        plot->set_pen_size(c.size);
        EXPECT_EQ(curve->pen().width(), c.width) << c.size;
    }
}

TEST_F(Constellation, TrackerTextAndAxes)
{
    ASSERT_NE(zoomer, nullptr);
    for (auto pt : {QPointF(0.5, -0.25), QPointF(-1.23456, 7.0)}) {
        // std::to_string writes six decimals, enough to carry -1.23456 in full, so both sides
        // round the same value to -1.2346.
        const std::string expr =
            "'(%.4f, %.4f)' % (" + std::to_string(pt.x()) + ", " + std::to_string(pt.y()) + ")";
        EXPECT_EQ(zoomer->trackerText(pt).text().toStdString(), sxtest::python_print(expr));
    }
    EXPECT_EQ(zoomer->trackerText(QPointF(0.5, -0.25)).text(), QString("(0.5000, -0.2500)"));
    plot->set_axis(-3, 3, -4, 4);
    plot->replot();
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 3.0);
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::yLeft).lowerBound(), -4.0);
}

} // namespace
