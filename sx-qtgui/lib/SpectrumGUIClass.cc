/*
 * Moves spectra from the block's thread to the window by staging them in member arrays and posting
 * events, and holds back when the recorded time of the last draw and the count of waiting updates
 * show that the window lags. OpenSpectrumWindow has to come first: it allocates the staging
 * arrays, and until then UpdateWindow posts nothing. Data reaches the window as posted events,
 * while the range, axis, pen and period setters call the window directly under the mutex. That
 * mutex is not recursive, so a window method called from those setters must not call back into a
 * bridge method that locks.
 */
#include "SpectrumGUIClass.h"

#include "SpectrumDisplayForm.h"
#include "display_plot_setup.h"
#include "display_update_events.h"
#include "sink_window.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Above QEvent::User (1000), the range Qt leaves to applications, so it cannot collide with a
// built-in event type.
constexpr QEvent::Type window_opened_event_type = static_cast<QEvent::Type>(1003);

} // namespace

SpectrumGUIClass::SpectrumGUIClass(unsigned long long maxDataSize, unsigned long long fftSize,
                                   double newCenterFrequency, double newStartFrequency,
                                   double newStopFrequency)
    : _dataPoints(std::max(maxDataSize, 2ULL)), _centerFrequency(newCenterFrequency),
      _startFrequency(newStartFrequency), _stopFrequency(newStopFrequency), _powerValue(1),
      _windowOpennedFlag(false), _windowType(5), _lastDataPointCount(_dataPoints),
      _fftSize(static_cast<int>(fftSize)), _lastGUIUpdateTime(0), _pendingGUIUpdateEventsCount(0),
      _droppedEntriesCount(0), _fftBuffersCreatedFlag(false), _updateTime(0),
      _window(std::make_unique<sigmill::qtgui::sink_window>())
{
}

SpectrumGUIClass::~SpectrumGUIClass()
{
    // Done in the destructor body, while the mutex and the staging arrays still exist, because the
    // window can call back into the bridge as it goes.
    _window->release();
}

void SpectrumGUIClass::DestroyOnGUIThread(SpectrumGUIClass* bridge)
{
    if (!bridge)
        return;
    // Shared, so that a call the GUI thread never runs (its application
    // goes first) still deletes the bridge.
    std::shared_ptr<SpectrumGUIClass> owned(bridge);
    // The local pointer still holds a reference during this call, so _window stays valid even if
    // the closure runs at once and resets its own copy.
    bridge->_window->queue_on_gui_thread([owned]() mutable { owned.reset(); });
}

SpectrumDisplayForm* SpectrumGUIClass::form() const
{
    // The unchecked cast holds because OpenSpectrumWindow adopts nothing but a
    // SpectrumDisplayForm; adopting another widget type would break the setters below.
    return static_cast<SpectrumDisplayForm*>(_window->get());
}

// A second call builds no new window and ignores its parent and page arguments, but it still posts
// the caption, reset and repeat update again.
void SpectrumGUIClass::OpenSpectrumWindow(QWidget* parent, bool frequency, bool waterfall,
                                          bool time, bool constellation)
{
    bool created = false;
    {
        // Held while the window is built, so code reached from the constructor, the page toggles
        // or setSystem may read GetFFTSize, which takes no lock, but would deadlock in the locking
        // getters.
        std::lock_guard<std::mutex> lock(d_mutex);
        if (!_windowOpennedFlag) {
            if (!_fftBuffersCreatedFlag) {
                _fftPoints.assign(_dataPoints, std::complex<float>(0, 0));
                _realTimeDomainPoints.assign(_dataPoints, 0.0);
                _imagTimeDomainPoints.assign(_dataPoints, 0.0);
                _fftBuffersCreatedFlag = true;
            }
            auto* w = new SpectrumDisplayForm(parent);
            _window->adopt(w);
            w->ToggleTabFrequency(frequency);
            w->ToggleTabWaterfall(waterfall);
            w->ToggleTabTime(time);
            w->ToggleTabConstellation(constellation);
            _windowOpennedFlag = true;
            w->setSystem(this, _dataPoints, _fftSize.load());
            created = true;
        }
    }
    // Outside the lock: nothing delivered here may find the mutex taken.
    if (created)
        QCoreApplication::processEvents();

    // Sends a title that was set before the window existed; SetDisplayTitle then only stored it.
    // It locks the mutex itself, so it has to stay outside the scope above.
    SetDisplayTitle(_title);
    Reset();
    _window->post(new QEvent(window_opened_event_type));
    SetLastGUIUpdateTime(0);
    // No new data: a repeat of the staged (zero) spectrum, never dropped as
    // the last GUI update time is 0.
    UpdateWindow(false, nullptr, 0, nullptr, 0, nullptr, 0, sigmill::qtgui::monotonic_ns(), true);
    SetFrequencyRange(GetCenterFrequency(), GetStartFrequency(), GetStopFrequency());
    QCoreApplication::processEvents();
}

