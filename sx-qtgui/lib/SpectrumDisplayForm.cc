/*
 * Receives spectra as Qt events and spreads them over four tabbed plots. customEvent dispatches on
 * the event type; an update goes to newFrequencyData, which converts the FFT to dB, feeds the
 * running average, measures peak and noise floor, and draws just the page in front. The dB buffer,
 * the average and the history ring share one length, so a new FFT size rebuilds them together and
 * restarts averaging, hold curves and waterfall. Widget callbacks adjust the plots or pass
 * settings to the attached system, which may be null.
 */
#include "SpectrumDisplayForm.h"

#include "ConstellationDisplayPlot.h"
#include "FrequencyDisplayPlot.h"
#include "SpectrumGUIClass.h"
#include "TimeDomainDisplayPlot.h"
#include "WaterfallDisplayPlot.h"
#include "display_plot_setup.h"
#include "display_update_events.h"
#include "event_handover.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The type numbers on which customEvent chooses a handler and a cast, so each number must stand
// for one event class only. Qt leaves the values from 1000 (QEvent::User) to 65535 to
// applications.
constexpr int window_opened_event = 1003;
constexpr int update_event = 10005;
constexpr int caption_event = 10008;
constexpr int reset_event = 10009;
constexpr int frequency_range_event = 10010;

const char* const frequency_page_title = "Frequency Display";
const char* const waterfall_page_title = "Waterfall Display";
const char* const time_page_title = "Time Domain Display";
const char* const constellation_page_title = "Constellation Display";

} // namespace

// The order matters: setupUi creates the frames the plots are placed in, and the plots must exist
// before the hold, reset and connect calls that use them.
SpectrumDisplayForm::SpectrumDisplayForm(QWidget* parent)
    : QWidget(parent), _historyEntryCount(0), _historyEntry(0), _numRealDataPoints(1024),
      _system(nullptr), _systemSpecifiedFlag(false), _centerFrequency(0), _startFrequency(0),
      _noiseFloorAmplitude(-std::numeric_limits<double>::infinity()), _peakFrequency(0),
      _peakAmplitude(-std::numeric_limits<double>::infinity()), _stopFrequency(0),
      displayTimer(nullptr), d_update_time(0)
{
    setupUi(this);

    _frequencyDisplayPlot = new FrequencyDisplayPlot(FrequencyPlotDisplayFrame);
    _waterfallDisplayPlot = new WaterfallDisplayPlot(WaterfallPlotDisplayFrame);
    _timeDomainDisplayPlot = new TimeDomainDisplayPlot(2, TimeDomainDisplayFrame);
    _constellationDisplayPlot = new ConstellationDisplayPlot(ConstellationDisplayFrame);

    // Sized to the same count as _numRealDataPoints, since ResizeBuffers returns early when a
    // spectrum of exactly that length arrives and would not allocate anything.
    _realFFTDataPoints.assign(_numRealDataPoints, 0.0);
    _averagedValues.assign(_numRealDataPoints, 0.0);

    _timeDomainDisplayPlot->setTitle(0, "real");
    _timeDomainDisplayPlot->setTitle(1, "imag");

    AvgLineEdit->setRange(0, 500);
    // Called directly so that the reset buttons and the hold curves start in the off state,
    // without relying on a toggle signal.
    MinHoldCheckBox_toggled(false);
    MaxHoldCheckBox_toggled(false);

    for (QwtWheel* wheel : {WaterfallMaximumIntensityWheel, WaterfallMinimumIntensityWheel}) {
        wheel->setRange(-200, 0);
        wheel->setSingleStep(0);
        wheel->setPageStepCount(1);
        wheel->setTickCount(50);
    }
    WaterfallMinimumIntensityWheel->setValue(-200);

    _noiseFloorAmplitude = -std::numeric_limits<double>::infinity();
    _peakFrequency = 0;
    _peakAmplitude = -std::numeric_limits<double>::infinity();

    // The waterfall's intensity limits drive the two marker lines of the frequency plot. These
    // string-based connections are matched at run time, so a changed signature still compiles but
    // no longer connects.
    connect(_waterfallDisplayPlot, SIGNAL(UpdatedLowerIntensityLevel(const double)),
            _frequencyDisplayPlot, SLOT(SetLowerIntensityLevel(const double)));
    connect(_waterfallDisplayPlot, SIGNAL(UpdatedUpperIntensityLevel(const double)),
            _frequencyDisplayPlot, SLOT(SetUpperIntensityLevel(const double)));
    _frequencyDisplayPlot->SetLowerIntensityLevel(-200);
    _frequencyDisplayPlot->SetUpperIntensityLevel(-200);

    FFTSizeComboBox->clear();
    // Entry i holds MIN_FFT_SIZE times 2 to the power i. The window-opened handler selects an
    // entry by the system's size index, so the doubling order must stay.
    for (int n = SpectrumGUIClass::MIN_FFT_SIZE; n <= SpectrumGUIClass::MAX_FFT_SIZE; n *= 2)
        FFTSizeComboBox->addItem(QString::number(n));

    Reset();

    // All pages start hidden; a page appears once its ToggleTab method is called with true. The
    // pages themselves survive, because removeTab does not delete the widget.
    ToggleTabFrequency(false);
    ToggleTabWaterfall(false);
    ToggleTabTime(false);
    ToggleTabConstellation(false);
    _historyEntryCount = 0;
    _historyEntry = 0;

    // Created but not started: the timer first runs when SetUpdateTime gives it an interval.
    displayTimer = new QTimer(this);
    connect(displayTimer, SIGNAL(timeout()), this, SLOT(UpdateGuiTimer()));
    connect(_frequencyDisplayPlot, SIGNAL(plotPointSelected(const QPointF)), this,
            SLOT(onFFTPlotPointSelected(const QPointF)));
    connect(_waterfallDisplayPlot, SIGNAL(plotPointSelected(const QPointF)), this,
            SLOT(onWFallPlotPointSelected(const QPointF)));
    connect(_timeDomainDisplayPlot, SIGNAL(plotPointSelected(const QPointF)), this,
            SLOT(onTimePlotPointSelected(const QPointF)));
    connect(_constellationDisplayPlot, SIGNAL(plotPointSelected(const QPointF)), this,
            SLOT(onConstPlotPointSelected(const QPointF)));
}

