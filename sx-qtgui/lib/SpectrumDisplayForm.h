#pragma once
// The window of the spectrum sinks. Receives the bridge's events on the Qt
// GUI thread, turns each raw spectrum into a shifted dB spectrum, keeps the
// running average (over dB values), the noise floor and the peak, and feeds
// whichever of its four plots (spectrum, waterfall, time traces,
// constellation) is on the visible page. FFT size and window type chosen in
// the window go back to the bridge, which the block polls; after each drawn
// update the window tells the bridge it has caught up.

#include "Ui_SpectrumDisplayForm.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <vector>

class ConstellationDisplayPlot;
class FrequencyDisplayPlot;
class QTimer;
class SpectrumGUIClass;
class SpectrumUpdateEvent;
class TimeDomainDisplayPlot;
class WaterfallDisplayPlot;

class SpectrumDisplayForm : public QWidget, public Ui::SpectrumDisplayForm {
    Q_OBJECT

  public:
    explicit SpectrumDisplayForm(QWidget* parent = nullptr);
    ~SpectrumDisplayForm() override;

    // Sizes the buffers for n points and keeps the bridge (null: none, and
    // no call reaches a bridge any more).
    void setSystem(SpectrumGUIClass* newSystem, const unsigned long long numFFTDataPoints,
                   const unsigned long long numTimeDomainDataPoints);

    int GetAverageCount();
    void SetAverageCount(const int newCount);
    void Reset();
    void AverageDataReset();

  public slots:
    void resizeEvent(QResizeEvent* e) override;
    void customEvent(QEvent* e) override;
    void AvgLineEdit_valueChanged(int valueString);
    void MaxHoldCheckBox_toggled(bool newState);
    void MinHoldCheckBox_toggled(bool newState);
    void MinHoldResetBtn_clicked();
    void MaxHoldResetBtn_clicked();
    void TabChanged(int index);

    void SetFrequencyRange(const double newCenterFrequency, const double newStartFrequency,
                           const double newStopFrequency);
    void closeEvent(QCloseEvent* e) override;
    void WindowTypeChanged(int newItem);
    void UseRFFrequenciesCB(bool useRFFlag);
    void waterfallMaximumIntensityChangedCB(double);
    void waterfallMinimumIntensityChangedCB(double);
    void WaterfallIntensityColorTypeChanged(int);
    void WaterfallAutoScaleBtnCB();
    void FFTComboBoxSelectedCB(const QString& fftSizeString);

    void ToggleTabFrequency(const bool state);
    void ToggleTabWaterfall(const bool state);
    void ToggleTabTime(const bool state);
    void ToggleTabConstellation(const bool state);

    void SetTimeDomainAxis(double min, double max);
    void SetConstellationAxis(double xmin, double xmax, double ymin, double ymax);
    void SetConstellationPenSize(int size);
    void SetFrequencyAxis(double min, double max);
    // Seconds: the repaint period and the interval passed to the plots.
    void SetUpdateTime(double t);

    void onFFTPlotPointSelected(const QPointF p);
    void onWFallPlotPointSelected(const QPointF p);
    void onTimePlotPointSelected(const QPointF p);
    void onConstPlotPointSelected(const QPointF p);

  signals:
    void plotPointSelected(const QPointF p, int type);

  private slots:
    void newFrequencyData(const SpectrumUpdateEvent*);
    void UpdateGuiTimer();

  private:
    void _AverageHistory(const double*);
    void ResizeBuffers(const unsigned long long numFFTDataPoints,
                       const unsigned long long numTimeDomainDataPoints);
    // Adds the page with its title when shown is set and it is not shown,
    // removes it from wherever it is when shown is clear.
    void ToggleTab(QWidget* page, const char* title, bool shown);
    // True when the page is the one shown; positions are looked up each time
    // (they shift as pages are removed).
    bool IsCurrentPage(QWidget* page) const;

    int _historyEntryCount;
    int _historyEntry;
    std::vector<std::vector<double>> _historyVector;
    std::vector<double> _averagedValues;
    unsigned long long _numRealDataPoints;
    std::vector<double> _realFFTDataPoints;
    FrequencyDisplayPlot* _frequencyDisplayPlot;
    WaterfallDisplayPlot* _waterfallDisplayPlot;
    TimeDomainDisplayPlot* _timeDomainDisplayPlot;
    ConstellationDisplayPlot* _constellationDisplayPlot;
    SpectrumGUIClass* _system;
    bool _systemSpecifiedFlag;
    double _centerFrequency;
    double _startFrequency;
    double _noiseFloorAmplitude;
    double _peakFrequency;
    double _peakAmplitude;
    double _stopFrequency;
    QTimer* displayTimer;
    double d_update_time;
};
