#include "PlotWaterfall.h"
#include "WaterfallData.h"
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace {

// Reference model: a queue of lines, oldest first, one zero line per dropped
// frame before each new line, cut to the history length.
struct history_model {
    size_t H, N;
    std::deque<std::vector<double>> rows;
    history_model(size_t h, size_t n) : H(h), N(n), rows(h, std::vector<double>(n, 0.0)) {}
    void add(const std::vector<double>& line, int dropped)
    {
        for (int i = 0; i < dropped; i++)
            rows.emplace_back(N, 0.0);
        rows.push_back(line);
        while (rows.size() > H)
            rows.pop_front();
    }
};

std::vector<double> line_of(size_t n, double base)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = base + static_cast<double>(i);
    return v;
}

void expect_rows(const WaterfallData& d, const history_model& m)
{
    const double* buf = d.GetSpectrumDataBuffer();
    for (size_t r = 0; r < m.H; r++)
        for (size_t c = 0; c < m.N; c++)
            ASSERT_EQ(buf[r * m.N + c], m.rows[r][c]) << "row " << r << " col " << c;
}

TEST(WaterfallData, ConstructedEmptyWithBoundsAndRange)
{
    WaterfallData d(-500, 1500, 16, 10);
    EXPECT_EQ(d.GetNumFFTPoints(), 16u);
    EXPECT_EQ(d.interval(Qt::XAxis).minValue(), -500.0);
    EXPECT_EQ(d.interval(Qt::XAxis).width(), 2000.0);
    EXPECT_EQ(d.interval(Qt::YAxis).width(), 10.0);
    EXPECT_EQ(d.range().minValue(), -200.0);
    EXPECT_EQ(d.range().maxValue(), 0.0);
    EXPECT_EQ(d.GetNumLinesToUpdate(), -1);
    for (int i = 0; i < 160; i++)
        EXPECT_EQ(d.GetSpectrumDataBuffer()[i], 0.0);
}

TEST(WaterfallData, AddedLinesAndDroppedFramesMatchTheModel)
{
    const size_t H = 12, N = 5;
    WaterfallData d(0, 100, N, H);
    history_model m(H, N);
    const int drops[] = {0, 0, 3, 0, 1, 11, 0, 20, 2, 0, 0, 10, 12};
    for (size_t k = 0; k < sizeof(drops) / sizeof(drops[0]); k++) {
        const auto line = line_of(N, 100.0 * (k + 1));
        d.addFFTData(line.data(), N, drops[k]);
        m.add(line, drops[k]);
        expect_rows(d, m);
    }
    // A line of another length is ignored.
    const auto wrong = line_of(N + 1, -1);
    d.addFFTData(wrong.data(), N + 1, 0);
    expect_rows(d, m);
}

TEST(WaterfallData, ValueReadsRowsAndNearestColumns)
{
    const size_t H = 4, N = 5;
    WaterfallData d(0, 400, N, H); // points at x = 0, 100, ..., 400 along (N - 1) steps
    for (int k = 0; k < 4; k++) {
        const auto line = line_of(N, 10.0 * (k + 1)); // the newest line starts at 40
        d.addFFTData(line.data(), N, 0);
    }
    EXPECT_EQ(d.value(0, 0), 40.0);   // newest
    EXPECT_EQ(d.value(0, 4), 10.0);   // oldest, at the height
    EXPECT_EQ(d.value(0, 1.5), 20.0); // row (1 - 1.5 / 4) * 3 = 1.875: row 1, the second oldest
    EXPECT_EQ(d.value(149, 0), 41.0); // nearer point 1
    EXPECT_EQ(d.value(150, 0), 42.0); // exactly half way: the upper one
    EXPECT_EQ(d.value(400, 0), 44.0);
    // Outside the data (pan, zoom out): 0, never another row's value.
    EXPECT_EQ(d.value(-80, 0), 0.0);
    EXPECT_EQ(d.value(460, 0), 0.0);
    EXPECT_EQ(d.value(0, -3), 0.0);
    EXPECT_EQ(d.value(0, 9), 0.0);
}