// Deleting the timer here also takes it off this form's child list, so QObject does not delete it
// a second time.
SpectrumDisplayForm::~SpectrumDisplayForm()
{
    displayTimer->stop();
    delete displayTimer;
}

// A null system is allowed and detaches the form: the flag then goes false and the callbacks skip
// their calls to the system.
void SpectrumDisplayForm::setSystem(SpectrumGUIClass* newSystem,
                                    const unsigned long long numFFTDataPoints,
                                    const unsigned long long numTimeDomainDataPoints)
{
    ResizeBuffers(numFFTDataPoints, numTimeDomainDataPoints);
    _system = newSystem;
    _systemSpecifiedFlag = newSystem != nullptr;
}

// Handles one update in three stages: conversion to dB for each event, statistics for fresh data
// only, and drawing only for the last event of a group. The intermediate events of a group
// therefore still count in the average although they are not shown.
void SpectrumDisplayForm::newFrequencyData(const SpectrumUpdateEvent* spectrumUpdateEvent)
{
    const std::complex<float>* fftPoints = spectrumUpdateEvent->getFFTPoints();
    const unsigned long long numFFTDataPoints = spectrumUpdateEvent->getNumFFTDataPoints();
    const unsigned long long numTimeDomainDataPoints =
        spectrumUpdateEvent->getNumTimeDomainDataPoints();
    const long long dataTimestamp = spectrumUpdateEvent->getDataTimestamp();
    const bool repeatDataFlag = spectrumUpdateEvent->getRepeatDataFlag();
    const bool lastOfMultipleUpdatesFlag = spectrumUpdateEvent->getLastOfMultipleUpdateFlag();
    const long long generatedTimestamp = spectrumUpdateEvent->getEventGeneratedTimestamp();
    double* realTimeDomainDataPoints =
        const_cast<double*>(spectrumUpdateEvent->getRealTimeDomainPoints());
    double* imagTimeDomainDataPoints =
        const_cast<double*>(spectrumUpdateEvent->getImagTimeDomainPoints());

    // Must run before the loops below, which index the buffers up to the new count. A changed
    // count also clears the average and the waterfall.
    ResizeBuffers(numFFTDataPoints, numTimeDomainDataPoints);
    _numRealDataPoints = numFFTDataPoints;

    const unsigned long long n = _numRealDataPoints;
    const double fftBinSize = (_stopFrequency - _startFrequency) / static_cast<double>(n);
    const unsigned long long half = n / 2;
    const float scale = static_cast<float>(n);

    // FFT shift (the upper half first), power of the normalised value in dB.
    double sumMean = 0.0;
    // Starting at minus infinity lets the first finite bin become the peak; the strict comparison
    // below keeps the lowest-placed of equal peaks.
    double localPeakAmplitude = -std::numeric_limits<double>::infinity();
    double localPeakFrequency = 0.0;
    for (unsigned long long k = 0; k < 2 * half; k++) {
        // With n = 1024, k = 0 reads point 512 and k = 512 reads point 0, which puts zero
        // frequency in the middle of the display.
        const unsigned long long source = k < half ? half + k : k - half;
        const std::complex<float> v = fftPoints[source] / scale;
        const float power = v.real() * v.real() + v.imag() * v.imag();
        // The small addend keeps the logarithm finite: a bin of zero power becomes -200 dB, the
        // bottom of the intensity wheels. A point of magnitude n is normalised to 1 and gives 0
        // dB.
        const double db = 10.0 * std::log10(static_cast<double>(power) + 1e-20);
        _realFFTDataPoints[k] = db;
        sumMean += db;
        if (db > localPeakAmplitude) {
            localPeakAmplitude = db;
            localPeakFrequency = static_cast<double>(k) * fftBinSize;
        }
    }

    // Repeated data must not enter the average twice, so the average, peak and noise floor keep
    // the values of the last fresh spectrum.
    if (!repeatDataFlag) {
        _AverageHistory(_realFFTDataPoints.data());
        _peakAmplitude = localPeakAmplitude;
        _peakFrequency = localPeakFrequency;

        // Noise floor: the mean of the bins at most 20 dB above the mean.
        const double meanAmplitude = sumMean / static_cast<double>(n);
        // The limit keeps strong signals out of the floor. Bins of -100, -100, -100 and -20 dB
        // have a mean of -80, so the limit is -60, the -20 bin is left out and the floor is -100.
        const double threshold = meanAmplitude + 20;
        double sumBelow = 0.0;
        unsigned long long count = 0;
        for (unsigned long long k = 0; k < n; k++) {
            if (_realFFTDataPoints[k] <= threshold) {
                sumBelow += _realFFTDataPoints[k];
                count++;
            }
        }
        // With finite bins the lowest one is never above the mean, so the count is at least one.
        // NaN bins fail every comparison, and the fallback then avoids a division by zero.
        _noiseFloorAmplitude = count ? sumBelow / static_cast<double>(count) : threshold;
    }

    if (!lastOfMultipleUpdatesFlag)
        return;

    // This page shows the averaged spectrum, while the peak values passed along come from the
    // latest fresh spectrum before averaging.
    if (IsCurrentPage(FrequencyPage)) {
        _frequencyDisplayPlot->PlotNewData(_averagedValues.data(), static_cast<int64_t>(n),
                                           _noiseFloorAmplitude, _peakFrequency, _peakAmplitude,
                                           d_update_time);
    }
    if (IsCurrentPage(TimeDomainPage)) {
        _timeDomainDisplayPlot->PlotNewData({realTimeDomainDataPoints, imagTimeDomainDataPoints},
                                            static_cast<int64_t>(numTimeDomainDataPoints),
                                            d_update_time);
    }
    if (IsCurrentPage(ConstellationPage)) {
        _constellationDisplayPlot->PlotNewData(realTimeDomainDataPoints, imagTimeDomainDataPoints,
                                               static_cast<int64_t>(numTimeDomainDataPoints),
                                               d_update_time);
    }
    // The waterfall takes the unaveraged spectrum, so each line stands for one moment, and it
    // skips repeats.
    if (IsCurrentPage(WaterfallPage) && !repeatDataFlag) {
        _waterfallDisplayPlot->PlotNewData(_realFFTDataPoints.data(), static_cast<int64_t>(n),
                                           d_update_time, dataTimestamp,
                                           spectrumUpdateEvent->getDroppedFFTFrames());
    }

    // Reported after the drawing calls, so the system learns of an update only once the plots have
    // had it.
    if (_systemSpecifiedFlag) {
        _system->SetLastGUIUpdateTime(generatedTimestamp);
        _system->DecrementPendingGUIUpdateEvents();
    }
}

