#include "PlotWaterfall.h"
#include "WaterfallData.h"
#include "WaterfallDisplayPlot.h"
#include "display_plot_setup.h"
#include "python_format.h"
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <string>
#include <vector>

namespace {

class Waterfall : public ::testing::Test {
  protected:
    void SetUp() override
    {
        parent.resize(600, 400);
        plot = new WaterfallDisplayPlot(&parent);
        parent.show();
        item = static_cast<PlotWaterfall*>(plot->itemList(QwtPlotItem::Rtti_PlotSpectrogram).at(0));
    }
    const WaterfallData* data() const { return item->data(); }
    double newest(size_t col) const
    {
        const WaterfallData* d = data();
        return d->GetSpectrumDataBuffer()[(d->GetHistoryLength() - 1) * d->GetNumFFTPoints() + col];
    }

    QWidget parent;
    WaterfallDisplayPlot* plot = nullptr;
    PlotWaterfall* item = nullptr;
};

TEST(WaterfallTimeLabel, MatchesPythonDatetime)
{
    for (double s : {1798333323.25, 1700000000.999, 86400.0 * 365 + 0.5}) {
        const std::string expr =
            "__import__('datetime').datetime.fromtimestamp(int(" + std::to_string(s) +
            "), __import__('datetime').timezone.utc).strftime(' %H:%M:%S') + '.%03d' % "
            "int(__import__('math').fmod(" +
            std::to_string(s) + " * 1000, 1000))";
        EXPECT_EQ(make_time_label(s), sxtest::python_print(expr)) << s;
    }
    EXPECT_EQ(make_time_label(3600 * 5 + 61.25), " 05:01:01.250");
}

TEST(WaterfallTimeLabel, ZeroTimeIsUtcOfTheMonotonicStamp)
{
    TimeScaleData t;
    const long long mono = sigmill::qtgui::monotonic_ns();
    t.SetZeroTime(mono);
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const double utc = now.tv_sec + now.tv_nsec / 1e9;
    EXPECT_NEAR(static_cast<double>(t.GetZeroTime()) / 1e9, utc, 0.05);
}

TEST_F(Waterfall, ConstructedWithHistoryAxesAndColourBar)
{
    EXPECT_EQ(data()->GetNumFFTPoints(), 1024u);
    EXPECT_EQ(data()->GetHistoryLength(), 200u);
    EXPECT_EQ(item->title().text(), QString("Waterfall Display"));
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QString("Frequency (Hz)"));
    EXPECT_EQ(plot->axisTitle(QwtPlot::yLeft).text(), QString("Time"));
    EXPECT_EQ(plot->axisTitle(QwtPlot::yRight).text(), QString("Intensity (dB)"));
    EXPECT_TRUE(plot->axisEnabled(QwtPlot::yRight));
    EXPECT_TRUE(plot->axisWidget(QwtPlot::yRight)->isColorBarEnabled());
    EXPECT_EQ(plot->GetIntensityColorMapType(), 0);
    EXPECT_FALSE(plot->GetUserDefinedLowIntensityColor().isValid());
}

TEST_F(Waterfall, IntensityRangeEmitsLowerBeforeUpper)
{
    std::vector<std::pair<int, double>> seen;
    QObject::connect(plot, &WaterfallDisplayPlot::UpdatedLowerIntensityLevel, [&](double v) {
        seen.push_back({0, v});
    });
    QObject::connect(plot, &WaterfallDisplayPlot::UpdatedUpperIntensityLevel, [&](double v) {
        seen.push_back({1, v});
    });
    plot->SetIntensityRange(-120, -20);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<int, double>{0, -120}));
    EXPECT_EQ(seen[1], (std::pair<int, double>{1, -20}));
    EXPECT_EQ(data()->range().minValue(), -120.0);
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::yRight).upperBound(), -20.0);
}

