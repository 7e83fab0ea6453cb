#pragma once
// The bridge between a spectrum sink on its scheduler thread and its window
// on the Qt GUI thread. UpdateWindow (block thread) copies each spectrum and
// its time-domain points into staging arrays and posts them to the window
// in a SpectrumUpdateEvent, or drops the update while the window lags; the
// settings either side may change (FFT size, window type, frequency range,
// update period) are kept here under one mutex. The forwarders and
// OpenSpectrumWindow touch widgets: call them on the GUI thread.
//
// The bridge owns the window that OpenSpectrumWindow makes and frees it when
// destroyed, unless it is gone already: the application may delete it (or a
// window it was embedded in) and the user may close it when it deletes
// itself on close, after which nothing is posted to it and qwidget() returns
// null. The window calls back into the bridge while it delivers updates, so
// a bridge whose window exists is destroyed on the GUI thread:
// DestroyOnGUIThread does that from any thread.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <atomic>
#include <complex>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QWidget;
class SpectrumDisplayForm;
namespace sigmill::qtgui {
class sink_window;
}

class SpectrumGUIClass {
  public:
    // maxDataSize: staging capacity in points (at least 2).
    SpectrumGUIClass(unsigned long long maxDataSize, unsigned long long fftSize,
                     double newCenterFrequency, double newStartFrequency, double newStopFrequency);
    // Frees the window. On the GUI thread it goes at once; elsewhere it is
    // only scheduled for deletion and may still call the destroyed bridge,
    // so destroy a bridge whose window exists through DestroyOnGUIThread.
    ~SpectrumGUIClass();
    SpectrumGUIClass(const SpectrumGUIClass&) = delete;
    SpectrumGUIClass& operator=(const SpectrumGUIClass&) = delete;

    // Deletes the bridge (and so its window): at once on the GUI thread or
    // when the window is gone, else queued to the GUI thread, where updates
    // already posted to the window are delivered first. A null bridge is
    // ignored.
    static void DestroyOnGUIThread(SpectrumGUIClass* bridge);

    static const int MIN_FFT_SIZE = 256;
    static const int MAX_FFT_SIZE = 32768;

    // Creates the window with the requested pages (once) and posts its
    // caption, frequency range, reset, window-opened and a repeat update.
    void OpenSpectrumWindow(QWidget* parent, bool frequency = true, bool waterfall = true,
                            bool time = true, bool constellation = true);
    void Reset();

    void SetFrequencyRange(double centerFreq, double startFreq, double stopFreq);
    double GetStartFrequency();
    double GetStopFrequency();
    double GetCenterFrequency();

    // Copies the data (new-data flag set) and posts it, or counts it as
    // dropped (see the drop rule in the source). Block thread only.
    void UpdateWindow(bool updateDisplayFlag, const std::complex<float>* fftBuffer,
                      unsigned long long inputBufferSize, const float* realTimeDomainData,
                      unsigned long long realTimeDomainDataSize, const float* complexTimeDomainData,
                      unsigned long long complexTimeDomainDataSize, long long dataTimestamp,
                      bool lastOfMultipleFFTUpdateFlag);

    float GetPowerValue();
    void SetPowerValue(float);

    int GetWindowType();
    void SetWindowType(int);

    // Read without the lock (one atomic int).
    int GetFFTSize();
    // Position of the FFT size in 256, 512, ... 32768; 0 for other sizes.
    int GetFFTSizeIndex();
    void SetFFTSize(int);

    long long GetLastGUIUpdateTime();
    void SetLastGUIUpdateTime(long long);

    int GetPendingGUIUpdateEvents();
    void IncrementPendingGUIUpdateEvents();
    void DecrementPendingGUIUpdateEvents();
    void ResetPendingGUIUpdateEvents();

    bool GetWindowOpenFlag();
    void SetWindowOpenFlag(bool);

    void SetDisplayTitle(const std::string&);

    void SetUpdateTime(double t);
    void SetTimeDomainAxis(double min, double max);
    void SetConstellationAxis(double xmin, double xmax, double ymin, double ymax);
    void SetConstellationPenSize(int size);
    void SetFrequencyAxis(double min, double max);

    // The window, null before OpenSpectrumWindow and once it is gone.
    QWidget* qwidget();

  private:
    // The window for calls on the GUI thread; null when there is none.
    SpectrumDisplayForm* form() const;

    std::mutex d_mutex;
    unsigned long long _dataPoints;
    std::string _title;
    double _centerFrequency;
    double _startFrequency;
    double _stopFrequency;
    float _powerValue;
    bool _windowOpennedFlag;
    int _windowType;
    unsigned long long _lastDataPointCount;
    std::atomic<int> _fftSize;
    long long _lastGUIUpdateTime;
    int _pendingGUIUpdateEventsCount;
    // Used by UpdateWindow and Reset only (see the drop rule).
    int _droppedEntriesCount;
    bool _fftBuffersCreatedFlag;
    double _updateTime;
    // The window, followed from any thread (null once it is gone).
    std::unique_ptr<sigmill::qtgui::sink_window> _window;
    std::vector<std::complex<float>> _fftPoints;
    std::vector<double> _realTimeDomainPoints;
    std::vector<double> _imagTimeDomainPoints;
};
