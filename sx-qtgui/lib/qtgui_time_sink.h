#pragma once
// Time sinks: show their inputs as time traces in a window (TimeDisplayForm).
// qtgui_time_sink_c draws the real and imaginary part of every complex input
// (curves 2k and 2k + 1), qtgui_time_sink_f one curve per float input.
// The scheduler thread cuts the inputs into runs of plot size samples and,
// at most once per update time, posts a copy of the latest run to the window
// on the Qt GUI thread; runs in between are overwritten. While the window
// has not yet taken the last update (its GUI thread is busy, or its event
// loop not yet running) no further one is posted, so a stalled GUI holds at
// most one update.
//
// The sink owns its window: releasing the sink frees it, on the GUI thread
// (at once when the sink is released there, else through a deferred delete
// that the GUI thread's event loop carries out). The application may delete
// the window itself at any time, or embed it in a window of its own and
// delete that, and the user may close it when it deletes itself on close:
// the sink then stops posting to it, its graph runs on, qwidget() returns
// null and the release frees nothing.
//
// Construction, exec_, qwidget and pyqwidget belong on the GUI thread (the
// thread of the Qt application object); the setters may be called from any
// thread, and reach the window on the GUI thread.

#include <pending_update.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct _object;
typedef struct _object PyObject;
class QApplication;
class QCoreApplication;
class QWidget;
namespace sigmill::qtgui {
class sink_window;
}

template <typename T> class qtgui_time_sink;
typedef qtgui_time_sink<sx_complex> qtgui_time_sink_c;
typedef qtgui_time_sink<float> qtgui_time_sink_f;
typedef std::shared_ptr<qtgui_time_sink_c> qtgui_time_sink_c_sptr;
typedef std::shared_ptr<qtgui_time_sink_f> qtgui_time_sink_f_sptr;

// Makes a time sink that shows its inputs as time traces in a new window.
// `size`: samples per curve, the plot size (at least 1; the sink takes its
// input in whole runs of that many samples). `bw`: bandwidth in Hz, stored
// only (the time axis counts samples). `name`: the sink's label, stored only
// (the window has no title from it). `nconnections`: number of inputs, each
// drawn as two curves (real and imaginary part) by qtgui_time_sink_c and as
// one curve by qtgui_time_sink_f (0 or more). At most once per update time
// (0.1 s at first) the sink posts a copy of its latest run to the window;
// runs in between are not shown. C++ callers give, as a last argument, a
// widget to hold the window (null for a window of its own); scripts embed
// pyqwidget() instead. Raises std::invalid_argument for a size below 1 or a
// negative number of inputs, and std::runtime_error with Qt's reason where no
// Qt application exists and no Qt platform can start.
qtgui_time_sink_c_sptr qtgui_make_time_sink_c(int size, double bw, const std::string& name,
                                              int nconnections = 1, QWidget* parent = nullptr);
qtgui_time_sink_f_sptr qtgui_make_time_sink_f(int size, double bw, const std::string& name,
                                              int nconnections = 1, QWidget* parent = nullptr);

template <typename T> class qtgui_time_sink : public sx_sync_block {
  public:
    ~qtgui_time_sink() override;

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

    // The y axis of the window: from `min` to `max`, in the input's units.
    void set_time_domain_axis(double min, double max);

    // `t`: seconds between posted updates (0: every run, while the window
    // keeps up), also the window's repaint period.
    void set_update_time(double t);

    // `title`: the legend text of curve `which` (0 to the number of curves - 1).
    void set_title(int which, const std::string& title);

    // `color`: the pen of curve `which` (0 to the number of curves - 1), as a
    // Qt colour name ("red", "#00ff00").
    void set_color(int which, const std::string& color);

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend qtgui_time_sink_c_sptr qtgui_make_time_sink_c(int, double, const std::string&, int,
                                                         QWidget*);
    friend qtgui_time_sink_f_sptr qtgui_make_time_sink_f(int, double, const std::string&, int,
                                                         QWidget*);
    qtgui_time_sink(int size, double bw, const std::string& name, int nconnections,
                    QWidget* parent);

    void initialize();
    // Converts n samples from `offset` of every input into the buffers at the
    // fill index.
    void fill_buffers(const std::vector<const void*>& input_items, int offset, int n);

    int d_size;
    double d_bandwidth;
    std::string d_name;
    int d_nconnections;
    int d_index; // samples of the current run already in the buffers
    std::vector<double*> d_residbufs;
    // Written by set_update_time on any thread, read by work.
    pending_update<double> d_update_time_setting{0.1};
    double d_update_time;
    QWidget* d_parent;
    std::unique_ptr<sigmill::qtgui::sink_window> d_main_gui;
    // Set while a posted update is not yet delivered; cleared by the event
    // when Qt is done with it (delivered, or dropped with the window).
    std::shared_ptr<std::atomic<bool>> d_update_pending;
    long long d_current_time;
    long long d_last_time;
    bool d_posted_any;
    QCoreApplication* d_qApplication;
};

extern template class qtgui_time_sink<sx_complex>;
extern template class qtgui_time_sink<float>;