void SpectrumGUIClass::Reset()
{
    if (GetWindowOpenFlag()) {
        _window->post(new SpectrumFrequencyRangeEvent(GetCenterFrequency(), GetStartFrequency(),
                                                      GetStopFrequency()));
        _window->post(new SpectrumWindowResetEvent());
    }
    // Cleared with or without a window, so the next update posted starts from a drop count of 0.
    _droppedEntriesCount = 0;
}

void SpectrumGUIClass::SetDisplayTitle(const std::string& newString)
{
    _title = newString;
    if (GetWindowOpenFlag())
        _window->post(new SpectrumWindowCaptionEvent(QString::fromLatin1(_title.c_str())));
}

void SpectrumGUIClass::UpdateWindow(bool updateDisplayFlag, const std::complex<float>* fftBuffer,
                                    unsigned long long inputBufferSize,
                                    const float* realTimeDomainData,
                                    unsigned long long realTimeDomainDataSize,
                                    const float* complexTimeDomainData,
                                    unsigned long long complexTimeDomainDataSize,
                                    long long dataTimestamp, bool lastOfMultipleFFTUpdateFlag)
{
    // Input beyond the staging capacity is cut off: with room for 8192 points, 10000 incoming
    // points become 8192.
    unsigned long long bufferSize = std::min(inputBufferSize, _dataPoints);
    unsigned long long timeDomainBufferSize = 0;
    if (updateDisplayFlag && _fftBuffersCreatedFlag) {
        if (bufferSize >= 1 && fftBuffer)
            std::copy(fftBuffer, fftBuffer + bufferSize, _fftPoints.begin());
        if (realTimeDomainDataSize != 0 && realTimeDomainData) {
            const unsigned long long n = std::min(realTimeDomainDataSize, _dataPoints);
            // Real samples get a zero imaginary part, which also wipes what an earlier complex
            // update left there. If both kinds of data are passed, the complex block below
            // overwrites this one.
            std::fill_n(_imagTimeDomainPoints.begin(), n, 0.0);
            std::copy(realTimeDomainData, realTimeDomainData + n, _realTimeDomainPoints.begin());
            timeDomainBufferSize = n;
        }
        if (complexTimeDomainDataSize != 0 && complexTimeDomainData) {
            const unsigned long long n = std::min(complexTimeDomainDataSize, _dataPoints);
            for (unsigned long long i = 0; i < n; i++) {
                // The input interleaves real and imaginary parts, so n counts pairs and 2 * n
                // floats are read.
                _realTimeDomainPoints[i] = complexTimeDomainData[2 * i];
                _imagTimeDomainPoints[i] = complexTimeDomainData[2 * i + 1];
            }
            timeDomainBufferSize = n;
        }
    }

    bool repeatDataFlag = false;
    // An empty spectrum means "show the last one again": the staged points are still in place, and
    // the remembered count says how many of them are valid. Before the first spectrum that count
    // is the full capacity, all zeros.
    if (bufferSize < 1) {
        repeatDataFlag = true;
        bufferSize = _lastDataPointCount;
    } else {
        _lastDataPointCount = bufferSize;
    }

    const long long now = sigmill::qtgui::monotonic_ns();
    long long lastGUIUpdateTime;
    double updateTime;
    {
        // Both values are copied in a scope of their own because GetPendingGUIUpdateEvents, called
        // in the test below, takes the same mutex.
        std::lock_guard<std::mutex> lock(d_mutex);
        lastGUIUpdateTime = _lastGUIUpdateTime;
        updateTime = _updateTime;
    }
    // Drop while the window has drawn nothing from the last four update
    // periods and still has an update waiting; never before its first draw.
    if (static_cast<double>(now - lastGUIUpdateTime) > updateTime * 4.0e9 &&
        GetPendingGUIUpdateEvents() != 0 && lastGUIUpdateTime != 0) {
        // With an update period of 0.1 s the limit is 400,000,000 ns since the last draw. The
        // dropped data has already been staged, so a later repeat shows it, and the count travels
        // with the next event posted.
        _droppedEntriesCount++;
        return;
    }
    if (!_fftBuffersCreatedFlag)
        return;

    // A window that went away takes no more updates; the graph runs on.
    IncrementPendingGUIUpdateEvents();
    // The update is counted before it is posted. Otherwise the GUI thread could handle it first,
    // the decrement would stop at 0, and the late increment would leave one update pending for
    // good.
    _window->post(new SpectrumUpdateEvent(
        _fftPoints.data(), bufferSize, _realTimeDomainPoints.data(), _imagTimeDomainPoints.data(),
        timeDomainBufferSize, dataTimestamp, repeatDataFlag, lastOfMultipleFFTUpdateFlag, now,
        _droppedEntriesCount));
    // A repeat carries the drop count without clearing it, so the next event with fresh data still
    // reports those drops.
    if (!repeatDataFlag)
        _droppedEntriesCount = 0;
}

