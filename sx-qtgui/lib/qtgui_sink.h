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

// Arguments: FFT size, window type (sx_firdes::win_type, 0 to 5), centre
// frequency and bandwidth in Hz, window title, the pages to show and the
// parent of the window (may be null). Where no Qt application exists and no
// Qt platform can start, std::runtime_error carries Qt's reason.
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

    // Runs the Qt event loop on the calling thread until the application quits.
    void exec_();
    QWidget* qwidget();
    // A new Python integer holding qwidget()'s address (call with the GIL held).
    PyObject* pyqwidget();

    // Centre frequency and bandwidth in Hz (the span is +-bandwidth/2).
    void set_frequency_range(const double centerfreq, const double bandwidth);
    void set_time_domain_axis(double min, double max);
    void set_constellation_axis(double xmin, double xmax, double ymin, double ymax);
    void set_constellation_pen_size(int size);
    void set_frequency_axis(double min, double max);
    // Seconds: the complex sink's pause between transforms (handed to the
    // scheduler thread whole) and the window's repaint period.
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