// The plots do not follow their frames by themselves here: each is handed its frame's current
// size. The event argument is never read, which lets TabChanged pass null.
void SpectrumDisplayForm::resizeEvent(QResizeEvent*)
{
    QSize s = FrequencyPlotDisplayFrame->size();
    _frequencyDisplayPlot->resizeSlot(&s);
    s = TimeDomainDisplayFrame->size();
    _timeDomainDisplayPlot->resizeSlot(&s);
    s = WaterfallPlotDisplayFrame->size();
    _waterfallDisplayPlot->resizeSlot(&s);
    s = ConstellationDisplayFrame->size();
    _constellationDisplayPlot->resizeSlot(&s);
}

void SpectrumDisplayForm::customEvent(QEvent* e)
{
    sigmill::qtgui::mark_event_received(e);
    switch (static_cast<int>(e->type())) {
    case window_opened_event:
        if (_systemSpecifiedFlag) {
            WindowComboBox->setCurrentIndex(_system->GetWindowType());
            FFTSizeComboBox->setCurrentIndex(_system->GetFFTSizeIndex());
        }
        // Pushes the wheel positions into the labels and the waterfall's range, which may not have
        // been set since the form was built.
        waterfallMinimumIntensityChangedCB(WaterfallMinimumIntensityWheel->value());
        waterfallMaximumIntensityChangedCB(WaterfallMaximumIntensityWheel->value());
        AverageDataReset();
        _waterfallDisplayPlot->Reset();
        break;
    case update_event:
        newFrequencyData(static_cast<const SpectrumUpdateEvent*>(e));
        break;
    case caption_event:
        setWindowTitle(static_cast<SpectrumWindowCaptionEvent*>(e)->getLabel());
        break;
    case reset_event:
        Reset();
        if (_systemSpecifiedFlag)
            _system->ResetPendingGUIUpdateEvents();
        break;
    case frequency_range_event: {
        auto* fr = static_cast<const SpectrumFrequencyRangeEvent*>(e);
        // Stored before the call because SetFrequencyRange returns early on a range it cannot
        // scale; the bin width in newFrequencyData uses the stored edges either way.
        _startFrequency = fr->GetStartFrequency();
        _stopFrequency = fr->GetStopFrequency();
        _centerFrequency = fr->GetCenterFrequency();
        SetFrequencyRange(_centerFrequency, _startFrequency, _stopFrequency);
        break;
    }
    default:
        break;
    }
}

