#pragma once
// The plot item that paints a WaterfallData history as an image through a
// colour map (the item owns its map: give each item a map of its own), and
// the image class it renders into. Each pixel shows the point nearest to its
// position; where a pixel column spans several FFT points, or a pixel row
// several lines, it shows the largest of them, so that a narrow or short
// plot loses no tone and no line. Used on the Qt GUI thread only.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <QImage>
#include <QString>
#include <qwt_color_map.h>
#include <qwt_plot_rasteritem.h>

class WaterfallData;

class PlotWaterfallImage : public QImage {
  public:
    PlotWaterfallImage(const QSize& size, QImage::Format format);
    explicit PlotWaterfallImage(const QImage& other);
    virtual ~PlotWaterfallImage();
};

class PlotWaterfall : public QwtPlotRasterItem {
  public:
    // The data stays with its owner and must outlive the item.
    explicit PlotWaterfall(WaterfallData* data, const QString& title = QString());
    ~PlotWaterfall() override;
    PlotWaterfall(const PlotWaterfall&) = delete;
    PlotWaterfall& operator=(const PlotWaterfall&) = delete;

    const WaterfallData* data() const { return d_data; }

    // Takes ownership of the map (null is ignored) and redraws with it.
    void setColorMap(QwtColorMap* map);
    const QwtColorMap* colorMap() const { return d_colorMap; }

    int rtti() const override { return QwtPlotItem::Rtti_PlotSpectrogram; }
    QwtInterval interval(Qt::Axis axis) const override;
    QRectF boundingRect() const override;
    QRectF pixelHint(const QRectF& area) const override;

  protected:
    QImage renderImage(const QwtScaleMap& xMap, const QwtScaleMap& yMap, const QRectF& area,
                       const QSize& imageSize) const override;

  private:
    WaterfallData* d_data;
    QwtColorMap* d_colorMap;
};
