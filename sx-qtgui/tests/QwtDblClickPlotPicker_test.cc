/*
 * Feeds synthetic mouse and key events to the canvas of a QwtPlot and counts, with a signal spy,
 * the points that a QwtDblClickPlotPicker on that canvas selects. A plain left double click gives
 * one point in axis coordinates; the other input tried gives none.
 */
#include "QwtDblClickPlotPicker.h"
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <qwt_plot.h>

namespace {

class Picker : public ::testing::Test {
  protected:
    void SetUp() override
    {
        plot.resize(400, 300);
        plot.setAxisScale(QwtPlot::xBottom, -10, 10);
        plot.setAxisScale(QwtPlot::yLeft, 0, 5);
        // Applies the new scales now, so that pixel and axis coordinates convert by them.
        plot.replot();
        plot.show();
        // The canvas owns the picker. The spy is declared after the plot and so is destroyed
        // before it.
        picker = new QwtDblClickPlotPicker(plot.canvas());
        spy = std::make_unique<QSignalSpy>(picker, SIGNAL(selected(const QPointF&)));
    }

    QwtPlot plot;
    QwtDblClickPlotPicker* picker = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(Picker, DoubleClickEmitsOnePointInPlotCoordinates)
{
    const QPoint pos(120, 80);
    QTest::mouseDClick(plot.canvas(), Qt::LeftButton, Qt::NoModifier, pos);
    ASSERT_EQ(spy->count(), 1);
    const QPointF p = spy->at(0).at(0).toPointF();
    EXPECT_NEAR(p.x(), plot.invTransform(QwtPlot::xBottom, pos.x()), 1e-9);
    EXPECT_NEAR(p.y(), plot.invTransform(QwtPlot::yLeft, pos.y()), 1e-9);

    // A second double click must select again, so the picker is ready anew after a selection.
    QTest::mouseDClick(plot.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(spy->count(), 2);
}

TEST_F(Picker, ClicksDragsKeysAndOtherButtonsSelectNothing)
{
    QWidget* c = plot.canvas();
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseMove(c, QPoint(150, 120));
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, QPoint(150, 120));
    QTest::keyClick(c, Qt::Key_Return);
    QTest::keyClick(c, Qt::Key_Space);
    QTest::mouseDClick(c, Qt::RightButton, Qt::NoModifier, QPoint(60, 60));
    QTest::mouseDClick(c, Qt::MiddleButton, Qt::NoModifier, QPoint(60, 60));
    // The modifiers have to match too: the same double click with Ctrl held selects nothing.
    QTest::mouseDClick(c, Qt::LeftButton, Qt::ControlModifier, QPoint(60, 60));
    EXPECT_EQ(spy->count(), 0);
}

TEST_F(Picker, MachineIsTheDoubleClickOne)
{
    // stateMachine makes a new machine that the caller has to free.
    std::unique_ptr<QwtPickerMachine> m(picker->stateMachine(0));
    ASSERT_NE(dynamic_cast<QwtPickerDblClickPointMachine*>(m.get()), nullptr);
    EXPECT_EQ(m->selectionType(), QwtPickerMachine::PointSelection);
}

} // namespace