// Only schedules repaints of what the plots already hold. Qt merges several pending update() calls
// into one paint event.
void SpectrumDisplayForm::UpdateGuiTimer()
{
    _frequencyDisplayPlot->canvas()->update();
    _waterfallDisplayPlot->canvas()->update();
    _timeDomainDisplayPlot->canvas()->update();
    _constellationDisplayPlot->canvas()->update();
}

void SpectrumDisplayForm::AvgLineEdit_valueChanged(int value)
{
    SetAverageCount(value);
}

// Clears the curve on switching off as well as on, so a hold that is switched on again does not
// start from old maxima.
void SpectrumDisplayForm::MaxHoldCheckBox_toggled(bool newState)
{
    MaxHoldResetBtn->setEnabled(newState);
    _frequencyDisplayPlot->SetMaxFFTVisible(newState);
    MaxHoldResetBtn_clicked();
}

void SpectrumDisplayForm::MinHoldCheckBox_toggled(bool newState)
{
    MinHoldResetBtn->setEnabled(newState);
    _frequencyDisplayPlot->SetMinFFTVisible(newState);
    MinHoldResetBtn_clicked();
}

// Replots at once, so the cleared curve disappears without waiting for another spectrum.
void SpectrumDisplayForm::MinHoldResetBtn_clicked()
{
    _frequencyDisplayPlot->ClearMinData();
    _frequencyDisplayPlot->replot();
}

void SpectrumDisplayForm::MaxHoldResetBtn_clicked()
{
    _frequencyDisplayPlot->ClearMaxData();
    _frequencyDisplayPlot->replot();
}

void SpectrumDisplayForm::TabChanged(int)
{
    resizeEvent(nullptr);
}