void SpectrumGUIClass::SetFrequencyRange(double centerFreq, double startFreq, double stopFreq)
{
    // The values are stored even without a window; OpenSpectrumWindow later reads them back and
    // applies them.
    std::lock_guard<std::mutex> lock(d_mutex);
    _centerFrequency = centerFreq;
    _startFrequency = startFreq;
    _stopFrequency = stopFreq;
    if (SpectrumDisplayForm* w = form())
        w->SetFrequencyRange(centerFreq, startFreq, stopFreq);
}

double SpectrumGUIClass::GetStartFrequency()
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return _startFrequency;
}

double SpectrumGUIClass::GetStopFrequency()
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return _stopFrequency;
}

double SpectrumGUIClass::GetCenterFrequency()
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return _centerFrequency;
}

float SpectrumGUIClass::GetPowerValue()
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return _powerValue;
}

void SpectrumGUIClass::SetPowerValue(float value)
{
    std::lock_guard<std::mutex> lock(d_mutex);
    _powerValue = value;
}

int SpectrumGUIClass::GetWindowType()
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return _windowType;
}

void SpectrumGUIClass::SetWindowType(int newType)
{
    std::lock_guard<std::mutex> lock(d_mutex);
    _windowType = newType;
}

int SpectrumGUIClass::GetFFTSize()
{
    return _fftSize.load();
}

int SpectrumGUIClass::GetFFTSizeIndex()
{
    // Doubles from the smallest size until it matches: 1024 is reached after 256 and 512, giving
    // index 2.
    const int size = GetFFTSize();
    int index = 0;
    for (int n = MIN_FFT_SIZE; n <= MAX_FFT_SIZE; n *= 2, index++)
        if (n == size)
            return index;
    return 0;
}

void SpectrumGUIClass::SetFFTSize(int newSize)
{
    std::lock_guard<std::mutex> lock(d_mutex);
    _fftSize.store(newSize);
}

long long SpectrumGUIClass::GetLastGUIUpdateTime()
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return _lastGUIUpdateTime;
}

// Zero stands for "nothing drawn yet" and switches off dropping in UpdateWindow until a real time
// is stored.
void SpectrumGUIClass::SetLastGUIUpdateTime(long long newTime)
{
    std::lock_guard<std::mutex> lock(d_mutex);
    _lastGUIUpdateTime = newTime;
}

int SpectrumGUIClass::GetPendingGUIUpdateEvents()
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return _pendingGUIUpdateEventsCount;
}

void SpectrumGUIClass::IncrementPendingGUIUpdateEvents()
{
    std::lock_guard<std::mutex> lock(d_mutex);
    _pendingGUIUpdateEventsCount++;
}

void SpectrumGUIClass::DecrementPendingGUIUpdateEvents()
{
    // Stops at zero because updates already queued when the count was reset still arrive and
    // decrement it. A negative count would pass the "not 0" test in UpdateWindow and look like
    // waiting work.
    std::lock_guard<std::mutex> lock(d_mutex);
    if (_pendingGUIUpdateEventsCount > 0)
        _pendingGUIUpdateEventsCount--;
}

void SpectrumGUIClass::ResetPendingGUIUpdateEvents()
{
    std::lock_guard<std::mutex> lock(d_mutex);
    _pendingGUIUpdateEventsCount = 0;
}

bool SpectrumGUIClass::GetWindowOpenFlag()
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return _windowOpennedFlag;
}

void SpectrumGUIClass::SetWindowOpenFlag(bool newFlag)
{
    std::lock_guard<std::mutex> lock(d_mutex);
    _windowOpennedFlag = newFlag;
}

void SpectrumGUIClass::SetUpdateTime(double t)
{
    // The period serves twice: UpdateWindow derives its drop limit from it, and the window, if
    // there is one, gets it for its own timing.
    std::lock_guard<std::mutex> lock(d_mutex);
    _updateTime = t;
    if (SpectrumDisplayForm* w = form())
        w->SetUpdateTime(t);
}

void SpectrumGUIClass::SetTimeDomainAxis(double min, double max)
{
    // Unlike the frequency range, axis limits are not kept in the bridge, so without a window this
    // call has no effect. The constellation and frequency axis setters behave the same way.
    std::lock_guard<std::mutex> lock(d_mutex);
    if (SpectrumDisplayForm* w = form())
        w->SetTimeDomainAxis(min, max);
}

void SpectrumGUIClass::SetConstellationAxis(double xmin, double xmax, double ymin, double ymax)
{
    std::lock_guard<std::mutex> lock(d_mutex);
    if (SpectrumDisplayForm* w = form())
        w->SetConstellationAxis(xmin, xmax, ymin, ymax);
}

void SpectrumGUIClass::SetConstellationPenSize(int size)
{
    std::lock_guard<std::mutex> lock(d_mutex);
    if (SpectrumDisplayForm* w = form())
        w->SetConstellationPenSize(size);
}

void SpectrumGUIClass::SetFrequencyAxis(double min, double max)
{
    std::lock_guard<std::mutex> lock(d_mutex);
    if (SpectrumDisplayForm* w = form())
        w->SetFrequencyAxis(min, max);
}

QWidget* SpectrumGUIClass::qwidget()
{
    return _window->get();
}
