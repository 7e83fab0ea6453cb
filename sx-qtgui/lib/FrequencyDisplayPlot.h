#pragma once
// The spectrum plot: the latest power spectrum in dB over frequency, with
// maximum- and minimum-hold curves, two intensity markers and a noise-floor
// marker, zoom, pan, magnification and double-click picking. Spectra that
// arrive within the update interval after the last redraw are dropped.
// Lives on the Qt GUI thread.

#include "UnitTrackerZoomer.h"
#include <QColor>
#include <QPointF>

#include <qwt_plot.h>
#include <qwt_scale_draw.h>

#include <cstdint>
#include <string>

class QwtDblClickPlotPicker;
class QwtPlotCurve;
class QwtPlotMagnifier;
class QwtPlotMarker;
class QwtPlotPanner;

// Digits after the decimal point of frequency labels and readouts.
class FreqPrecisionClass {
  public:
    explicit FreqPrecisionClass(unsigned int freqPrecision) : _frequencyPrecision(freqPrecision) {}
    virtual ~FreqPrecisionClass() = default;
    virtual unsigned int GetFrequencyPrecision() const { return _frequencyPrecision; }
    virtual void SetFrequencyPrecision(unsigned int newPrecision)
    {
        _frequencyPrecision = newPrecision;
    }

  protected:
    unsigned int _frequencyPrecision;
};

// Frequency axis labels in fixed notation with the precision's decimals.
class FreqDisplayScaleDraw : public QwtScaleDraw, public FreqPrecisionClass {
  public:
    explicit FreqDisplayScaleDraw(unsigned int precision);
    QwtText label(double value) const override;
};

// Zoomer whose tracker reads "<frequency> <unit>, <power> dB".
class FreqDisplayZoomer : public UnitTrackerZoomer, public FreqPrecisionClass {
  public:
    FreqDisplayZoomer(QWidget* canvas, unsigned int freqPrecision);
    ~FreqDisplayZoomer() override;

  protected:
    QwtText trackerTextF(const QPointF& p) const override;
};

class FrequencyDisplayPlot : public QwtPlot {
    Q_OBJECT

  public:
    // parent gives the plot its first size.
    explicit FrequencyDisplayPlot(QWidget* parent);
    ~FrequencyDisplayPlot() override;

    // The x range in display units: frequencies divided by units (plus the
    // centre frequency when useCenterFrequencyFlag is set).
    void SetFrequencyRange(const double startFreq, const double stopFreq, const double centerFreq,
                           const bool useCenterFrequencyFlag, const double units = 1000.0,
                           const std::string& strunits = "kHz");
    double GetStartFrequency() const { return _startFrequency; }
    double GetStopFrequency() const { return _stopFrequency; }

    // One spectrum in dB; dropped when the last redraw is at most
    // timeInterval seconds ago.
    void PlotNewData(const double* dataPoints, const int64_t numDataPoints,
                     const double noiseFloorAmplitude, const double peakFrequency,
                     const double peakAmplitude, const double timeInterval);

    void ClearMaxData();
    void ClearMinData();
    void SetMaxFFTVisible(const bool);
    void SetMinFFTVisible(const bool);

    void replot() override;
    void set_yaxis(double min, double max);

    void SetTraceColour(QColor);
    void SetBGColour(QColor c);
    void ShowCFMarker(const bool);

  public slots:
    void resizeSlot(QSize* e);
    void SetLowerIntensityLevel(const double);
    void SetUpperIntensityLevel(const double);
    void OnPickerPointSelected(const QPointF& p);
    void OnPickerPointSelected6(const QPointF& p);

  signals:
    void plotPointSelected(const QPointF p);

  private:
    void _resetXAxisPoints();
    void _allocate(int64_t n);
    void _attachRawData();

    double _startFrequency;
    double _stopFrequency;
    double _maxYAxis;
    double _minYAxis;
    QwtPlotCurve* _fft_plot_curve;
    QwtPlotCurve* _min_fft_plot_curve;
    QwtPlotCurve* _max_fft_plot_curve;
    QwtPlotMarker* _lower_intensity_marker;
    QwtPlotMarker* _upper_intensity_marker;
    QwtPlotPanner* _panner;
    FreqDisplayZoomer* _zoomer;
    QwtPlotMarker* _markerPeakAmplitude;
    QwtPlotMarker* _markerNoiseFloorAmplitude;
    QwtPlotMarker* _markerCF;
    QwtDblClickPlotPicker* _picker;
    QwtPlotMagnifier* _magnifier;
    double* _dataPoints;
    double* _xAxisPoints;
    int _xAxisMultiplier;
    double* _minFFTPoints;
    double* _maxFFTPoints;
    int64_t _numPoints;
    double _peakFrequency;
    double _peakAmplitude;
    double _noiseFloorAmplitude;
    int64_t _lastReplot;
    bool _useCenterFrequencyFlag;
};
