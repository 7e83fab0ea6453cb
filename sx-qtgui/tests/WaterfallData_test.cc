#include "PlotWaterfall.h"
#include "WaterfallData.h"
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <random>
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

// The item's rendering, called directly with scale maps of the test's own.
class rendered_waterfall : public PlotWaterfall {
  public:
    using PlotWaterfall::PlotWaterfall;
    using PlotWaterfall::renderImage;
};

struct render_case {
    size_t points, lines;
    int width, height;
    double xlo, xhi, ylo, yhi; // the visible area, in data coordinates
};

// Data of N points from 0 to 1000 over H lines, random levels in [-100, 0].
std::unique_ptr<WaterfallData> random_history(size_t N, size_t H, unsigned seed)
{
    auto d = std::make_unique<WaterfallData>(0, 1000, N, static_cast<unsigned int>(H));
    d->setRange(QwtInterval(-100, 0));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> level(-100, 0);
    std::vector<double> line(N);
    for (size_t r = 0; r < H; r++) {
        for (double& v : line)
            v = level(rng);
        d->addFFTData(line.data(), N, 0);
    }
    return d;
}

// The maps of a plot canvas: frequency left to right, line position 0 (the
// newest) at the bottom.
void set_maps(const render_case& c, QwtScaleMap& xMap, QwtScaleMap& yMap)
{
    xMap.setPaintInterval(0, c.width);
    xMap.setScaleInterval(c.xlo, c.xhi);
    yMap.setPaintInterval(c.height, 0);
    yMap.setScaleInterval(c.ylo, c.yhi);
}

QImage render(const rendered_waterfall& item, const render_case& c)
{
    QwtScaleMap xMap, yMap;
    set_maps(c, xMap, yMap);
    const QRectF area(c.xlo, c.ylo, c.xhi - c.xlo, c.yhi - c.ylo);
    return item.renderImage(xMap, yMap, area, QSize(c.width, c.height));
}

// Where lines and points are no more than the pixels, each pixel shows the
// value at its own position, the nearest point, as it always did; outside
// the data (zoomed out) it shows 0.
TEST(PlotWaterfall, FewerPointsThanPixelsShowTheNearestPoint)
{
    const render_case cases[] = {
        {64, 40, 300, 120, 0, 1000, 0, 40},      {256, 200, 900, 400, 0, 1000, 0, 200},
        {1024, 200, 1024, 200, 0, 1000, 0, 200}, {100, 50, 640, 300, -300, 1200, -10, 60},
        {16, 8, 17, 9, 0, 1000, 0, 8},
    };
    unsigned seed = 1;
    for (const render_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.points << " points on " << c.width << " x " << c.height);
        auto data = random_history(c.points, c.lines, seed++);
        rendered_waterfall item(data.get());
        item.setColorMap(new QwtLinearColorMap(Qt::black, Qt::white));
        const QImage img = render(item, c);
        ASSERT_EQ(img.size(), QSize(c.width, c.height));
        QwtScaleMap xMap, yMap;
        set_maps(c, xMap, yMap);
        for (int py = 0; py < c.height; py++)
            for (int px = 0; px < c.width; px++) {
                const double v = data->value(xMap.invTransform(px), yMap.invTransform(py));
                ASSERT_EQ(img.pixel(px, py), item.colorMap()->rgb(data->range(), v))
                    << px << "," << py;
            }
    }
}

// Where a pixel spans several points or lines, it shows the largest of the
// points whose own pixel position lies within half a pixel of it, over the
// lines whose middles lie within half a pixel of its row. (With an odd
// number of point steps and even heights, no point or line middle falls on a
// pixel edge.)
TEST(PlotWaterfall, PixelsSpanningSeveralPointsShowTheLargest)
{
    const render_case cases[] = {
        {1024, 200, 631, 300, 0, 1000, 0, 200}, // points outnumber pixels
        {1024, 200, 631, 72, 0, 1000, 0, 200},  // and lines too
        {4096, 200, 901, 400, 0, 1000, 0, 200},
        {300, 200, 700, 56, 0, 1000, 0, 200},   // only lines outnumber pixels
        {2048, 100, 517, 90, 200, 700, 0, 100}, // zoomed in on a part
    };
    unsigned seed = 11;
    for (const render_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, " << c.lines << " lines on "
                                        << c.width << " x " << c.height);
        auto data = random_history(c.points, c.lines, seed++);
        rendered_waterfall item(data.get());
        item.setColorMap(new QwtLinearColorMap(Qt::black, Qt::white));
        const QImage img = render(item, c);
        QwtScaleMap xMap, yMap;
        set_maps(c, xMap, yMap);
        // Pixel positions of every point and of every line's middle.
        const double N = static_cast<double>(c.points), H = static_cast<double>(c.lines);
        std::vector<double> point_px(c.points), line_px(c.lines);
        for (size_t k = 0; k < c.points; k++)
            point_px[k] = xMap.transform(1000.0 * static_cast<double>(k) / (N - 1));
        for (size_t r = 0; r < c.lines; r++)
            line_px[r] = yMap.transform(H * (1 - (static_cast<double>(r) + 0.5) / (H - 1)));
        auto within = [](const std::vector<double>& at, int p) {
            std::vector<size_t> hit;
            for (size_t i = 0; i < at.size(); i++)
                if (std::fabs(at[i] - p) <= 0.5)
                    hit.push_back(i);
            return hit;
        };
        const double* buf = data->GetSpectrumDataBuffer();
        std::vector<std::vector<size_t>> columns(c.width);
        for (int px = 0; px < c.width; px++)
            columns[px] = within(point_px, px);
        int checked = 0;
        for (int py = 0; py < c.height; py++) {
            const auto rows = within(line_px, py);
            for (int px = 0; px < c.width; px++) {
                const auto& cols = columns[px];
                if (rows.empty() || cols.empty())
                    continue; // a pixel between lines or points: its nearest one
                double v = -1e300;
                for (size_t r : rows)
                    for (size_t k : cols)
                        v = std::max(v, buf[r * c.points + k]);
                ASSERT_EQ(img.pixel(px, py), item.colorMap()->rgb(data->range(), v))
                    << px << "," << py;
                checked++;
            }
        }
        EXPECT_GT(checked, c.width * c.height / 5);
    }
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