TEST_F(Waterfall, ColourMapTypes)
{
    const QwtColorMap* first = item->colorMap();
    plot->SetIntensityColorMapType(0, QColor(), QColor());
    EXPECT_EQ(item->colorMap(), first);
    plot->SetIntensityColorMapType(2, QColor(), QColor());
    EXPECT_EQ(plot->GetIntensityColorMapType(), 2);
    EXPECT_NE(dynamic_cast<const ColorMap_BlackHot*>(item->colorMap()), nullptr);
    plot->SetIntensityColorMapType(7, QColor(), QColor());
    EXPECT_EQ(plot->GetIntensityColorMapType(), 2);
    plot->SetIntensityColorMapType(4, QColor("red"), QColor("blue"));
    EXPECT_EQ(plot->GetIntensityColorMapType(), 4);
    EXPECT_EQ(plot->GetUserDefinedLowIntensityColor(), QColor("red"));
    const QwtColorMap* user = item->colorMap();
    plot->SetIntensityColorMapType(4, QColor("green"), QColor("white"));
    EXPECT_NE(item->colorMap(), user);
    EXPECT_EQ(plot->GetUserDefinedHighIntensityColor(), QColor("white"));
    const QwtInterval r(-100, 0);
    EXPECT_EQ(item->colorMap()->rgb(r, -100), QColor("green").rgb());
}

TEST_F(Waterfall, NewLengthClearsTheHistoryAndDropsThatLine)
{
    std::vector<double> line(64, -30.0);
    plot->PlotNewData(line.data(), 64, 3600.0, sigmill::qtgui::monotonic_ns(), 0);
    EXPECT_EQ(data()->GetNumFFTPoints(), 64u);
    EXPECT_EQ(newest(5), 0.0);
    plot->PlotNewData(line.data(), 64, 0.0, sigmill::qtgui::monotonic_ns(), 0);
    EXPECT_EQ(newest(5), -30.0);
    std::vector<double> next(64, -40.0);
    plot->PlotNewData(next.data(), 64, 3600.0, sigmill::qtgui::monotonic_ns(), 0);
    EXPECT_EQ(newest(5), -30.0); // within the interval: dropped
}

TEST_F(Waterfall, LinesPaintThroughTheWhiteHotMap)
{
    plot->SetFrequencyRange(0, 1000, 0, false, 1, "Hz");
    plot->SetIntensityRange(-100, 0);
    plot->SetIntensityColorMapType(1, QColor(), QColor());
    std::vector<double> line(32, -50.0);
    for (int k = 0; k < 3; k++)
        plot->PlotNewData(line.data(), 32, 0.0, sigmill::qtgui::monotonic_ns(), 0);
    plot->replot();
    const QImage img = sxtest::grab_image(plot->canvas());
    // Newest lines at y = 0, the bottom; older rows are 0 dB (white).
    const int px = static_cast<int>(plot->transform(QwtPlot::xBottom, 500));
    const int py_new = static_cast<int>(plot->transform(QwtPlot::yLeft, 0.2));
    const QRgb grey = img.pixel(px, py_new);
    EXPECT_NEAR(qRed(grey), 127, 3);
    EXPECT_NEAR(qGreen(grey), 127, 3);
    EXPECT_NEAR(qBlue(grey), 127, 3);
    const int py_old = static_cast<int>(plot->transform(QwtPlot::yLeft, 150));
    EXPECT_EQ(img.pixel(px, py_old), qRgb(255, 255, 255));
}

TEST_F(Waterfall, KilohertzPickAndTracker)
{
    plot->SetFrequencyRange(-4000, 4000, 0, false, 1000, "kHz");
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QString("Frequency (kHz)"));
    QSignalSpy spy(plot, SIGNAL(plotPointSelected(const QPointF)));
    plot->OnPickerPointSelected(QPointF(1.5, 3));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toPointF(), QPointF(1500, 3));
    WaterfallZoomer* zoomer = nullptr;
    for (QwtPlotZoomer* z : plot->canvas()->findChildren<QwtPlotZoomer*>())
        if (auto* w = dynamic_cast<WaterfallZoomer*>(z))
            zoomer = w;
    ASSERT_NE(zoomer, nullptr);
    const QString t = zoomer->trackerText(QPointF(1.234, 0)).text();
    EXPECT_TRUE(t.startsWith("1.23 kHz,  ")) << t.toStdString();
}

} // namespace
