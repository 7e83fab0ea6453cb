/*
 * Drives a TimeDisplayForm through its setters, posted events, a mouse double-click and closing,
 * and reads the results from the Qwt plot inside it. The fixture shows a form with two curves and
 * looks up its plot and repaint timer by type. Data travels as a TimeUpdateEvent through Qt's
 * queue, so a test must run the queue, or close the form, before it looks at the curves.
 */
#include "TimeDisplayForm.h"
#include "TimeDomainDisplayPlot.h"
#include "display_update_events.h"
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

#include <vector>

namespace {

class TimeForm : public ::testing::Test {
  protected:
    void SetUp() override
    {
        form = new TimeDisplayForm(2, nullptr);
        form->resize(600, 400);
        form->show();
        // The plot and timer are descendants of the form and are deleted with it, so TearDown
        // deletes only the form.
        plot = form->findChild<TimeDomainDisplayPlot*>();
        timer = form->findChild<QTimer*>();
    }
    void TearDown() override { delete form; }

    double x_upper()
    {
        // Qwt recomputes its scale divisions on a replot, so reading the axis without one could
        // return the old bounds.
        plot->replot();
        return plot->axisScaleDiv(QwtPlot::xBottom).upperBound();
    }

    TimeDisplayForm* form = nullptr;
    TimeDomainDisplayPlot* plot = nullptr;
    QTimer* timer = nullptr;
};

TEST_F(TimeForm, FrequencyRangeChoosesTheTimeUnit)
{
    ASSERT_NE(plot, nullptr);
    struct Case {
        double start, stop;
        const char* title;
        // The span from start to stop acts as the sample rate. For -500e3 to 500e3 that is 1e6 per
        // second, or 1e3 per ms, so 1024 points end at 1.024 ms.
        double upper; // 1024 points at (stop - start) / units per second
    } cases[] = {
        {-500e3, 500e3, "Time (ms)", 1024 / (1e6 / 1e3)},
        {-50, 50, "Time (sec)", 1024 / 100.0},
        {0, 2e9, "Time (ns)", 1024 / (2e9 / 1e9)},
        {-0.25, 0.25, "Time (sec)", 1024 / 0.5},
        // 10^12 Hz and more: the table's last unit, ns, with the units it names.
        {0, 3e12, "Time (ns)", 1024 / (3e12 / 1e9)},
        {0, 5e15, "Time (ns)", 1024 / (5e15 / 1e9)},
    };
    for (const Case& c : cases) {
        form->setFrequencyRange(0, c.start, c.stop);
        EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QString(c.title)) << c.stop;
        EXPECT_DOUBLE_EQ(x_upper(), c.upper) << c.stop;
    }
}

TEST_F(TimeForm, ZeroRangeDoesNothing)
{
    const double before = x_upper();
    // A span of 0 would mean dividing by zero for the axis end, so title and scale must stay as
    // they were, even with a nonzero centre frequency.
    form->setFrequencyRange(100, 0, 0);
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QString("Time (sec)"));
    EXPECT_EQ(x_upper(), before);
}

TEST_F(TimeForm, UpdateTimeSetsTheRepaintPeriod)
{
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    form->setUpdateTime(0.25);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 250);
    // Seconds become whole milliseconds by truncation: 0.0017 s is 1.7 ms and gives 1, not 2.
    form->setUpdateTime(0.0017);
    EXPECT_EQ(timer->interval(), 1);
}

TEST_F(TimeForm, UpdateEventsReachThePlotOthersAreIgnored)
{
    std::vector<double> a = {1, 2, 3}, b = {-1, -2, -3};
    // One pointer per curve, then the number of points in each. The queue takes ownership of the
    // event, so it must come from new and must not be deleted here.
    QCoreApplication::postEvent(form, new TimeUpdateEvent({a.data(), b.data()}, 3));
    sxtest::deliver_events();
    auto items = plot->itemList(QwtPlotItem::Rtti_PlotCurve);
    auto* c0 = static_cast<QwtPlotCurve*>(items[0]);
    auto* c1 = static_cast<QwtPlotCurve*>(items[1]);
    ASSERT_EQ(c0->dataSize(), 3u);
    EXPECT_EQ(c0->sample(2).y(), 3.0);
    EXPECT_EQ(c1->sample(1).y(), -2.0);

    // These are bare QEvents without a payload, so the form must not treat them as updates; the
    // curve keeps its three points.
    for (int type : {10008, 10009, 10010, 1003, 10006})
        QCoreApplication::postEvent(form, new QEvent(static_cast<QEvent::Type>(type)));
    sxtest::deliver_events();
    EXPECT_EQ(c0->dataSize(), 3u);
    EXPECT_EQ(c0->sample(2).y(), 3.0);
}

TEST_F(TimeForm, SettersReachThePlotAndPicksCarryType3)
{
    form->setTimeDomainAxis(-7, 7);
    // Read without a replot, so the setter itself must leave the axis up to date.
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 7.0);
    form->setTitle(0, "I");
    form->setColor(0, "magenta");
    auto* c0 = static_cast<QwtPlotCurve*>(plot->itemList(QwtPlotItem::Rtti_PlotCurve)[0]);
    EXPECT_EQ(c0->title().text(), QString("I"));
    EXPECT_EQ(c0->pen().color(), QColor("magenta"));

    QSignalSpy spy(form, SIGNAL(plotPointSelected(const QPointF, int)));
    QTest::mouseDClick(plot->canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    ASSERT_EQ(spy.count(), 1);
    // The second signal argument is the type, 3 for this form; the first is the picked point in
    // plot coordinates, so its x must match canvas pixel 40 mapped back through the bottom axis.
    EXPECT_EQ(spy.at(0).at(1).toInt(), 3);
    EXPECT_NEAR(spy.at(0).at(0).toPointF().x(), plot->invTransform(QwtPlot::xBottom, 40), 1e-9);
}

TEST_F(TimeForm, ClosingDeliversPendingUpdatesFirst)
{
    std::vector<double> a = {5, 6}, b = {7, 8};
    QCoreApplication::postEvent(form, new TimeUpdateEvent({a.data(), b.data()}, 2));
    // The queue is not run by the test, so the two points can only reach the curve if closing
    // delivers the waiting event.
    form->close();
    auto* c0 = static_cast<QwtPlotCurve*>(plot->itemList(QwtPlotItem::Rtti_PlotCurve)[0]);
    ASSERT_EQ(c0->dataSize(), 2u);
    EXPECT_EQ(c0->sample(1).y(), 6.0);
}

} // namespace
