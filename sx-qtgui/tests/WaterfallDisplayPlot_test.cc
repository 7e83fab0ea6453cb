/*
 * Exercises a waterfall plot widget on three levels: its settings, signals and axis texts, the
 * rows of its history buffer, and the pixels it draws. The fixture reaches the buffer through the
 * plot's spectrogram item, while the tone tests fill a whole history through a window struct of
 * their own. Pixel checks set the ranges and colour map, feed lines, replot and then grab the
 * canvas. Their positions come from the plot's own axis transforms, so the widget has to be shown
 * and laid out before they are asked for.
 */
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

#include <algorithm>
#include <cmath>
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
        // The item list is filtered to spectrograms, which is what the static cast rests on; at(0)
        // needs the plot to have attached one in its constructor.
        item = static_cast<PlotWaterfall*>(plot->itemList(QwtPlotItem::Rtti_PlotSpectrogram).at(0));
    }
    const WaterfallData* data() const { return item->data(); }
    // Reads the last row of the row-major buffer, where the newest line is kept. With 200 lines of
    // 64 points, column 5 is element 199 * 64 + 5 = 12741.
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
        // python_print puts the expression inside a double-quoted shell argument, so it may hold
        // single quotes only. The milliseconds are cut from fmod(s * 1000, 1000), not rounded.
        const std::string expr =
            "__import__('datetime').datetime.fromtimestamp(int(" + std::to_string(s) +
            "), __import__('datetime').timezone.utc).strftime(' %H:%M:%S') + '.%03d' % "
            "int(__import__('math').fmod(" +
            std::to_string(s) + " * 1000, 1000))";
        EXPECT_EQ(make_time_label(s), sxtest::python_print(expr)) << s;
    }
    // 18061.25 s is 5 h, 1 min and 1.25 s; the leading space is part of the label.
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
    // The zero time is in nanoseconds. The 50 ms allowance covers the time between the two clock
    // readings.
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
    // Both slots append to one vector, tagged 0 for lower and 1 for upper, so the order across the
    // two signals can be checked.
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
    // Choosing the type already in force keeps the same map object.
    plot->SetIntensityColorMapType(0, QColor(), QColor());
    EXPECT_EQ(item->colorMap(), first);
    plot->SetIntensityColorMapType(2, QColor(), QColor());
    EXPECT_EQ(plot->GetIntensityColorMapType(), 2);
    EXPECT_NE(dynamic_cast<const ColorMap_BlackHot*>(item->colorMap()), nullptr);
    // 7 is not an accepted type, so the map chosen before it stays in force.
    plot->SetIntensityColorMapType(7, QColor(), QColor());
    EXPECT_EQ(plot->GetIntensityColorMapType(), 2);
    plot->SetIntensityColorMapType(4, QColor("red"), QColor("blue"));
    EXPECT_EQ(plot->GetIntensityColorMapType(), 4);
    EXPECT_EQ(plot->GetUserDefinedLowIntensityColor(), QColor("red"));
    const QwtColorMap* user = item->colorMap();
    // Type 4 again, but with other colours: here an unchanged type must still give a new map, or
    // the new colours would not show.
    plot->SetIntensityColorMapType(4, QColor("green"), QColor("white"));
    EXPECT_NE(item->colorMap(), user);
    EXPECT_EQ(plot->GetUserDefinedHighIntensityColor(), QColor("white"));
    const QwtInterval r(-100, 0);
    EXPECT_EQ(item->colorMap()->rgb(r, -100), QColor("green").rgb());
}

TEST_F(Waterfall, NewLengthClearsTheHistoryAndDropsThatLine)
{
    std::vector<double> line(64, -30.0);
    // 64 points differ from the initial 1024, so this call resizes and zeroes the buffer and its
    // own line is not stored: the newest value reads 0, not -30.
    plot->PlotNewData(line.data(), 64, 3600.0, sigmill::qtgui::monotonic_ns(), 0);
    EXPECT_EQ(data()->GetNumFFTPoints(), 64u);
    EXPECT_EQ(newest(5), 0.0);
    // An interval of 0 lets the line in however soon it follows the last one.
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
    // The first of the three lines changes the length to 32 and is dropped, which leaves two rows
    // at -50 dB.
    for (int k = 0; k < 3; k++)
        plot->PlotNewData(line.data(), 32, 0.0, sigmill::qtgui::monotonic_ns(), 0);
    plot->replot();
    const QImage img = sxtest::grab_image(plot->canvas());
    // Newest lines at y = 0, the bottom; older rows are 0 dB (white).
    const int px = static_cast<int>(plot->transform(QwtPlot::xBottom, 500));
    // By the mapping used for the bright lines below, y = 0.2 lies at 199 * (1 - 0.2 / 200) =
    // 198.8, in row 198. That is the second newest row, so both stored lines are needed.
    const int py_new = static_cast<int>(plot->transform(QwtPlot::yLeft, 0.2));
    const QRgb grey = img.pixel(px, py_new);
    // -50 dB is half way up [-100, 0], and half of 255 is 127.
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
    // The pick is in axis units and the signal carries Hz: 1.5 kHz becomes 1500, while y passes
    // unchanged.
    plot->OnPickerPointSelected(QPointF(1.5, 3));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toPointF(), QPointF(1500, 3));
    WaterfallZoomer* zoomer = nullptr;
    // The canvas may hold other zoomers, so the right one is found by its dynamic type.
    for (QwtPlotZoomer* z : plot->canvas()->findChildren<QwtPlotZoomer*>())
        if (auto* w = dynamic_cast<WaterfallZoomer*>(z))
            zoomer = w;
    ASSERT_NE(zoomer, nullptr);
    const QString t = zoomer->trackerText(QPointF(1.234, 0)).text();
    EXPECT_TRUE(t.startsWith("1.23 kHz,  ")) << t.toStdString();
}