void SpectrumDisplayForm::SetFrequencyRange(const double newCenterFrequency,
                                            const double newStartFrequency,
                                            const double newStopFrequency)
{
    // The largest frequency on the axis picks the unit: the centre frequency in RF mode, otherwise
    // the edge farther from zero. A baseband range of -16000 to 16000 is scaled by 16000.
    const double fdiff = UseRFFrequenciesCheckBox->isChecked()
                             ? newCenterFrequency
                             : std::max(std::fabs(newStartFrequency), std::fabs(newStopFrequency));
    // Written as a negation so that NaN is turned away along with zero and negative values; the
    // plots then keep their previous range.
    if (!(fdiff > 0))
        return;
    // The two tables are read with the same index, so they must stay parallel: index 1 pairs kHz
    // with ms, index 2 pairs MHz with us.
    static const char* const strunits[] = {"Hz", "kHz", "MHz", "GHz"};
    static const char* const strtime[] = {"sec", "ms", "us", "ns"};
    const auto u = sigmill::qtgui::choose_units(fdiff);

    _startFrequency = newStartFrequency;
    _stopFrequency = newStopFrequency;
    _centerFrequency = newCenterFrequency;

    const bool rf = UseRFFrequenciesCheckBox->isChecked();
    _frequencyDisplayPlot->SetFrequencyRange(_startFrequency, _stopFrequency, _centerFrequency, rf,
                                             u.units, strunits[u.index]);
    _waterfallDisplayPlot->SetFrequencyRange(_startFrequency, _stopFrequency, _centerFrequency, rf,
                                             u.units, strunits[u.index]);
    // The width of the frequency range serves as the sample rate: -16000 to 16000 gives 32000.
    _timeDomainDisplayPlot->SetSampleRate(_stopFrequency - _startFrequency, u.units,
                                          strtime[u.index]);
}

int SpectrumDisplayForm::GetAverageCount()
{
    return static_cast<int>(_historyVector.size());
}

// Zero turns averaging off. An unchanged count returns early and so keeps the average collected so
// far.
void SpectrumDisplayForm::SetAverageCount(const int newCount)
{
    if (newCount < 0 || newCount == GetAverageCount())
        return;
    _historyVector.resize(static_cast<size_t>(newCount));
    // _AverageHistory copies into these arrays without resizing them, so newly added ones must get
    // their full length here.
    for (std::vector<double>& h : _historyVector)
        h.resize(_numRealDataPoints);
    // Needed after shrinking: going from 10 arrays to 4 with the next slot at 7 would otherwise
    // write beyond the vector.
    AverageDataReset();
}

// Keeps the latest spectra in a ring and averages their dB values, not their powers. With three
// slots, the fourth spectrum replaces slot 0 and the next goes to slot 1.
void SpectrumDisplayForm::_AverageHistory(const double* newBuffer)
{
    const unsigned long long n = _numRealDataPoints;
    if (n == 0)
        return;
    if (_historyVector.empty()) {
        std::copy(newBuffer, newBuffer + n, _averagedValues.begin());
        return;
    }
    std::copy(newBuffer, newBuffer + n, _historyVector[_historyEntry].begin());
    const int size = static_cast<int>(_historyVector.size());
    _historyEntryCount = std::min(_historyEntryCount + 1, size);
    _historyEntry = (_historyEntry + 1) % size;
    for (unsigned long long i = 0; i < n; i++) {
        double sum = 0;
        // Slots fill from 0 after a reset, so the first _historyEntryCount slots are the valid
        // ones even before the ring is full.
        for (int h = 0; h < _historyEntryCount; h++)
            sum += _historyVector[h][i];
        _averagedValues[i] = sum / _historyEntryCount;
    }
}

// Called for each update, so the early return on an unchanged count is what lets the average and
// waterfall build up.
void SpectrumDisplayForm::ResizeBuffers(const unsigned long long numFFTDataPoints,
                                        const unsigned long long)
{
    if (numFFTDataPoints == _numRealDataPoints)
        return;
    _numRealDataPoints = numFFTDataPoints;
    _realFFTDataPoints.assign(_numRealDataPoints, 0.0);
    _averagedValues.assign(_numRealDataPoints, 0.0);
    // The history arrays start anew at the new length.
    const size_t count = _historyVector.size();
    _historyVector.assign(count, std::vector<double>(_numRealDataPoints));
    AverageDataReset();
    _waterfallDisplayPlot->Reset();
}

