#pragma once
// Spectrum sinks: show their input in a window with four pages (spectrum,
// waterfall, time traces, constellation). On the scheduler thread the block
// gathers runs of FFT size items, weights them with the chosen window, runs
// a forward FFT and hands the raw spectrum and the run's samples to its
// SpectrumGUIClass bridge, which posts them to the window on the Qt GUI
// thread. qtgui_sink_c (complex items, any number of inputs of which it
// shows input 0) transforms at most one run per update period and consumes
// everything offered in between; qtgui_sink_f (floats) transforms every run
// and relies on the bridge's drop rule alone.
//
// The sink owns its window (through the bridge): releasing the sink frees
// it, on the GUI thread (at once when the sink is released there, else by a
// call queued to the GUI thread's event loop). The application may delete
// the window itself at any time, or embed it in a window of its own and
// delete that, and the user may close it when it deletes itself on close:
// the sink then stops posting to it, its graph runs on, qwidget() returns
// null and the release frees nothing.
//
// Construction, exec_, qwidget, pyqwidget and the setters belong on the GUI
// thread (the thread that made the Qt application object).

#include <pending_update.h>
#include <sx_block.h>
#include <sx_fft.h>
#include <sx_types.h>

#include <memory>
#include <string>
#include <vector>

struct _object;
typedef struct _object PyObject;
class QCoreApplication;
class QWidget;
class SpectrumGUIClass;

template <typename T> class qtgui_sink;
typedef qtgui_sink<sx_complex> qtgui_sink_c;
typedef qtgui_sink<float> qtgui_sink_f;
typedef std::shared_ptr<qtgui_sink_c> qtgui_sink_c_sptr;
typedef std::shared_ptr<qtgui_sink_f> qtgui_sink_f_sptr;

// Makes a spectrum sink that shows its input in a new window with up to four
// pages: the spectrum in dB (averaged, with max and min holds), a waterfall,
// the time traces (real and imaginary part) and a constellation of the
// samples of each transform. `fftsize`: points per transform, in items (at
// least 1; the window offers 256 to 32768 and shows at most 32768 points).
// `wintype`: the weighting window, an sx_firdes::win_type (0 Hamming, 1 Hann,
// 2 Blackman, 3 Rectangular, 4 Kaiser with beta 6.76, 5 Blackman-harris).
// `fc`: centre frequency in Hz, shown on the frequency axis when the window's
// RF check box is set (qtgui_sink_c refuses a negative one). `bw`: bandwidth
// in Hz: the frequency axis spans -bw/2 to +bw/2. `name`: the window's title.
// `plotfreq`, `plotwaterfall`, `plottime`, `plotconst`: whether the window
// shows the spectrum, waterfall, time and constellation page. Each shown
// transform is posted to the window with the samples it was made of:
// qtgui_sink_c at most one per update time (0.5 s at first), discarding
// the input in between; qtgui_sink_f every one (update time 0.1 s), the
// bridge dropping updates while the window lags. C++ callers give, as a last
// argument, a widget to hold the window (null for a window of its own);
// scripts embed pyqwidget() instead. Raises std::runtime_error
// "qtgui_sink_c: Received bad center frequency.\n" for a negative `fc` of
// the complex sink, std::out_of_range for a `wintype` outside 0 to 5 or an
// `fftsize` below 1, and std::runtime_error with Qt's reason where no Qt
// application exists and no Qt platform can start.
qtgui_sink_c_sptr qtgui_make_sink_c(int fftsize, int wintype, double fc, double bw,
                                    const std::string& name, bool plotfreq = true,
                                    bool plotwaterfall = true, bool plottime = true,
                                    bool plotconst = true, QWidget* parent = nullptr);
qtgui_sink_f_sptr qtgui_make_sink_f(int fftsize, int wintype, double fc, double bw,
                                    const std::string& name, bool plotfreq = true,
                                    bool plotwaterfall = true, bool plottime = true,
                                    bool plotconst = true, QWidget* parent = nullptr);

template <typename T> class qtgui_sink : public sx_block {
  public:
    ~qtgui_sink() override;

    // Runs the Qt event loop (QApplication::exec) on the calling thread, the
    // GUI thread, until the application quits.
    void exec_();

    // The window, null once it is gone.
    QWidget* qwidget();

    // The window's address as a new Python integer, 0 once the window is
    // gone (call with the GIL held); the Python module hands the window out
    // as a PyQt5 QWidget, None once it is gone, for embedding in a script's
    // own windows.
    PyObject* pyqwidget();

    // `centerfreq`: centre frequency in Hz; `bandwidth`: span in Hz, so the
    // frequency axis runs from -bandwidth/2 to +bandwidth/2 (around
    // `centerfreq` when the window's RF check box is set).
    void set_frequency_range(const double centerfreq, const double bandwidth);

    // The y axis of the time page: from `min` to `max`, in the input's units.
    void set_time_domain_axis(double min, double max);

    // The axes of the constellation page: in-phase from `xmin` to `xmax`,
    // quadrature from `ymin` to `ymax`, in the input's units.
    void set_constellation_axis(double xmin, double xmax, double ymin, double ymax);

    // `size`: the width of the constellation's points, in pixels.
    void set_constellation_pen_size(int size);

    // The y axis of the spectrum page: from `min` to `max`, in dB.
    void set_frequency_axis(double min, double max);

    // `t`: seconds; the complex sink's pause between transforms (handed to
    // the scheduler thread whole), the window's repaint period and the base
    // of the bridge's drop rule.
    void set_update_time(double t);

    // At most 8191 items per input: larger transforms gather over several calls.
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend qtgui_sink_c_sptr qtgui_make_sink_c(int, int, double, double, const std::string&, bool,
                                               bool, bool, bool, QWidget*);
    friend qtgui_sink_f_sptr qtgui_make_sink_f(int, int, double, double, const std::string&, bool,
                                               bool, bool, bool, QWidget*);
    qtgui_sink(int fftsize, int wintype, double fc, double bw, const std::string& name,
               bool plotfreq, bool plotwaterfall, bool plottime, bool plotconst, QWidget* parent);

    void initialize();
    // Weights size items of data and transforms them into the engine's output.
    void fft(const T* data_in, int size);
    void buildwindow();
    // Take the window type and FFT size chosen in the window.
    void windowreset();
    void fftresize();
    // Posts the finished transform and its samples through the bridge.
    void post_transform(long long data_timestamp);

    int d_fftsize;
    int d_wintype;
    std::vector<float> d_window;
    double d_center_freq;
    double d_bandwidth;
    std::string d_name;
    long long d_last_update;
    bool d_update_active;
    std::unique_ptr<sxi_fft_complex> d_fft;
    int d_index;
    std::vector<T> d_residbuf;
    bool d_plotfreq;
    bool d_plotwaterfall;
    bool d_plottime;
    bool d_plotconst;
    double d_update_time;
    // The complex sink's pause in ns: set on the GUI thread, taken whole by
    // general_work.
    pending_update<long long> d_update_period_setting{0};
    long long d_update_period;
    QWidget* d_parent;
    std::unique_ptr<SpectrumGUIClass> d_main_gui;
    QCoreApplication* d_qApplication;
};

extern template class qtgui_sink<sx_complex>;
extern template class qtgui_sink<float>;
