#pragma once
// Events that carry display data from a block's scheduler thread to its
// window on the Qt GUI thread. Each event owns deep copies of its arrays, so
// the poster may reuse its buffers as soon as the constructor returns; Qt
// deletes the event after delivering it.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <QEvent>
#include <QString>

#include <complex>
#include <vector>

// One spectrum with its time-domain points (type 10005).
class SpectrumUpdateEvent : public QEvent {
  public:
    SpectrumUpdateEvent(const std::complex<float>* fftPoints, unsigned long long numFFTDataPoints,
                        const double* realTimeDomainPoints, const double* imagTimeDomainPoints,
                        unsigned long long numTimeDomainDataPoints, long long dataTimestamp,
                        bool repeatDataFlag, bool lastOfMultipleUpdateFlag,
                        long long generatedTimestamp, int droppedFFTFrames);
    ~SpectrumUpdateEvent() override;
    SpectrumUpdateEvent(const SpectrumUpdateEvent&) = delete;
    SpectrumUpdateEvent& operator=(const SpectrumUpdateEvent&) = delete;

    const std::complex<float>* getFFTPoints() const { return _fftPoints; }
    const double* getRealTimeDomainPoints() const { return _realDataTimeDomainPoints; }
    const double* getImagTimeDomainPoints() const { return _imagDataTimeDomainPoints; }
    unsigned long long getNumFFTDataPoints() const { return _numFFTDataPoints; }
    unsigned long long getNumTimeDomainDataPoints() const { return _numTimeDomainDataPoints; }
    long long getDataTimestamp() const { return _dataTimestamp; }
    bool getRepeatDataFlag() const { return _repeatDataFlag; }
    bool getLastOfMultipleUpdateFlag() const { return _lastOfMultipleUpdateFlag; }
    long long getEventGeneratedTimestamp() const { return _eventGeneratedTimestamp; }
    int getDroppedFFTFrames() const { return _droppedFFTFrames; }

  private:
    std::complex<float>* _fftPoints;
    double* _realDataTimeDomainPoints;
    double* _imagDataTimeDomainPoints;
    unsigned long long _numFFTDataPoints;
    unsigned long long _numTimeDomainDataPoints;
    long long _dataTimestamp;
    bool _repeatDataFlag;
    bool _lastOfMultipleUpdateFlag;
    long long _eventGeneratedTimestamp;
    int _droppedFFTFrames;
};

// One set of time-domain curves, every curve of the same length (type 10005).
class TimeUpdateEvent : public QEvent {
  public:
    TimeUpdateEvent(std::vector<double*> timeDomainPoints,
                    unsigned long long numTimeDomainDataPoints);
    ~TimeUpdateEvent() override;
    TimeUpdateEvent(const TimeUpdateEvent&) = delete;
    TimeUpdateEvent& operator=(const TimeUpdateEvent&) = delete;

    // Pointers to the event's own arrays, which stay owned by the event.
    std::vector<double*> getTimeDomainPoints() const { return _dataTimeDomainPoints; }
    unsigned long long getNumTimeDomainDataPoints() const { return _numTimeDomainDataPoints; }

  private:
    int _nplots;
    std::vector<double*> _dataTimeDomainPoints;
    unsigned long long _numTimeDomainDataPoints;
};

// A new window title (type 10008).
class SpectrumWindowCaptionEvent : public QEvent {
  public:
    explicit SpectrumWindowCaptionEvent(const QString& newLbl);
    ~SpectrumWindowCaptionEvent() override;
    QString getLabel() { return _labelString; }

  private:
    QString _labelString;
};

// Clears averaging, holds and the waterfall (type 10009).
class SpectrumWindowResetEvent : public QEvent {
  public:
    SpectrumWindowResetEvent();
    ~SpectrumWindowResetEvent() override;
};

// A new frequency range in Hz (type 10010).
class SpectrumFrequencyRangeEvent : public QEvent {
  public:
    SpectrumFrequencyRangeEvent(double centerFreq, double startFreq, double stopFreq);
    ~SpectrumFrequencyRangeEvent() override;
    double GetCenterFrequency() const { return _centerFrequency; }
    double GetStartFrequency() const { return _startFrequency; }
    double GetStopFrequency() const { return _stopFrequency; }

  private:
    double _centerFrequency;
    double _startFrequency;
    double _stopFrequency;
};