// A waterfall of 1024 points at -80 dB with one-bin tones at 0 dB, on the
// white-hot map over [-100, 0], in a window of the given size; the history
// is full, so every pixel row of the raster shows lines.
struct tone_window {
    QWidget parent;
    WaterfallDisplayPlot* plot;
    static constexpr int points = 1024;
    static constexpr double lo = -256000, hi = 256000;

    tone_window(int width, int height, const std::vector<int>& bins,
                const std::vector<int>& bright_lines = {})
    {
        parent.resize(width, height);
        plot = new WaterfallDisplayPlot(&parent);
        parent.show();
        plot->SetFrequencyRange(lo, hi, 0, false, 1, "Hz");
        plot->SetIntensityRange(-100, 0);
        plot->SetIntensityColorMapType(1, QColor(), QColor());
        std::vector<double> line(points, -80.0);
        for (int k : bins)
            line[k] = 0.0;
        // Whether this line is stored or not, the 200 lines that follow fill the history, so
        // buffer row r holds the line of loop step r.
        plot->PlotNewData(line.data(), points, 0.0, sigmill::qtgui::monotonic_ns(), 0);
        const std::vector<double> bright(points, 0.0);
        for (int r = 0; r < 200; r++) {
            const bool lit =
                std::find(bright_lines.begin(), bright_lines.end(), r) != bright_lines.end();
            plot->PlotNewData(lit ? bright.data() : line.data(), points, 0.0,
                              sigmill::qtgui::monotonic_ns(), 0);
        }
        plot->replot();
        sxtest::deliver_events();
    }
    // Both ends of the range are bins, hence points - 1: the spacing is 512000 / 1023 = 500.5 Hz,
    // which puts bin 5 at about -253498 Hz.
    static double frequency(int bin) { return lo + (hi - lo) * bin / (points - 1); }
    int column(double f) const
    {
        return static_cast<int>(std::lround(plot->transform(QwtPlot::xBottom, f)));
    }
    int row(double y) const
    {
        return static_cast<int>(std::lround(plot->transform(QwtPlot::yLeft, y)));
    }
};

// What 0 dB, the top of the intensity range, looks like on the white-hot map.
const QRgb white = qRgb(255, 255, 255);

// A pixel column that spans several FFT points shows the largest of them, so
// a one-bin tone shows in every pixel row whatever the window's width; the
// noise between the tones stays dark.
TEST(WaterfallTones, OneBinTonesShowInEveryRowAtEveryWidth)
{
    std::vector<int> bins;
    // Gives 17 bins from 5 to 981. The gap probe at k + 30 reaches 1011 at most, still inside the
    // line.
    for (int k = 5; k < tone_window::points; k += 61)
        bins.push_back(k);
    // The widths run from at least 1024 / 420 = 2.4 points per pixel column to windows wider than
    // the line has points.
    for (int width : {420, 600, 900, 1131, 1400, 1900}) {
        SCOPED_TRACE(width);
        tone_window w(width, 420, bins);
        const QImage img = sxtest::grab_image(w.plot->canvas());
        // y = 200 is the top of the raster. Two pixel rows at either end are left out, as rounding
        // could put them on its edge.
        const int top = w.row(200) + 2, bottom = w.row(0) - 2;
        ASSERT_GT(bottom - top, 100);
        for (int k : bins) {
            const int px = w.column(tone_window::frequency(k));
            int missing = 0;
            // A radius of 1 allows for the tone landing one column beside the rounded position.
            for (int py = top; py <= bottom; py++)
                if (!sxtest::has_colour_near(img, px, py, white, 1, 40))
                    missing++;
            EXPECT_EQ(missing, 0) << "bin " << k << " at pixel " << px;
            // Half way to the next tone: the -80 dB floor.
            const int gap = w.column(tone_window::frequency(k + 30));
            // -80 dB is a fifth of the way up the range, a grey of about 51.
            EXPECT_LT(qRed(img.pixel(gap, (top + bottom) / 2)), 100) << "bin " << k + 30;
        }
    }
}

// Where lines outnumber pixel rows, a pixel row shows the largest of its
// lines: a single bright line among 200 shows in a raster of fewer rows.
TEST(WaterfallTones, SingleBrightLinesShowWhenLinesOutnumberPixelRows)
{
    const std::vector<int> lit = {13, 40, 77, 101, 138, 170, 194};
    for (int height : {150, 210}) {
        SCOPED_TRACE(height);
        tone_window w(700, height, {}, lit);
        const QImage img = sxtest::grab_image(w.plot->canvas());
        // Without fewer pixel rows than lines, no row would have to merge several and the test
        // would prove nothing.
        ASSERT_LT(w.row(0) - w.row(200), 200);
        const int px = w.column(0.0);
        for (int r : lit) {
            // Row r is picked on line positions whose row index is within
            // [r, r + 1): its middle sits at 200 (1 - (r + 0.5) / 199).
            const int py = w.row(200.0 * (1 - (r + 0.5) / 199.0));
            EXPECT_TRUE(sxtest::has_colour_near(img, px, py, white, 1, 40)) << "line " << r;
        }
        // A stretch of plain lines stays dark.
        EXPECT_LT(qRed(img.pixel(px, w.row(200.0 * (1 - 120.5 / 199.0)))), 100);
    }
}

} // namespace