TEST(WaterfallData, ResizeAndCopy)
{
    WaterfallData d(0, 100, 4, 3);
    const auto line = line_of(4, 7);
    d.addFFTData(line.data(), 4, 0);
    d.IncrementNumLinesToUpdate();
    d.setRange(QwtInterval(-90, -10));

    std::unique_ptr<WaterfallData> c(d.copy());
    EXPECT_EQ(c->GetNumFFTPoints(), 4u);
    EXPECT_EQ(c->GetSpectrumDataBuffer()[2 * 4 + 3], 10.0);
    EXPECT_EQ(c->GetNumLinesToUpdate(), 0);
    EXPECT_EQ(c->range().minValue(), -90.0);

    const double* before = d.GetSpectrumDataBuffer();
    d.ResizeData(0, 100, 4);
    EXPECT_EQ(d.GetSpectrumDataBuffer(), before); // cleared in place
    EXPECT_EQ(d.GetSpectrumDataBuffer()[2 * 4 + 3], 0.0);
    EXPECT_EQ(d.GetNumLinesToUpdate(), -1);

    d.ResizeData(-50, 50, 8);
    EXPECT_EQ(d.GetNumFFTPoints(), 8u);
    EXPECT_EQ(d.interval(Qt::XAxis).minValue(), -50.0);
    const auto eight = line_of(8, 1);
    d.addFFTData(eight.data(), 8, 0);
    EXPECT_EQ(d.value(50, 0), 8.0);

    c->Copy(&d);
    EXPECT_EQ(c->GetNumFFTPoints(), 8u);
    EXPECT_EQ(c->value(50, 0), 8.0);
}

// Linear interpolation between the map's two stops, the oracle of the image.
QRgb lerp(QColor a, QColor b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](int x, int y) { return static_cast<int>(x + t * (y - x)); };
    return qRgb(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

TEST(PlotWaterfall, RenderedPixelsFollowTheColourMap)
{
    const size_t H = 10, N = 8;
    WaterfallData data(0, 700, N, H);
    data.setRange(QwtInterval(-100, 0));
    for (size_t k = 0; k < H; k++) {
        std::vector<double> line(N);
        for (size_t c = 0; c < N; c++)
            line[c] = -100.0 + 100.0 * static_cast<double>((k * N + c) % 11) / 10.0;
        data.addFFTData(line.data(), N, 0);
    }
    QwtPlot plot;
    plot.resize(500, 400);
    plot.setAxisScale(QwtPlot::xBottom, 0, 700);
    plot.setAxisScale(QwtPlot::yLeft, 0, 10);
    auto* item = new PlotWaterfall(&data, "waterfall");
    item->setColorMap(new QwtLinearColorMap(QColor(Qt::darkBlue), QColor(Qt::yellow)));
    item->attach(&plot);
    EXPECT_EQ(item->rtti(), QwtPlotItem::Rtti_PlotSpectrogram);
    EXPECT_EQ(item->boundingRect(), QRectF(0, 0, 700, 10));
    plot.replot();
    plot.show();
    const QImage img = sxtest::grab_image(plot.canvas());
    int checked = 0;
    for (int py = 20; py < img.height() - 20; py += 17)
        for (int px = 20; px < img.width() - 20; px += 23) {
            const double x = plot.invTransform(QwtPlot::xBottom, px);
            const double y = plot.invTransform(QwtPlot::yLeft, py);
            // Only well inside a cell: the pixel grid may round at the edges.
            const double col = 0.5 + x / 700 * 7, row = (1 - y / 10) * 9;
            const double fc = col - std::floor(col), fr = row - std::floor(row);
            if (fc < 0.15 || fc > 0.85 || fr < 0.15 || fr > 0.85)
                continue;
            const QRgb want =
                lerp(QColor(Qt::darkBlue), QColor(Qt::yellow), (data.value(x, y) + 100) / 100);
            const QRgb got = img.pixel(px, py);
            EXPECT_LE(std::abs(qRed(got) - qRed(want)), 3) << px << "," << py;
            EXPECT_LE(std::abs(qGreen(got) - qGreen(want)), 3) << px << "," << py;
            EXPECT_LE(std::abs(qBlue(got) - qBlue(want)), 3) << px << "," << py;
            checked++;
        }
    EXPECT_GT(checked, 20);
    item->detach();
    delete item;
}

} // namespace