void SpectrumDisplayForm::Reset()
{
    AverageDataReset();
    _waterfallDisplayPlot->Reset();
}

// Setting both ring counters to zero is enough to forget the history: the old arrays stay
// allocated, but are not read until overwritten. The hold curves restart too.
void SpectrumDisplayForm::AverageDataReset()
{
    _historyEntry = 0;
    _historyEntryCount = 0;
    std::fill(_averagedValues.begin(), _averagedValues.end(), 0.0);
    MaxHoldResetBtn_clicked();
    MinHoldResetBtn_clicked();
}

// The system is told first; events still queued are then handled while the form is open, before
// the base class completes the close.
void SpectrumDisplayForm::closeEvent(QCloseEvent* e)
{
    if (_systemSpecifiedFlag)
        _system->SetWindowOpenFlag(false);
    QCoreApplication::processEvents();
    QWidget::closeEvent(e);
}

void SpectrumDisplayForm::WindowTypeChanged(int newItem)
{
    if (_systemSpecifiedFlag)
        _system->SetWindowType(newItem);
}

// The mode changes both the unit choice and the axis offset, so the stored range is applied again.
void SpectrumDisplayForm::UseRFFrequenciesCB(bool)
{
    SetFrequencyRange(_centerFrequency, _startFrequency, _stopFrequency);
}

// Keeps the maximum from passing below the minimum. With the minimum at -80, a request for -90
// puts the wheel back to -80. The range is then read from the wheels, not from newValue, so it
// includes that correction.
void SpectrumDisplayForm::waterfallMaximumIntensityChangedCB(double newValue)
{
    if (newValue > WaterfallMinimumIntensityWheel->value())
        WaterfallMaximumIntensityLabel->setText(QString("%1 dB").arg(newValue, 0, 'f', 0));
    else
        WaterfallMaximumIntensityWheel->setValue(WaterfallMinimumIntensityWheel->value());
    _waterfallDisplayPlot->SetIntensityRange(WaterfallMinimumIntensityWheel->value(),
                                             WaterfallMaximumIntensityWheel->value());
}

// The mirror case: with the maximum at -20, a request for -10 sets the minimum wheel to -20.
void SpectrumDisplayForm::waterfallMinimumIntensityChangedCB(double newValue)
{
    if (newValue < WaterfallMaximumIntensityWheel->value())
        WaterfallMinimumIntensityLabel->setText(QString("%1 dB").arg(newValue, 0, 'f', 0));
    else
        WaterfallMinimumIntensityWheel->setValue(WaterfallMaximumIntensityWheel->value());
    _waterfallDisplayPlot->SetIntensityRange(WaterfallMinimumIntensityWheel->value(),
                                             WaterfallMaximumIntensityWheel->value());
}

// The text is parsed as decimal; toLong yields 0 for text that is not a number.
void SpectrumDisplayForm::FFTComboBoxSelectedCB(const QString& fftSizeString)
{
    if (_systemSpecifiedFlag)
        _system->SetFFTSize(static_cast<int>(fftSizeString.toLong(nullptr, 10)));
}

// Spans 5 dB below the noise floor to 10 dB above the peak, limited to the wheel range: a floor of
// -95 and a peak of -20 give -100 to -10, while a peak of -5 stops at 0.
void SpectrumDisplayForm::WaterfallAutoScaleBtnCB()
{
    const double minimumIntensity =
        std::max(_noiseFloorAmplitude - 5, WaterfallMinimumIntensityWheel->minimum());
    WaterfallMinimumIntensityWheel->setValue(minimumIntensity);
    const double maximumIntensity =
        std::min(_peakAmplitude + 10, WaterfallMaximumIntensityWheel->maximum());
    WaterfallMaximumIntensityWheel->setValue(maximumIntensity);
    waterfallMaximumIntensityChangedCB(maximumIntensity);
}

