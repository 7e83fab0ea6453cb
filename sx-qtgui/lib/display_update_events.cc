/*
 * Builds the events that take spectra, curves, titles and frequency ranges to a window. The two
 * data events allocate zeroed arrays of their own, copy the caller's points into them and free
 * them in their destructors, so a receiver may use the pointers only while the event lives. The
 * other events carry plain values or nothing at all.
 */
#include "display_update_events.h"

#include <algorithm>

namespace {

// Spectrum and time events share this number, so a receiver cannot tell them apart by type() alone
// and must know which kind its window is sent.
constexpr QEvent::Type update_event_type = static_cast<QEvent::Type>(10005);

// Counts of 0 are stored as 1 so every array holds at least one (zero) value.
unsigned long long stored_count(unsigned long long n)
{
    // The getters report the stored count, so an event built with 0 points announces one point,
    // whose value is zero.
    return n == 0 ? 1 : n;
}

} // namespace

SpectrumUpdateEvent::SpectrumUpdateEvent(
    const std::complex<float>* fftPoints, unsigned long long numFFTDataPoints,
    const double* realTimeDomainPoints, const double* imagTimeDomainPoints,
    unsigned long long numTimeDomainDataPoints, long long dataTimestamp, bool repeatDataFlag,
    bool lastOfMultipleUpdateFlag, long long generatedTimestamp, int droppedFFTFrames)
    : QEvent(update_event_type), _fftPoints(nullptr), _realDataTimeDomainPoints(nullptr),
      _imagDataTimeDomainPoints(nullptr), _numFFTDataPoints(stored_count(numFFTDataPoints)),
      _numTimeDomainDataPoints(stored_count(numTimeDomainDataPoints)),
      _dataTimestamp(dataTimestamp), _repeatDataFlag(repeatDataFlag),
      _lastOfMultipleUpdateFlag(lastOfMultipleUpdateFlag),
      _eventGeneratedTimestamp(generatedTimestamp), _droppedFFTFrames(droppedFFTFrames)
{
    // A constructor that throws never reaches its destructor, so a failed allocation has to be
    // cleaned up here. The pointers start as null, which delete[] accepts, and the imaginary array
    // needs no delete because its allocation is the last one that can fail.
    try {
        _fftPoints = new std::complex<float>[_numFFTDataPoints]();
        _realDataTimeDomainPoints = new double[_numTimeDomainDataPoints]();
        _imagDataTimeDomainPoints = new double[_numTimeDomainDataPoints]();
    } catch (...) {
        delete[] _fftPoints;
        delete[] _realDataTimeDomainPoints;
        throw;
    }
    // The test uses the caller's count, not the stored one: with 0 points the source is never read
    // and may be null.
    if (numFFTDataPoints != 0)
        std::copy(fftPoints, fftPoints + numFFTDataPoints, _fftPoints);
    if (numTimeDomainDataPoints != 0) {
        std::copy(realTimeDomainPoints, realTimeDomainPoints + numTimeDomainDataPoints,
                  _realDataTimeDomainPoints);
        std::copy(imagTimeDomainPoints, imagTimeDomainPoints + numTimeDomainDataPoints,
                  _imagDataTimeDomainPoints);
    }
}

SpectrumUpdateEvent::~SpectrumUpdateEvent()
{
    delete[] _fftPoints;
    delete[] _realDataTimeDomainPoints;
    delete[] _imagDataTimeDomainPoints;
}

TimeUpdateEvent::TimeUpdateEvent(std::vector<double*> timeDomainPoints,
                                 unsigned long long numTimeDomainDataPoints)
    : QEvent(update_event_type), _nplots(static_cast<int>(timeDomainPoints.size())),
      _numTimeDomainDataPoints(stored_count(numTimeDomainDataPoints))
{
    try {
        // Reserving first means push_back cannot reallocate and throw, which would leak the array
        // just allocated. Each copy joins the vector before it is filled, so the catch block finds
        // every array made so far.
        _dataTimeDomainPoints.reserve(timeDomainPoints.size());
        for (const double* src : timeDomainPoints) {
            double* copy = new double[_numTimeDomainDataPoints]();
            _dataTimeDomainPoints.push_back(copy);
            // Every source must hold at least numTimeDomainDataPoints values; three curves of 1024
            // points become three separate arrays of 1024 doubles.
            if (numTimeDomainDataPoints != 0)
                std::copy(src, src + numTimeDomainDataPoints, copy);
        }
    } catch (...) {
        for (double* p : _dataTimeDomainPoints)
            delete[] p;
        throw;
    }
}

TimeUpdateEvent::~TimeUpdateEvent()
{
    for (double* p : _dataTimeDomainPoints)
        delete[] p;
}

SpectrumWindowCaptionEvent::SpectrumWindowCaptionEvent(const QString& newLbl)
    : QEvent(static_cast<QEvent::Type>(10008)), _labelString(newLbl)
{
}

SpectrumWindowCaptionEvent::~SpectrumWindowCaptionEvent() = default;

SpectrumWindowResetEvent::SpectrumWindowResetEvent() : QEvent(static_cast<QEvent::Type>(10009)) {}

SpectrumWindowResetEvent::~SpectrumWindowResetEvent() = default;

// The centre comes first in the argument list, before start and stop. The values are kept as
// given, with no scaling or check of their order.
SpectrumFrequencyRangeEvent::SpectrumFrequencyRangeEvent(double centerFreq, double startFreq,
                                                         double stopFreq)
    : QEvent(static_cast<QEvent::Type>(10010)), _centerFrequency(centerFreq),
      _startFrequency(startFreq), _stopFrequency(stopFreq)
{
}

SpectrumFrequencyRangeEvent::~SpectrumFrequencyRangeEvent() = default;
