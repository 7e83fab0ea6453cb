#include "PlotWaterfall.h"

#include "WaterfallData.h"

#include <qwt_scale_map.h>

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
    if (rgb) {
        for (int y = 0; y < imageSize.height(); y++) {
            const double ty = yMap.invTransform(y);
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < imageSize.width(); x++)
                line[x] = d_colorMap->rgb(range, d_data->value(xMap.invTransform(x), ty));
        }
    } else {
        image.setColorTable(d_colorMap->colorTable(range));
        for (int y = 0; y < imageSize.height(); y++) {
            const double ty = yMap.invTransform(y);
            uchar* line = image.scanLine(y);
            for (int x = 0; x < imageSize.width(); x++)
                line[x] = d_colorMap->colorIndex(range, d_data->value(xMap.invTransform(x), ty));
        }
    }
    d_data->discardRaster();
    return image;
}
