#include "PlotWaterfall.h"

#include "WaterfallData.h"

#include <qwt_scale_map.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The points of one pixel, [first, last); empty where the pixel lies off the
// data and shows 0.0.
struct cover {
    int64_t first = 0, last = 0;
};

// The points (count n) that pixel p shows. position(v) gives the index-axis
// position of pixel coordinate v. A pixel's own point is
// floor(position + pick); point k counts as lying at k + centre, and the
// pixel spans the positions between its half-pixel edges. Where that span
// holds at most one point, the pixel keeps its own point, so a picture of
// fewer points than pixels stays the one-point-per-pixel picture. Where it
// holds several, the pixel shows all of them (and its own point), so no
// point that falls between pixel positions is lost.
template <typename Position>
cover pixel_cover(Position position, int p, int64_t n, double pick, double centre)
{
    cover c;
    if (n < 1)
        return c;
    const double at = position(p), a = position(p - 0.5), b = position(p + 0.5);
    if (!(std::isfinite(at) && std::isfinite(a) && std::isfinite(b)))
        return c;
    // Clamped just outside [0, n) before they become integers, so that a far
    // zoom or pan cannot overflow them.
    auto index = [n](double v) {
        return static_cast<int64_t>(std::min(std::max(v, -1.0), static_cast<double>(n) + 1.0));
    };
    const int64_t own = index(std::floor(at + pick));
    const int64_t first = index(std::ceil(std::min(a, b) - centre));
    const int64_t last = index(std::ceil(std::max(a, b) - centre));
    int64_t lo = own, hi = own + 1;
    if (last - first > 1) {
        lo = std::min(first, own);
        hi = std::max(last, own + 1);
    }
    c.first = std::max<int64_t>(lo, 0);
    c.last = std::min<int64_t>(hi, n);
    if (c.first >= c.last)
        c = cover();
    return c;
}

} // namespace

PlotWaterfallImage::PlotWaterfallImage(const QSize& size, QImage::Format format)
    : QImage(size, format)
{
}

PlotWaterfallImage::PlotWaterfallImage(const QImage& other) : QImage(other) {}

PlotWaterfallImage::~PlotWaterfallImage() = default;

PlotWaterfall::PlotWaterfall(WaterfallData* data, const QString& title)
    : QwtPlotRasterItem(title), d_data(data), d_colorMap(new QwtLinearColorMap)
{
    setItemAttribute(QwtPlotItem::AutoScale, true);
    setItemAttribute(QwtPlotItem::Legend, false);
    setZ(8.0);
}

PlotWaterfall::~PlotWaterfall()
{
    delete d_colorMap;
}

void PlotWaterfall::setColorMap(QwtColorMap* map)
{
    if (!map)
        return;
    delete d_colorMap;
    d_colorMap = map;
    invalidateCache();
    itemChanged();
}

QwtInterval PlotWaterfall::interval(Qt::Axis axis) const
{
    return d_data->interval(axis);
}

QRectF PlotWaterfall::boundingRect() const
{
    const QwtInterval x = d_data->interval(Qt::XAxis), y = d_data->interval(Qt::YAxis);
    return QRectF(x.minValue(), y.minValue(), x.width(), y.width());
}

QRectF PlotWaterfall::pixelHint(const QRectF& area) const
{
    return d_data->pixelHint(area);
}

QImage PlotWaterfall::renderImage(const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                  const QRectF& area, const QSize& imageSize) const
{
    if (imageSize.isEmpty() || !(area.width() > 0) || !(area.height() > 0))
        return QImage();
    const bool rgb = d_colorMap->format() == QwtColorMap::RGB;
    PlotWaterfallImage image(imageSize, rgb ? QImage::Format_ARGB32 : QImage::Format_Indexed8);
    const QwtInterval range = d_data->interval(Qt::ZAxis);
    if (!range.isValid()) {
        // Nothing to map the values onto: a cleared image.
        image.fill(0);
        return image;
    }
    d_data->initRaster(area, imageSize);
    if (!rgb)
        image.setColorTable(d_colorMap->colorTable(range));

    const int width = imageSize.width(), height = imageSize.height();
    const bool shaped =
        d_data->interval(Qt::XAxis).width() > 0 && d_data->interval(Qt::YAxis).width() > 0;
    const int64_t npoints = shaped ? static_cast<int64_t>(d_data->GetNumFFTPoints()) : 0;
    const int64_t nlines = shaped ? static_cast<int64_t>(d_data->GetHistoryLength()) : 0;
    // Which points each pixel column shows and which lines each pixel row
    // shows, worked out once per image rather than once per pixel.
    std::vector<cover> columns(width), rows(height);
    for (int x = 0; x < width; x++)
        columns[x] =
            pixel_cover([&](double px) { return d_data->pointPosition(xMap.invTransform(px)); }, x,
                        npoints, 0.5, 0.0);
    // Row r is picked on [r, r + 1) and counts as lying at its middle.
    for (int y = 0; y < height; y++)
        rows[y] = pixel_cover([&](double py) { return d_data->rowPosition(yMap.invTransform(py)); },
                              y, nlines, 0.0, 0.5);

    const double* spectrum = d_data->GetSpectrumDataBuffer();
    std::vector<double> merged(static_cast<size_t>(npoints));
    std::vector<double> values(static_cast<size_t>(width));
    for (int y = 0; y < height; y++) {
        const cover r = rows[y];
        const double* line = nullptr;
        if (r.first < r.last) {
            line = spectrum + r.first * npoints;
            if (r.last - r.first > 1) {
                // Several lines in one pixel row: the largest of each point.
                std::copy(line, line + npoints, merged.begin());
                for (int64_t k = r.first + 1; k < r.last; k++) {
                    const double* other = spectrum + k * npoints;
                    for (int64_t i = 0; i < npoints; i++)
                        merged[i] = std::max(merged[i], other[i]);
                }
                line = merged.data();
            }
        }
        for (int x = 0; x < width; x++) {
            const cover c = columns[x];
            if (!line || c.first >= c.last) {
                values[x] = 0.0;
                continue;
            }
            values[x] = *std::max_element(line + c.first, line + c.last);
        }
        if (rgb) {
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; x++)
                out[x] = d_colorMap->rgb(range, values[x]);
        } else {
            uchar* out = image.scanLine(y);
            for (int x = 0; x < width; x++)
                out[x] = d_colorMap->colorIndex(range, values[x]);
        }
    }
    d_data->discardRaster();
    return image;
}
