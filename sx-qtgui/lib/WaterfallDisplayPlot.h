#pragma once
// The waterfall plot: each accepted spectrum becomes one line of a scrolling
// raster, frequency along the bottom, the newest line at y = 0, wall-clock
// times on the left axis and intensity in dB mapped to colour through one of
// five colour maps, shown as a colour bar on the right. Lives on the Qt GUI
// thread.

#include "UnitTrackerZoomer.h"
#include <QColor>
#include <QPointF>
#include <qwt_color_map.h>

#include <qwt_plot.h>
#include <qwt_scale_draw.h>

#include <cstdint>
#include <string>

class PlotWaterfall;
class QwtDblClickPlotPicker;
class QwtPlotPanner;
class WaterfallData;

namespace sxutil {
// Monotonic clock minus UTC time, both in nanoseconds: monotonic time stamps
// minus this are UTC nanoseconds since the Unix epoch. Measured at each call.
long long high_res_timer_epoch();
} // namespace sxutil

// " HH:MM:SS.mmm" of seconds since the Unix epoch (UTC), the date dropped.
std::string make_time_label(double secs);

// Dark cyan to white through cyan, yellow and red.
class ColorMap_MultiColor : public QwtLinearColorMap {
  public:
    ColorMap_MultiColor();
};
class ColorMap_WhiteHot : public QwtLinearColorMap {
  public:
    ColorMap_WhiteHot();
};
class ColorMap_BlackHot : public QwtLinearColorMap {
  public:
    ColorMap_BlackHot();
};
class ColorMap_Incandescent : public QwtLinearColorMap {
  public:
    ColorMap_Incandescent();
};
class ColorMap_UserDefined : public QwtLinearColorMap {
  public:
    ColorMap_UserDefined(QColor low, QColor high);
};

class FreqOffsetAndPrecisionClass {
  public:
    explicit FreqOffsetAndPrecisionClass(unsigned int precision)
        : _frequencyPrecision(precision), _centerFrequency(0)
    {
    }
    virtual ~FreqOffsetAndPrecisionClass() = default;
    virtual unsigned int GetFrequencyPrecision() const { return _frequencyPrecision; }
    virtual void SetFrequencyPrecision(unsigned int p) { _frequencyPrecision = p; }
    virtual double GetCenterFrequency() const { return _centerFrequency; }
    virtual void SetCenterFrequency(double f) { _centerFrequency = f; }

  protected:
    unsigned int _frequencyPrecision;
    double _centerFrequency;
};

class TimeScaleData {
  public:
    TimeScaleData() : _zeroTime(0), _secondsPerLine(1.0) {}
    virtual ~TimeScaleData() = default;
    virtual long long GetZeroTime() const { return _zeroTime; }
    // t: a monotonic-clock time stamp in ns, stored as UTC ns since the epoch.
    virtual void SetZeroTime(long long t);
    virtual void SetSecondsPerLine(double s) { _secondsPerLine = s; }
    virtual double GetSecondsPerLine() const { return _secondsPerLine; }

  protected:
    long long _zeroTime;
    double _secondsPerLine;
};

class WaterfallFreqDisplayScaleDraw : public QwtScaleDraw, public FreqOffsetAndPrecisionClass {
  public:
    explicit WaterfallFreqDisplayScaleDraw(unsigned int precision);
    QwtText label(double value) const override;
    virtual void initiateUpdate() { invalidateCache(); }
};

class QwtTimeScaleDraw : public QwtScaleDraw, public TimeScaleData {
  public:
    QwtTimeScaleDraw() = default;
    QwtText label(double value) const override;
    virtual void initiateUpdate() { invalidateCache(); }
};

// Zoomer whose tracker reads "<frequency> <unit>, <time of the line>".
class WaterfallZoomer : public UnitTrackerZoomer,
                        public TimeScaleData,
                        public FreqOffsetAndPrecisionClass {
  public:
    WaterfallZoomer(QWidget* canvas, unsigned int freqPrecision);
    ~WaterfallZoomer() override;

  protected:
    QwtText trackerTextF(const QPointF& p) const override;
};

class WaterfallDisplayPlot : public QwtPlot {
    Q_OBJECT

  public:
    // parent gives the plot its first size.
    explicit WaterfallDisplayPlot(QWidget* parent);
    ~WaterfallDisplayPlot() override;

    void Reset();
    void SetFrequencyRange(const double startFreq, const double stopFreq, const double centerFreq,
                           const bool useCenterFrequencyFlag, const double units = 1000.0,
                           const std::string& strunits = "kHz");
    double GetStartFrequency() const { return _startFrequency; }
    double GetStopFrequency() const { return _stopFrequency; }

    // One spectrum line in dB; dropped when the last redraw is at most
    // timePerFFT seconds ago. timestamp: monotonic ns of the line's data.
    void PlotNewData(const double* dataPoints, const int64_t numDataPoints, const double timePerFFT,
                     const long long timestamp, const int droppedFrames);

    void SetIntensityRange(const double minIntensity, const double maxIntensity);

    void replot() override;

    int GetIntensityColorMapType() const { return _intensityColorMapType; }
    void SetIntensityColorMapType(const int newType, const QColor lowColor, const QColor highColor);
    QColor GetUserDefinedLowIntensityColor() const { return _userDefinedLowIntensityColor; }
    QColor GetUserDefinedHighIntensityColor() const { return _userDefinedHighIntensityColor; }

    enum {
        INTENSITY_COLOR_MAP_TYPE_MULTI_COLOR = 0,
        INTENSITY_COLOR_MAP_TYPE_WHITE_HOT = 1,
        INTENSITY_COLOR_MAP_TYPE_BLACK_HOT = 2,
        INTENSITY_COLOR_MAP_TYPE_INCANDESCENT = 3,
        INTENSITY_COLOR_MAP_TYPE_USER_DEFINED = 4
    };

    // A new colour map of the type (the caller owns it), null for other types.
    QwtColorMap* makeColorMap(int type) const;

  public slots:
    void resizeSlot(QSize* s);
    void OnPickerPointSelected(const QPointF& p);
    void OnPickerPointSelected6(const QPointF& p);

  signals:
    void UpdatedLowerIntensityLevel(const double);
    void UpdatedUpperIntensityLevel(const double);
    void plotPointSelected(const QPointF p);

  private:
    void _UpdateIntensityRangeDisplay();

    double _startFrequency;
    double _stopFrequency;
    int _xAxisMultiplier;
    QwtPlotPanner* _panner;
    WaterfallZoomer* _zoomer;
    QwtDblClickPlotPicker* _picker;
    WaterfallData* d_data;
    PlotWaterfall* d_spectrogram;
    int64_t _lastReplot;
    bool _useCenterFrequencyFlag;
    int64_t _numPoints;
    int _intensityColorMapType;
    QColor _userDefinedLowIntensityColor;
    QColor _userDefinedHighIntensityColor;
};