// Asks for colours only for the user-defined map, offering the previous choice or else black and
// white. For other types both colours are passed on as invalid QColor objects.
void SpectrumDisplayForm::WaterfallIntensityColorTypeChanged(int newType)
{
    QColor lowIntensityColor;
    QColor highIntensityColor;
    if (newType == WaterfallDisplayPlot::INTENSITY_COLOR_MAP_TYPE_USER_DEFINED) {
        lowIntensityColor = _waterfallDisplayPlot->GetUserDefinedLowIntensityColor();
        if (!lowIntensityColor.isValid())
            lowIntensityColor = Qt::black;
        QMessageBox::information(
            this, "Low Intensity Color Selection",
            "In the next window, select the low intensity color for the waterfall display",
            QMessageBox::Ok);
        lowIntensityColor = QColorDialog::getColor(lowIntensityColor, this);

        highIntensityColor = _waterfallDisplayPlot->GetUserDefinedHighIntensityColor();
        if (!highIntensityColor.isValid())
            highIntensityColor = Qt::white;
        QMessageBox::information(
            this, "High Intensity Color Selection",
            "In the next window, select the high intensity color for the waterfall display",
            QMessageBox::Ok);
        highIntensityColor = QColorDialog::getColor(highIntensityColor, this);
    }
    _waterfallDisplayPlot->SetIntensityColorMapType(newType, lowIntensityColor, highIntensityColor);
}

// Does nothing when the page is already in the wanted state. A page shown again goes to the end of
// the tabs, so tab positions depend on the order of calls.
void SpectrumDisplayForm::ToggleTab(QWidget* page, const char* title, bool shown)
{
    const int index = SpectrumTypeTab->indexOf(page);
    if (shown && index == -1)
        SpectrumTypeTab->addTab(page, title);
    else if (!shown && index != -1)
        SpectrumTypeTab->removeTab(index);
}

// Looks the page up by widget because its index shifts as tabs come and go. The -1 test matters:
// with no tabs at all, currentIndex() is also -1 and a hidden page would match.
bool SpectrumDisplayForm::IsCurrentPage(QWidget* page) const
{
    const int index = SpectrumTypeTab->indexOf(page);
    return index != -1 && index == SpectrumTypeTab->currentIndex();
}

void SpectrumDisplayForm::ToggleTabFrequency(const bool state)
{
    ToggleTab(FrequencyPage, frequency_page_title, state);
}

void SpectrumDisplayForm::ToggleTabWaterfall(const bool state)
{
    ToggleTab(WaterfallPage, waterfall_page_title, state);
}

void SpectrumDisplayForm::ToggleTabTime(const bool state)
{
    ToggleTab(TimeDomainPage, time_page_title, state);
}

void SpectrumDisplayForm::ToggleTabConstellation(const bool state)
{
    ToggleTab(ConstellationPage, constellation_page_title, state);
}

void SpectrumDisplayForm::SetTimeDomainAxis(double min, double max)
{
    _timeDomainDisplayPlot->setYaxis(min, max);
}

void SpectrumDisplayForm::SetConstellationAxis(double xmin, double xmax, double ymin, double ymax)
{
    _constellationDisplayPlot->set_axis(xmin, xmax, ymin, ymax);
}

void SpectrumDisplayForm::SetConstellationPenSize(int size)
{
    _constellationDisplayPlot->set_pen_size(size);
}

void SpectrumDisplayForm::SetFrequencyAxis(double min, double max)
{
    _frequencyDisplayPlot->set_yaxis(min, max);
}

// Takes seconds: 0.1 starts the timer at 100 ms. The same value goes to the plots with each
// spectrum as their redraw interval. Calling it again restarts the timer.
void SpectrumDisplayForm::SetUpdateTime(double t)
{
    d_update_time = t;
    displayTimer->start(static_cast<int>(d_update_time * 1000));
}

// The number sent along tells receivers which plot was picked: 1 frequency, 2 waterfall, 3 time
// domain, 4 constellation.
void SpectrumDisplayForm::onFFTPlotPointSelected(const QPointF p)
{
    emit plotPointSelected(p, 1);
}

void SpectrumDisplayForm::onWFallPlotPointSelected(const QPointF p)
{
    emit plotPointSelected(p, 2);
}

void SpectrumDisplayForm::onTimePlotPointSelected(const QPointF p)
{
    emit plotPointSelected(p, 3);
}

void SpectrumDisplayForm::onConstPlotPointSelected(const QPointF p)
{
    emit plotPointSelected(p, 4);
}
